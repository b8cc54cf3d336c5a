// La creación del proceso de red en Windows, con los motores Win32 de verdad.
// Wine implementa el Job, la lista de atributos, el bloque de entorno y
// CreateProcess con handles heredados: eso corre también bajo Wine. El
// AppContainer, WFP y la regla del cortafuegos no: esas pruebas se omiten
// bajo Wine nombrando la facilidad.

#include <windows.h>
#include <userenv.h>

#include <gtest/gtest.h>

#include <string>
#include <thread>

#include "kit/runtime.hpp"

#include "tavro_pruebas/wine.hpp"
#include "tavro_windows/procesos.hpp"
#include "tavro_windows/regla_cortafuegos.hpp"
#include "tavro_windows/texto.hpp"
#include "tavro_windows/tuberia.hpp"
#include "tavro_windows/wfp.hpp"
#include "windows/sandbox/contenedor.hpp"
#include "windows/sandbox/entorno.hpp"
#include "windows/sandbox/mecanismos.hpp"
#include "windows/sandbox/proceso_win.hpp"
#include "windows/sandbox/salida.hpp"
#include "windows/sandbox/salidas.hpp"

namespace tavro::sandbox {
namespace {

using namespace std::chrono_literals;
using pruebas::Facilidad;

HANDLE h(const windows::Handle& x) { return static_cast<HANDLE>(x.win()); }
bool acceso_denegado(const Error& e) { return e.tiene_categoria(Categoria::permiso_denegado); }

std::string cmd() {
  wchar_t carpeta[MAX_PATH] = {};
  const UINT n = ::GetSystemDirectoryW(carpeta, MAX_PATH);
  return windows::de_utf16(std::u16string_view(reinterpret_cast<const char16_t*>(carpeta), n)) + "\\cmd.exe";
}

// Todo lo que el hijo escriba en su extremo, hasta que lo cierre.
std::string leer_hasta_el_final(const windows::Handle& extremo) {
  std::string todo;
  std::array<std::uint8_t, 4096> b{};
  for (;;) {
    auto n = windows::leer_con_plazo(extremo, std::span(b), 30s);
    if (!n.ok() || *n == 0) return todo;
    todo.append(reinterpret_cast<const char*>(b.data()), *n);
  }
}

TEST(TrabajoLimitado, LosLimitesDelProcesoDeRed) {
  auto t = crear_trabajo_limitado();
  ASSERT_TRUE(t.ok()) << t.error().texto();
  // Wine acepta los límites (y cumple el cierre del Job), pero no los devuelve.
  if (pruebas::version_de_wine()) GTEST_SKIP() << "Wine " << *pruebas::version_de_wine() << " no devuelve los límites de un Job";
  JOBOBJECT_EXTENDED_LIMIT_INFORMATION limites{};
  ASSERT_TRUE(::QueryInformationJobObject(h(*t), JobObjectExtendedLimitInformation, &limites, sizeof limites, nullptr));
  EXPECT_EQ(limites.BasicLimitInformation.LimitFlags, LIMITES_DEL_TRABAJO);
  EXPECT_EQ(limites.BasicLimitInformation.ActiveProcessLimit, 1u);
  JOBOBJECT_BASIC_UI_RESTRICTIONS interfaz{};
  ASSERT_TRUE(::QueryInformationJobObject(h(*t), JobObjectBasicUIRestrictions, &interfaz, sizeof interfaz, nullptr));
  EXPECT_EQ(interfaz.UIRestrictionsClass, RESTRICCIONES_DE_INTERFAZ);
}

class EnTrabajo : public ::testing::Test {
 protected:
  // Un cmd.exe en su Job, con la salida estándar en el canal y la de errores en la tubería del registro.
  Resultado<ProcesoAislado> crear(const std::string& orden, const Variables& variables, const windows::Handle* entrada) {
    auto par = windows::crear_par_de_tuberias();
    EXPECT_TRUE(par.ok());
    auto registro = crear_tuberia_de_registro();
    EXPECT_TRUE(registro.ok());
    CreacionEnTrabajo c;
    c.ejecutable = cmd();
    c.linea = windows::citar_argumento(c.ejecutable) + " " + orden;
    c.extremos.entrada = entrada;
    c.extremos.salida = &par->cliente;
    c.extremos.error = &registro->escritura;
    c.entorno = bloque_de_entorno(variables);
    // La misma lista de atributos que el proceso de red, salvo el AppContainer.
    c.politicas = true;
    auto p = crear_en_trabajo(c);
    // Las copias del lanzador se cierran: el final de la salida es el del hijo.
    par->cliente.cerrar();
    registro->escritura.cerrar();
    canal_ = std::move(par->servidor);
    return p;
  }
  windows::Handle canal_;
};

TEST_F(EnTrabajo, SoloSuEntornoYSusHandles) {
  const Variables v = {{"TAVRO_LOG", "tavro=debug"}, {"SystemRoot", windows::leer_variable("SystemRoot").value_or("C:\\windows")}};
  ::SetEnvironmentVariableW(L"TAVRO_PRUEBA_FUERA", L"no debe llegar");
  auto p = crear("/c set", v, nullptr);
  ASSERT_TRUE(p.ok()) << p.error().texto();
  BOOL dentro = FALSE;
  ASSERT_TRUE(::IsProcessInJob(h(p->proceso), h(p->trabajo.handle()), &dentro));
  EXPECT_TRUE(dentro);
  const std::string salida = leer_hasta_el_final(canal_);
  EXPECT_NE(salida.find("TAVRO_LOG=tavro=debug"), std::string::npos) << salida;
  EXPECT_EQ(salida.find("TAVRO_PRUEBA_FUERA"), std::string::npos) << salida;
  ASSERT_EQ(::WaitForSingleObject(h(p->proceso), 30000), WAIT_OBJECT_0);
  DWORD codigo = 1;
  ASSERT_TRUE(::GetExitCodeProcess(h(p->proceso), &codigo));
  EXPECT_EQ(codigo, 0u);
}

TEST_F(EnTrabajo, CerrarElJobAcabaConElProceso) {
  // Lee de una entrada que nadie escribe: no acaba solo.
  auto entrada = windows::crear_par_de_tuberias();
  ASSERT_TRUE(entrada.ok());
  auto p = crear("/c set /p x=", {}, &entrada->cliente);
  ASSERT_TRUE(p.ok()) << p.error().texto();
  EXPECT_EQ(::WaitForSingleObject(h(p->proceso), 200), static_cast<DWORD>(WAIT_TIMEOUT));
  p->trabajo.cerrar();
  EXPECT_EQ(::WaitForSingleObject(h(p->proceso), 30000), WAIT_OBJECT_0);
}

TEST_F(EnTrabajo, UnSoloProcesoEnElJob) {
  auto p = crear("/c cmd /c echo hijo-del-hijo", {}, nullptr);
  ASSERT_TRUE(p.ok()) << p.error().texto();
  const std::string salida = leer_hasta_el_final(canal_);
  EXPECT_EQ(salida.find("hijo-del-hijo"), std::string::npos) << salida;
}

TEST_F(EnTrabajo, LaEsperaPublicaElCodigoDeSalida) {
  auto p = crear("/c exit 7", {}, nullptr);
  ASSERT_TRUE(p.ok()) << p.error().texto();
  auto copia = copia_para_esperar(p->proceso);
  ASSERT_TRUE(copia.ok());
  auto rt = kit::crear_runtime();
  ASSERT_TRUE(rt.ok());
  auto [emisor, vigia] = vigia_de_salida(rt->ejecutor());
  std::thread hilo(hilo_de_espera, std::move(copia).valor(), std::move(emisor));
  auto r = rt->bloquear(vigia.esperar());
  hilo.join();
  EXPECT_EQ(explicar_salida(r), "salió con código 7");
}

TEST(EnAppContainer, ElPerfilDelProcesoDeRed) {
  TAVRO_OMITIR_BAJO_WINE(Facilidad::appcontainer);
  auto cuenta = cuenta_del_proceso_de_red();
  ASSERT_TRUE(cuenta.ok()) << cuenta.error().texto();
  const std::string nombre = "tavro.red.prueba." + std::to_string(::GetCurrentProcessId());
  auto c = preparar_contenedor(nombre, *cuenta);
  ASSERT_TRUE(c.ok()) << c.error().texto();
  EXPECT_TRUE(c->paquete.texto_o_vacio().starts_with("S-1-15-2-")) << c->paquete.texto_o_vacio();
  EXPECT_EQ(c->capacidades.size(), 4u);
  // Ya existe: el mismo SID, derivado del nombre.
  auto otra = preparar_contenedor(nombre, *cuenta);
  ASSERT_TRUE(otra.ok()) << otra.error().texto();
  EXPECT_EQ(otra->paquete, c->paquete);
  const std::u16string ancho = windows::a_utf16(nombre);
  ::DeleteAppContainerProfile(reinterpret_cast<const wchar_t*>(ancho.c_str()));
}

TEST(EnAppContainer, LasSalidasDelLanzador) {
  TAVRO_OMITIR_BAJO_WINE(Facilidad::plataforma_de_filtrado);
  LimiteDeSalidas limite;
  auto r = limite.aplicar(windows::plataforma_wfp_del_sistema(), *windows::Sid::de_texto("S-1-15-2-1-2-3-4-5-6-7"),
                          {53, 80, 443});
  if (!r.ok() && acceso_denegado(r.error())) GTEST_SKIP() << "WFP pide un administrador";
  ASSERT_TRUE(r.ok()) << r.error().texto();
  EXPECT_TRUE(limite.filtros().has_value());
}

TEST(EnAppContainer, LaReglaDeEntrada) {
  TAVRO_OMITIR_BAJO_WINE(Facilidad::regla_de_cortafuegos);
  const std::string nombre = nombre_de_la_regla("tavro.red.prueba." + std::to_string(::GetCurrentProcessId()));
  auto r = windows::hilo_cortafuegos(windows::almacen_de_reglas_del_sistema(), nombre, "S-1-15-2-1-2-3-4-5-6-7",
                                     DESCRIPCION_DE_LA_REGLA);
  if (!r.ok() && acceso_denegado(r.error())) GTEST_SKIP() << "el cortafuegos pide un administrador";
  ASSERT_TRUE(r.ok()) << r.error().texto();
  EXPECT_TRUE(windows::hilo_cortafuegos_quitar(windows::almacen_de_reglas_del_sistema(), nombre).ok());
}

}  // namespace
}  // namespace tavro::sandbox
