// Las capas del registrador: cada una con su filtro, con o sin hora, en orden;
// y el gancho de pánico.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <exception>
#include <stdexcept>
#include <string>
#include <vector>

#include "registro/capas.hpp"
#include "registro/pruebas/aislado.hpp"
#include "registro/panico.hpp"
#include "tavro_pruebas/reloj_de_pared.hpp"

namespace tavro::registro {
namespace {

using N = NivelRegistro;

// Sends records through dispatchers and compares the exact lines each output received, then makes
// a process terminate and looks for the line the hook leaves. Filters come from text through one
// helper, which takes the value without checking for an error, so its texts must parse. In the
// layer tests the outputs are lambdas that append to a vector, which therefore also shows the
// order of writing.
Filtro filtro(std::string_view t) { return Filtro::analizar(t).valor(); }

TEST(Capas, CadaCapaConSuFiltroYSuForma) {
  // The 3600 seconds of offset give the "+01:00" of the expected lines, and the 42 milliseconds
  // their ".042".
  tavro::pruebas::RelojDeParedDePrueba reloj(3600);
  reloj.poner(2026, 3, 5, 14, 7, 9, 42);
  std::vector<std::string> salida;
  auto a = [&](const char* capa) {
    // capa is captured by value because this lambda outlives the call to a that created it.
    return [&salida, capa](std::string_view l) { salida.push_back(std::string(capa) + "|" + std::string(l)); };
  };
  const Despachador d({Capa{filtro("tavro=info,warn"), ClaseDeProceso::monitor, true, a("terminal")},
                       Capa{filtro("tavro=debug,warn"), ClaseDeProceso::monitor, true, a("archivo")},
                       Capa{filtro("tavro=debug,warn"), ClaseDeProceso::red, false, a("red")}},
                      reloj);
  // The expected lines carry the number bare, and the campo_dep value in quotes with its backslash
  // doubled.
  const Campo campos[] = {campo("memoria_kib", 42u), campo_dep("ruta", "C:\\x")};
  d.registrar(N::info, "tavro::tunel::monitor", "salud del monitor", campos);
  d.registrar(N::depuracion, "tavro::api", "detalle\n", {});
  d.registrar(N::info, "lindero::udp", "ruido", {});
  d.registrar(N::aviso, "lindero::udp", "rebind", {});
  // Four records by three layers would be twelve lines; the terminal drops the DEBUG one and all
  // three drop the INFO of lindero::udp, which leaves eight.
  EXPECT_THAT(salida,
              ::testing::ElementsAre(
                  "terminal|2026-03-05T14:07:09.042+01:00 monitor INFO tavro::tunel::monitor: salud del monitor "
                  "memoria_kib=42 ruta=\"C:\\\\x\"\n",
                  "archivo|2026-03-05T14:07:09.042+01:00 monitor INFO tavro::tunel::monitor: salud del monitor "
                  "memoria_kib=42 ruta=\"C:\\\\x\"\n",
                  "red|red INFO tavro::tunel::monitor: salud del monitor memoria_kib=42 ruta=\"C:\\\\x\"\n",
                  "archivo|2026-03-05T14:07:09.042+01:00 monitor DEBUG tavro::api: detalle\n",
                  "red|red DEBUG tavro::api: detalle\n",
                  "terminal|2026-03-05T14:07:09.042+01:00 monitor WARN lindero::udp: rebind\n",
                  "archivo|2026-03-05T14:07:09.042+01:00 monitor WARN lindero::udp: rebind\n",
                  "red|red WARN lindero::udp: rebind\n"));
  // One layer that lets the record pass is enough: archivo and red take DEBUG though the terminal
  // stops at INFO.
  EXPECT_TRUE(d.habilitado(N::depuracion, "tavro"));
  EXPECT_FALSE(d.habilitado(N::traza, "tavro"));
}

TEST(Capas, UnRegistroDentroDeOtroUsaSuPropioBufer) {
  // Una salida que registra mientras el hilo compone: los dos salen enteros.
  std::vector<std::string> salida;
  // The output needs the dispatcher that contains it and reaches it through this pointer, which
  // must be set before the first record.
  const Despachador* yo = nullptr;
  const Despachador d({Capa{filtro("trace"), ClaseDeProceso::orden, false,
                            [&](std::string_view l) {
                              salida.emplace_back(l);
                              // The condition ends the recursion: the nested record makes the size
                              // 2 and so asks for no other.
                              if (salida.size() == 1) yo->registrar(N::traza, "tavro::dentro", "anidado", {});
                            }}});
  yo = &d;
  const Campo campos[] = {campo("n", 1)};
  d.registrar(N::info, "tavro::fuera", "exterior", campos);
  EXPECT_THAT(salida, ::testing::ElementsAre("orden INFO tavro::fuera: exterior n=1\n",
                                              "orden TRACE tavro::dentro: anidado\n"));
}

TEST(Capas, LasMacrosNoEvaluanLoQueNingunaCapaDejaPasar) {
  pruebas::en_proceso_nuevo([]() -> std::string {
    // Static, so the layer reaches it without a capture and it lasts as long as the installed
    // dispatcher needs it.
    static std::vector<std::string> salida;
    if (!instalar(Despachador({Capa{filtro("tavro=info"), ClaseDeProceso::orden, false,
                                    [](std::string_view l) { salida.emplace_back(l); }}})))
      return "no se instaló";
    int evaluado = 0;
    auto caro = [&] {
      ++evaluado;
      return 7;
    };
    TAVRO_DEPURAR("tavro", "oculto", campo("x", caro()));
    TAVRO_INFO("tavro::nombres", "visible", campo("x", caro()));
    TAVRO_INFO("otro", "fuera de filtro");
    TAVRO_ERROR("tavro", "sin campos");
    // TAVRO_DEPURAR is filtered out before caro runs and TAVRO_INFO runs it once; arguments
    // evaluated up front would give 2.
    if (evaluado != 1) return "campos evaluados: " + std::to_string(evaluado);
    const std::vector<std::string> esperado = {"orden INFO tavro::nombres: visible x=7\n",
                                               "orden ERROR tavro: sin campos\n"};
    if (salida != esperado) return "salida distinta (" + std::to_string(salida.size()) + " líneas)";
    // Las capas se instalan una vez: la segunda no sustituye a la primera.
    if (instalar(Despachador({}))) return "se instaló dos veces";
    return {};
  });
}

TEST(Panico, UnTerminateDejaUnErrorConDestinoPanico) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_DEATH(
      {
        instalar(Despachador({capa_terminal(filtro("tavro=info,warn"), ClaseDeProceso::monitor, false)}));
        instalar_gancho_de_panico();
        try {
          throw std::runtime_error("se rompió el canal");
        } catch (...) {
          // Terminating inside the catch keeps the exception current, so the hook can still read
          // its text.
          std::terminate();
        }
      },
      "monitor ERROR tavro::panico: excepción sin capturar: se rompió el canal traza:");
}

TEST(Panico, DescripcionSinExcepcion) {
  // No exception is being handled here, so std::current_exception gives null.
  EXPECT_EQ(descripcion_del_panico(), "std::terminate sin excepción en curso");
}

}  // namespace
}  // namespace tavro::registro
