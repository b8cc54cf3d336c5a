// El cliente del servicio frente a tuberías de verdad: una que creó una
// cuenta común con el nombre del servicio no recibe ni un byte.

#include <windows.h>

#include <gtest/gtest.h>

#include "tavro_pruebas/sin_elevar.hpp"
#include "tavro_pruebas/wine.hpp"
#include "tavro_windows/cliente_de_servicio.hpp"
#include "tavro_windows/texto.hpp"
#include "tavro_windows/tuberia.hpp"

namespace tavro::windows {
namespace {

using namespace std::chrono_literals;

std::string nombre_unico() {
  return "\\\\.\\pipe\\tavro-cliente-" + std::to_string(::GetCurrentProcessId()) + "-" +
         std::to_string(::GetTickCount64());
}

HANDLE tuberia(const std::string& nombre) {
  const auto ancha = a_utf16(nombre);
  return ::CreateNamedPipeW(reinterpret_cast<const wchar_t*>(ancha.c_str()), PIPE_ACCESS_DUPLEX,
                            PIPE_TYPE_BYTE | PIPE_READMODE_BYTE | PIPE_WAIT, 2, 4096, 4096, 0, nullptr);
}

bool de_administracion(const Sid& sid) {
  for (auto t : {SID_SISTEMA, SID_ADMINISTRADORES})
    if (auto s = Sid::de_texto(t); s.ok() && sid.igual(*s)) return true;
  return false;
}

TEST(ClienteDeServicio, UnaTuberiaDeUnaCuentaComunSeRechazaSinEscribirle) {
  TAVRO_SIN_ELEVAR();
  const std::string nombre = nombre_unico();
  // Dos instancias: una para mirar el dueño y otra para el intento de verdad.
  HANDLE para_mirar = tuberia(nombre);
  ASSERT_NE(para_mirar, INVALID_HANDLE_VALUE);
  // Qué dueño le dio el sistema, visto desde un cliente cualquiera. Wine
  // puede no darle ninguno: entonces el rechazo es el de un SID mal formado.
  auto mirar = abrir_tuberia_cliente(nombre, 1s);
  ASSERT_TRUE(mirar.ok()) << mirar.error().texto();
  const auto dueno = dueno_de_la_tuberia(*mirar);
  mirar->cerrar();
  ::CloseHandle(para_mirar);
  HANDLE servidor = tuberia(nombre);
  ASSERT_NE(servidor, INVALID_HANDLE_VALUE);
  if (dueno.ok() && de_administracion(*dueno)) {
    if (tavro::pruebas::version_de_wine())
      GTEST_SKIP() << "Wine da a esta tubería un dueño de administración: " << dueno->texto_o_vacio();
    FAIL() << "una cuenta común creó una tubería de " << dueno->texto_o_vacio();
  }

  const auto r = conectar_al_servicio(nombre, 1s);
  ASSERT_FALSE(r.ok());
  if (dueno.ok()) {
    EXPECT_EQ(r.error().texto(), nombre + " no es del servicio (su dueño es " + dueno->texto_o_vacio() + ")");
    EXPECT_TRUE(r.error().tiene_categoria(Categoria::permiso_denegado));
  } else {
    EXPECT_EQ(r.error().texto(), dueno.error().texto());
  }
  DWORD hay = 1;
  EXPECT_TRUE(!::PeekNamedPipe(servidor, nullptr, 0, nullptr, &hay, nullptr) || hay == 0);
  ::CloseHandle(servidor);
}

TEST(ClienteDeServicio, SinServicioFallaConElErrorDelSistema) {
  const auto r = conectar_al_servicio(nombre_unico(), 100ms);
  ASSERT_FALSE(r.ok());
  EXPECT_TRUE(r.error().tiene_categoria(Categoria::no_encontrado)) << r.error().texto();
}

}  // namespace
}  // namespace tavro::windows
