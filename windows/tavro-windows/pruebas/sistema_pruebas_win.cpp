// Los motores Win32 de este módulo contra el sistema de verdad: el registro,
// el SCM y el anfitrión fuera del SCM corren también bajo Wine; lo que Wine no
// implementa (WFP, el Network List Manager, el cortafuegos por COM) se omite
// allí nombrando la facilidad.

#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "casos_transaccion_wfp.hpp"
#include "tavro_pruebas/wine.hpp"
#include "tavro_windows/control_servicio.hpp"
#include "tavro_windows/perfil_red.hpp"
#include "tavro_windows/regla_cortafuegos.hpp"
#include "tavro_windows/resolucion.hpp"
#include "tavro_windows/servicio.hpp"
#include "tavro_windows/wfp.hpp"

namespace tavro::windows {
namespace {

using pruebas::Facilidad;

// Lets the tests that need an administrator skip on a permission error, while other errors still
// fail them.
bool acceso_denegado(const Error& e) { return e.tiene_categoria(Categoria::permiso_denegado); }

TEST(SistemaWin, ValorDelRegistro) {
  // The process id keeps simultaneous runs from sharing a key.
  const std::wstring ruta = L"Software\\TavroPruebas-" + std::to_wstring(::GetCurrentProcessId());
  HKEY clave = nullptr;
  ASSERT_EQ(::RegCreateKeyExW(HKEY_CURRENT_USER, ruta.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &clave, nullptr),
            ERROR_SUCCESS);
  ClaveDeWindows c(clave);
  auto datos = copiar_utf16(u"abc");
  datos.push_back(0), datos.push_back(0);
  ASSERT_TRUE(escribir_valor_registro(c, "Valor", REG_TEXTO, datos).ok());
  DWORD tipo = 0, largo = 0;
  // With no data buffer the call reports just the type and the size in bytes: 3 letters and the
  // NUL, 4 units of 2 bytes, make 8.
  ASSERT_EQ(::RegQueryValueExW(clave, L"Valor", nullptr, &tipo, nullptr, &largo), ERROR_SUCCESS);
  EXPECT_EQ(tipo, static_cast<DWORD>(REG_SZ));
  EXPECT_EQ(largo, 8u);
  ::RegCloseKey(clave);
  ::RegDeleteTreeW(HKEY_CURRENT_USER, ruta.c_str());
  // Una clave inválida da el error del sistema.
  ClaveDeWindows mala(nullptr);
  // The null handle makes the system call itself fail; the exact code is left open, but it must
  // not be 0.
  auto r = escribir_valor_registro(mala, "x", REG_TEXTO, datos);
  ASSERT_FALSE(r.ok());
  EXPECT_NE(r.error().externo().codigo_sistema, 0);
}

TEST(SistemaWin, ServicioQueNoExiste) {
  // A service that does not exist is a successful answer with an empty optional, so callers must
  // check both levels before using the handle.
  auto abierto = servicio::abrir(servicio::entorno_del_sistema(), "tavro-prueba-que-no-existe", servicio::ACCESO_CONSULTAR);
  ASSERT_TRUE(abierto.ok()) << abierto.error().texto();
  EXPECT_FALSE(abierto->has_value());
}

TEST(SistemaWin, FueraDelScmElCuerpoCorreEnPrimerPlano) {
  bool sin_argumentos = false;
  auto r = servicio::ejecutar("tavro", [&](std::optional<std::vector<std::string>> args) -> Hecho {
    // Starts as false, so the final check also fails if the body is never called.
    sin_argumentos = !args.has_value();
    return {};
  }, nullptr, nullptr);
  EXPECT_TRUE(r.ok()) << r.error().texto();
  EXPECT_TRUE(sin_argumentos);
}

TEST(SistemaWin, SesionDeFiltrado) {
  TAVRO_OMITIR_BAJO_WINE(Facilidad::plataforma_de_filtrado);
  auto s = SesionWfp::abrir(TipoSesion::politica);
  if (!s.ok() && acceso_denegado(s.error())) GTEST_SKIP() << "WFP pide un administrador";
  ASSERT_TRUE(s.ok()) << s.error().texto();
  // The first session is still open and holds the subcapa, so this one must fail. The code in the
  // message is 0x80320009, FWP_E_ALREADY_EXISTS.
  auto segunda = SesionWfp::abrir(TipoSesion::politica);
  ASSERT_FALSE(segunda.ok());
  EXPECT_EQ(segunda.error().texto(), "la subcapa «Tavro: política de acceso» ya existe (os error 2150760457)");
  ASSERT_TRUE(s->empezar_transaccion().ok());
  // The address belongs to a range reserved for documentation, so the filter should not touch real
  // traffic; the range 53 to 53 is a single port.
  auto id = s->anadir_filtro({CapaWfp::EntradaV4, {condicion::DireccionRemota{DireccionIp::v4(192, 0, 2, 1)},
                                                  condicion::PuertosLocales{{53, 53}}}, true, 0});
  ASSERT_TRUE(id.ok()) << id.error().texto();
  ASSERT_TRUE(s->confirmar_transaccion().ok());
  ASSERT_TRUE(s->borrar_filtro(*id).ok());
  // The second deletion of the same id must report that the filter is gone, which shows that the
  // first one removed it.
  EXPECT_EQ(s->borrar_filtro(*id).error().externo().codigo_sistema, WFP_FILTRO_INEXISTENTE);
}

// La tabla de la máquina de estados del modelo, sin sus fallos provocados,
// sobre WFP: los mismos textos que el modelo y nftables.
TEST(SistemaWin, MaquinaDeTransaccionesComoElModelo) {
  TAVRO_OMITIR_BAJO_WINE(Facilidad::plataforma_de_filtrado);
  // A trial opening decides whether to skip, since the shared cases open sessions themselves.
  auto prueba = SesionWfp::abrir(TipoSesion::politica);
  if (!prueba.ok() && acceso_denegado(prueba.error())) GTEST_SKIP() << "WFP pide un administrador";
  ASSERT_TRUE(prueba.ok()) << prueba.error().texto();
  { auto cerrar = std::move(*prueba); }
  // The trial session has to be closed by now: while one politica session is open, opening another
  // fails, as SesionDeFiltrado checks.
  casos_transaccion::correr({[] { return SesionWfp::abrir(TipoSesion::politica); }, nullptr, nullptr});
}

TEST(SistemaWin, VigilanteDelPerfil) {
  TAVRO_OMITIR_BAJO_WINE(Facilidad::lista_de_redes);
  GuidAdaptador ninguno{{0x54, 0x61, 0x76, 0x72, 0x6F}};
  // Declared before the watcher because the callback holds a reference to it: locals are destroyed
  // in reverse order, so the counter outlives the watcher.
  int informes = 0;
  auto v = VigilantePerfil::arrancar(lista_de_redes_del_sistema(), [&](const Hecho&) { ++informes; }, ninguno);
  ASSERT_TRUE(v.ok()) << v.error().texto();
  EXPECT_EQ(informes, 0);  // ese adaptador no tiene conexión
}

TEST(SistemaWin, ReglaDelCortafuegos) {
  TAVRO_OMITIR_BAJO_WINE(Facilidad::regla_de_cortafuegos);
  const std::string nombre = "Tavro: prueba " + std::to_string(::GetCurrentProcessId());
  auto r = hilo_cortafuegos(almacen_de_reglas_del_sistema(), nombre, "S-1-15-2-1-2-3-4-5-6-7", "prueba");
  if (!r.ok() && acceso_denegado(r.error())) GTEST_SKIP() << "el cortafuegos pide un administrador";
  ASSERT_TRUE(r.ok()) << r.error().texto();
  // Removal goes by the same name used to add the rule, so the test takes its own rule away again.
  EXPECT_TRUE(hilo_cortafuegos_quitar(almacen_de_reglas_del_sistema(), nombre).ok());
}

}  // namespace
}  // namespace tavro::windows
