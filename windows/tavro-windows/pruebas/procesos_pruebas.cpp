#include <gtest/gtest.h>

#include "tavro_windows/aislamiento.hpp"
#include "tavro_windows/capacidades.hpp"
#include "tavro_windows/procesos.hpp"
#include "tavro_windows/tuberia.hpp"

namespace tavro::windows {
namespace {

using namespace std::chrono_literals;

TEST(CitarArgumento, Tabla) {
  struct Caso {
    const char* entrada;
    const char* salida;
  };
  const Caso casos[] = {
      {"palabra", "palabra"},
      {"", "\"\""},
      {"C:\\Archivos de programa\\Tavro", "\"C:\\Archivos de programa\\Tavro\""},
      {"C:\\con espacio\\", "\"C:\\con espacio\\\\\""},
      {"a\"b", "\"a\\\"b\""},
      {"a\\\"b", "\"a\\\\\\\"b\""},          // n barras y comilla: 2n+1 barras y la comilla
      {"a\\\\b c", "\"a\\\\b c\""},          // barras ante otro carácter: tal cual
      {"sin\\comillas", "sin\\comillas"},    // sin blancos ni comillas no se toca
      {"tab\taqui", "\"tab\taqui\""},
      {"linea\nnueva", "\"linea\nnueva\""},
      {"vertical\vtab", "\"vertical\vtab\""},
      {"\\\\", "\\\\"},
      {"fin \\\\", "\"fin \\\\\\\\\""},
  };
  for (const auto& c : casos) EXPECT_EQ(citar_argumento(c.entrada), c.salida) << c.entrada;
}

TEST(Capacidades, LasCuatroDelProcesoDeRed) {
  auto sids = sids_de_capacidad({std::begin(CAPACIDADES_DEL_PROCESO_DE_RED), std::end(CAPACIDADES_DEL_PROCESO_DE_RED)});
  if (!sids.ok() && (sids.error().codigo_de_sistema() == 120 || sids.error().codigo_de_sistema() == 127))
    GTEST_SKIP() << "el sistema no deriva capacidades con nombre: " << sids.error().texto();
  ASSERT_TRUE(sids.ok()) << sids.error().texto();
  ASSERT_EQ(sids->size(), 4u);
  EXPECT_EQ((*sids)[0].texto_o_vacio(), "S-1-15-3-1");
  EXPECT_EQ((*sids)[1].texto_o_vacio(), "S-1-15-3-2");
  EXPECT_EQ((*sids)[2].texto_o_vacio(), "S-1-15-3-3");
  // registryRead, derivado de su nombre.
  EXPECT_EQ((*sids)[3].texto_o_vacio(),
            "S-1-15-3-1024-1065365936-1281604716-3511738428-1654721687-432734479-3232135806-4053264122-3456934681");
}

TEST(Capacidades, CodigoDesconocido) {
  auto sids = sids_de_capacidad({Capacidad::internet_cliente, static_cast<Capacidad>(9)});
  ASSERT_FALSE(sids.ok());
  EXPECT_EQ(sids.error().texto(), "la capacidad 9 no tiene SID");
}

TEST(DuplicarHandle, LaCopiaEsElMismoExtremo) {
  auto par = crear_par_de_tuberias();
  ASSERT_TRUE(par.ok());
  auto copia = duplicar_handle(par->cliente, true);
  ASSERT_TRUE(copia.ok()) << copia.error().texto();
  EXPECT_NE(copia->valor(), par->cliente.valor());
  const std::string texto = "por la copia";
  ASSERT_TRUE(
      escribir_con_plazo(*copia, std::span(reinterpret_cast<const std::uint8_t*>(texto.data()), texto.size()), 1s)
          .ok());
  std::array<std::uint8_t, 32> bufer{};
  auto leido = leer_con_plazo(par->servidor, bufer, 1s);
  ASSERT_TRUE(leido.ok());
  EXPECT_EQ(std::string(bufer.begin(), bufer.begin() + *leido), texto);
}

TEST(JuzgarAislamiento, Tabla) {
  struct Caso {
    const char* nombre;
    EstadoDeAislamiento estado;
    const char* error;  // nulo: aislado
  };
  const Caso casos[] = {
      {"aislado", {true, 2, 0, false}, nullptr},
      {"todo_falta", {false, 0, 0, true},
       "el proceso de red no corre en un AppContainer: sin NoNewPrivs, sin Seccomp, con la cuenta root"},
      {"solo_root", {true, 2, 0, true}, "el proceso de red no corre en un AppContainer: con la cuenta root"},
      {"sin_seccomp_con_capacidades", {true, 0, 1u << 12, false},
       "el proceso de red no corre en un AppContainer: sin Seccomp"},
      {"capacidades", {true, 2, (1ull << 12) | (1ull << 21) | (1ull << 50), false},
       "el proceso de red tiene privilegios: CAP_NET_ADMIN, CAP_SYS_ADMIN, CAP_50"},
      {"sin_datos", {true, std::nullopt, 0, false}, "información del token incompleta"},
  };
  for (const auto& c : casos) {
    auto r = juzgar_aislamiento(c.estado);
    if (c.error == nullptr) {
      EXPECT_TRUE(r.ok()) << c.nombre << ": " << r.error().texto();
    } else {
      ASSERT_FALSE(r.ok()) << c.nombre;
      EXPECT_EQ(r.error().texto(), c.error) << c.nombre;
    }
  }
}

TEST(ComprobarAislamiento, UnProcesoComunNoEstaAislado) {
  auto r = comprobar_aislamiento();
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error().externo().texto, "el proceso de red no corre en un AppContainer");
}

}  // namespace
}  // namespace tavro::windows
