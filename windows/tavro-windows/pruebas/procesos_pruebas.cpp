/*
 * Checks the pieces used to launch the network process and to tell whether it is confined:
 * command-line quoting, capability SIDs, handle duplication and the isolation verdict. Isolation
 * is handled in two steps: raw text from the system is analysed into a state, and the state is
 * judged to give success or an error naming what is missing. Both steps take plain values, so
 * tables cover them without changing the process, and the last test runs the real check on the
 * test process itself.
 */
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
  // Backslashes double only where a quote follows, including the closing quote that is added: the
  // single final one of "C:\con espacio\" becomes two, and the two of "fin \\" become four. An
  // empty argument needs its pair of quotes or it would vanish from the command line.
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
  // Codes 120 (function not implemented) and 127 (procedure not found) mean the system lacks the
  // derivation, so the test is skipped. Other errors go on and fail below.
  if (!sids.ok() && (sids.error().codigo_de_sistema() == 120 || sids.error().codigo_de_sistema() == 127))
    GTEST_SKIP() << "el sistema no deriva capacidades con nombre: " << sids.error().texto();
  ASSERT_TRUE(sids.ok()) << sids.error().texto();
  // The SIDs come back in the order of the requested capabilities, which the indexes below rely
  // on.
  ASSERT_EQ(sids->size(), 4u);
  EXPECT_EQ((*sids)[0].texto_o_vacio(), "S-1-15-3-1");
  EXPECT_EQ((*sids)[1].texto_o_vacio(), "S-1-15-3-2");
  EXPECT_EQ((*sids)[2].texto_o_vacio(), "S-1-15-3-3");
  // registryRead, derivado de su nombre.
  EXPECT_EQ((*sids)[3].texto_o_vacio(),
            "S-1-15-3-1024-1065365936-1281604716-3511738428-1654721687-432734479-3232135806-4053264122-3456934681");
}

TEST(Capacidades, CodigoDesconocido) {
  // The first capability is valid, yet one unknown code fails the whole list, so a caller does not
  // get a shorter one unnoticed.
  auto sids = sids_de_capacidad({Capacidad::internet_cliente, static_cast<Capacidad>(9)});
  ASSERT_FALSE(sids.ok());
  EXPECT_EQ(sids.error().texto(), "la capacidad 9 no tiene SID");
}

TEST(DuplicarHandle, LaCopiaEsElMismoExtremo) {
  auto par = crear_par_de_tuberias();
  ASSERT_TRUE(par.ok());
  auto copia = duplicar_handle(par->cliente, true);
  ASSERT_TRUE(copia.ok()) << copia.error().texto();
  // A different handle value, but the same end of the pipe: what is written through the copy comes
  // out at the server.
  EXPECT_NE(copia->valor(), par->cliente.valor());
  const std::string texto = "por la copia";
  ASSERT_TRUE(
      escribir_con_plazo(*copia, std::span(reinterpret_cast<const std::uint8_t*>(texto.data()), texto.size()), 1s)
          .ok());
  std::array<std::uint8_t, 32> bufer{};
  auto leido = leer_con_plazo(par->servidor, bufer, 1s);
  ASSERT_TRUE(leido.ok());
  // Only the bytes counted by the read are compared; the rest of the buffer is zero padding.
  EXPECT_EQ(std::string(bufer.begin(), bufer.begin() + *leido), texto);
}

TEST(JuzgarAislamiento, Tabla) {
  struct Caso {
    const char* nombre;
    EstadoDeAislamiento estado;
    const char* error;  // nulo: aislado
  };
  // The first four values are no_new_privs, the seccomp mode, the capability mask and whether the
  // account is root. Missing isolation is reported before capabilities, so the row with bit 12 set
  // and no seccomp names just Seccomp. Bits without a known name appear by number, as CAP_50. An
  // unknown seccomp mode is an error of its own, not taken as either isolated or exposed.
  const Caso casos[] = {
      {"aislado", {true, 2, 0, false, {}, {}}, nullptr},
      {"todo_falta", {false, 0, 0, true, {}, {}},
       "el proceso de red no corre en un AppContainer: sin NoNewPrivs, sin Seccomp, con la cuenta root"},
      {"solo_root", {true, 2, 0, true, {}, {}}, "el proceso de red no corre en un AppContainer: con la cuenta root"},
      {"sin_seccomp_con_capacidades", {true, 0, 1u << 12, false, {}, {}},
       "el proceso de red no corre en un AppContainer: sin Seccomp"},
      {"capacidades", {true, 2, (1ull << 12) | (1ull << 21) | (1ull << 50), false, {}, {}},
       "el proceso de red tiene privilegios: CAP_NET_ADMIN, CAP_SYS_ADMIN, CAP_50"},
      {"sin_datos", {true, std::nullopt, 0, false, {}, {}}, "información del token incompleta"},
  };
  for (const auto& c : casos) {
    auto r = juzgar_aislamiento(c.estado);
    // The rows that expect success carry a null error, which must not reach the text comparison
    // below.
    if (c.error == nullptr) {
      EXPECT_TRUE(r.ok()) << c.nombre << ": " << r.error().texto();
    } else {
      ASSERT_FALSE(r.ok()) << c.nombre;
      EXPECT_EQ(r.error().texto(), c.error) << c.nombre;
    }
  }
}

// La lectura de /proc/self/status y uid_map que comparten la comprobación y la
// línea que describe el aislamiento. uid_map se lee entero: antes la línea
// miraba solo el primer tramo, y un espacio nuevo aún sin mapa no contaba
// como propio.
TEST(AnalizarAislamiento, Tabla) {
  // The four numbers of Uid are the real, effective, saved and filesystem ids.
  const std::string status =
      "Name:\ttavro\nUid:\t1000\t1000\t1000\t1000\nNoNewPrivs:\t1\nSeccomp:\t2\nCapEff:\t0000000000000000\n";
  struct Caso {
    const char* nombre;
    std::string status;
    std::optional<std::string> mapa;
    std::optional<bool> root, propio;
  };
  // A map line holds the first id inside, the first outside and the length. With "0 100000 65536",
  // id 0 inside is 100000 outside. The full identity map is the initial namespace, so it does not
  // count as own; an empty map does. A missing or unreadable map leaves both answers unknown,
  // while a missing Uid line leaves only the root answer unknown.
  const Caso casos[] = {
      {"inicial_sin_root", status, "         0          0 4294967295\n", false, false},
      {"inicial_root", "Uid:\t0\t0\t0\t0\n", "0 0 4294967295\n", true, false},
      {"propio_un_tramo", status, "1000 100000 1\n", false, true},
      // root dentro, pero fuera es la 100000: no es root.
      {"root_dentro_no_fuera", "Uid:\t0\t0\t0\t0\n", "0 100000 65536\n", false, true},
      // Solo el segundo tramo lleva la guardada (2000) al 0 de fuera.
      {"root_en_otro_tramo", "Uid:\t1000\t1000\t2000\t1000\n", "1000 5000 1\n2000 0 1\n", true, true},
      {"mapa_vacio", status, "", false, true},
      {"sin_mapa", status, std::nullopt, std::nullopt, std::nullopt},
      {"mapa_ilegible", status, "0 0 x\n", std::nullopt, std::nullopt},
      {"sin_uid", "Seccomp:\t2\n", "0 0 4294967295\n", std::nullopt, false},
  };
  for (const auto& c : casos) {
    // Absent and empty maps have different meanings, so the conversion keeps nullopt apart from
    // "". The view points into the row, which outlives the call.
    const auto e = analizar_aislamiento(c.status, c.mapa ? std::optional<std::string_view>(*c.mapa) : std::nullopt);
    EXPECT_EQ(e.cuenta_root, c.root) << c.nombre;
    EXPECT_EQ(e.espacio_de_usuario_propio, c.propio) << c.nombre;
  }
  // Without a map, the fields that come from the status text are still filled in.
  const auto e = analizar_aislamiento(status, std::nullopt);
  EXPECT_EQ(e.cuenta, 1000u);
  EXPECT_EQ(e.sin_nuevos_privilegios, true);
  EXPECT_EQ(e.seccomp, 2);
  EXPECT_EQ(e.capacidades, 0u);
  // CapEff is hexadecimal: 0x1000 is bit 12, the one reported as CAP_NET_ADMIN in the table above.
  EXPECT_EQ(analizar_aislamiento("CapEff:\t0000000000001000\nNoNewPrivs:\t0\n", std::nullopt).capacidades, 0x1000u);
}

TEST(ComprobarAislamiento, UnProcesoComunNoEstaAislado) {
  auto r = comprobar_aislamiento();
  ASSERT_FALSE(r.ok());
  // Compares the fixed sentence and not texto(), which can add after a colon the list of what is
  // missing.
  EXPECT_EQ(r.error().externo().texto, "el proceso de red no corre en un AppContainer");
}

}  // namespace
}  // namespace tavro::windows
