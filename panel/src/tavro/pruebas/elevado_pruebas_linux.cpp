// La ejecución elevada y el flujo interactivo de punta a punta, con el
// programa de consola falso arrancado sin elevar (la elevación de verdad, con
// pkexec y polkit, la prueba el escenario panel-elevado): las tuberías, la
// comprobación del proceso, la frase, las tramas, las respuestas y las frases
// de los fallos.

#include <gtest/gtest.h>

#include <asio/experimental/awaitable_operators.hpp>

#include "kit/runtime.hpp"
#include "tavro/ejecutar_elevado.hpp"
#include "tavro/flujo_elevado.hpp"
#include "tavro/hex.hpp"

namespace panel::tavro {
namespace {

ClienteServicio falso() {
  ClienteServicio c;
  c.programa = TAVRO_FALSO;
  c.tuberia = std::string("/no/hay/servicio");
  return c;
}

// Any other frame type gives a fixed text, so an unexpected frame shows up as a failed comparison
// rather than a null dereference.
std::string huella_de(const proto::SalidaPanel& s) {
  const auto* h = s.salida.si<proto::TipoSalida::Huella>();
  return h ? *h : "(otra)";
}

// Gives each test its own runtime and two ways to run the fake program: `ejecutar` waits for the
// whole list of frames, while `flujo` plays the user's part, collecting events and answering as
// they arrive.
class Elevado : public ::testing::Test {
 protected:
  void SetUp() override {
    auto rt = kit::crear_runtime();
    ASSERT_TRUE(rt.ok());
    rt_.emplace(std::move(rt).valor());
  }
  ResultadoPanel<std::vector<proto::SalidaPanel>> ejecutar(std::vector<std::string> palabras,
                                                           std::optional<std::string> frase = std::nullopt) {
    return rt_->bloquear(ejecutar_elevado(falso(), std::move(palabras), std::move(frase)));
  }
  // Un flujo entero; cada PorAprobar recibe la siguiente de `respuestas`
  // (todas de golpe si `de_golpe`).
  std::vector<EventoElevado> flujo(std::vector<std::string> palabras, std::vector<bool> respuestas, bool de_golpe,
                                   bool cerrar_respuestas = false) {
    auto [emisor_eventos, receptor_eventos] = canal_de_eventos();
    auto [emisor_respuestas, receptor_respuestas] = canal_de_respuestas();
    // Released before the flow starts, so the flow finds the answers channel closed from the
    // beginning.
    if (cerrar_respuestas) emisor_respuestas.soltar();
    std::vector<EventoElevado> eventos;
    auto leer = [](ReceptorEventos& r, EmisorRespuestas& e, std::vector<bool> plan, bool golpe,
                   std::vector<EventoElevado>& v) -> kit::Tarea<void> {
      std::size_t siguiente = 0;
      for (;;) {
        auto x = co_await r.recibir_async();
        if (x.cancelada() || !*x) co_return;
        v.push_back(std::move(**x));
        const auto* s = std::get_if<EventoElevado::Salida>(&v.back().valor);
        if (s && s->salida.salida.es<proto::TipoSalida::PorAprobar>()) {
          // With the plan {true, false} and `golpe`, the first PorAprobar sends both answers and
          // the second finds `siguiente` at 2 and sends none. Without `golpe`, each PorAprobar
          // sends one.
          while (siguiente < plan.size()) {
            (void)e.enviar_ya(plan[siguiente++]);
            if (!golpe) break;
          }
        }
        if (std::holds_alternative<EventoElevado::Fin>(v.back().valor)) co_return;
      }
    };
    using namespace asio::experimental::awaitable_operators;
    // Both tasks must run at once: the flow needs the answers that the reader sends, and the
    // reader needs the flow's events. Run one after the other, they would wait forever.
    rt_->bloquear([](kit::Tarea<void> a, kit::Tarea<void> b) -> kit::Tarea<void> { co_await (std::move(a) && std::move(b)); }(
        flujo_elevado(falso(), std::move(palabras), std::nullopt, std::move(emisor_eventos), std::move(receptor_respuestas)),
        leer(receptor_eventos, emisor_respuestas, std::move(respuestas), de_golpe, eventos)));
    return eventos;
  }
  std::optional<kit::Runtime> rt_;
};

TEST_F(Elevado, LosFallosSonLaFraseDeSuCasoYElExitoTraeTodasLasTramas) {
  struct Caso {
    std::vector<std::string> palabras;
    std::string frase;  // vacía: éxito
  };
  // In order: the message of the Error frame with its first letter raised; a fixed phrase for code
  // 1 with that message; the last non-blank stderr line, trimmed; the exit code when there is
  // neither frame nor text; an exit before connecting, a failure even with code 0; and a forked
  // child, whose pid is not the launched one, connecting first.
  const Caso casos[] = {
      {{"error-con-trama", "4", "no hay ningún equipo «tele»", "1"}, "No hay ningún equipo «tele»"},
      {{"error-con-trama", "1", "frase incorrecta o llave dañada", "1"}, "Frase incorrecta."},
      {{"errores-sin-trama", "error: se rompió"}, "Error: se rompió"},
      {{"sale", "1"}, "tavro terminó con un error (exit code: 1)."},
      {{"sale-sin-conectar", "0"}, "tavro terminó antes de conectarse con el panel (exit code: 0)."},
      {{"otro-se-conecta"}, "Otro programa se conectó a las tuberías del panel: se cancela la operación."},
  };
  for (const auto& c : casos) {
    auto r = ejecutar(c.palabras);
    ASSERT_FALSE(r.ok()) << c.palabras[0];
    EXPECT_EQ(r.error(), c.frase) << c.palabras[0];
  }
  // Salida 0 con una trama de Error: la ejecución sale bien y la trama va en la lista.
  auto r = ejecutar({"error-con-trama", "4", "aviso", "0"});
  ASSERT_TRUE(r.ok()) << r.error();
  ASSERT_EQ(r->size(), 1u);
  EXPECT_EQ((*r)[0].salida.de<proto::TipoSalida::Error>().mensaje, "aviso");
}

TEST_F(Elevado, LaFraseLlegaComoUnaLineaYLaEntradaSeCierraDetras) {
  auto r = ejecutar({"frase"}, std::string("una frase con espacios"));
  ASSERT_TRUE(r.ok()) << r.error();
  ASSERT_EQ(r->size(), 2u);
  // The fake returns the line in hexadecimal, so the comparison is byte by byte and includes the
  // final newline.
  EXPECT_EQ(huella_de((*r)[0]), ::tavro::a_hex(std::string_view("una frase con espacios\n")));
  EXPECT_EQ(huella_de((*r)[1]), "entrada cerrada");
  // Sin frase no se escribe nada y la entrada se cierra enseguida.
  r = ejecutar({"frase"});
  ASSERT_TRUE(r.ok()) << r.error();
  ASSERT_EQ(r->size(), 2u);
  // With the input closed at once, the fake's `linea` reads nothing and the hexadecimal of an
  // empty line is empty.
  EXPECT_EQ(huella_de((*r)[0]), "");
  EXPECT_EQ(huella_de((*r)[1]), "entrada cerrada");
}

// The fake writes "antes", a frame of exactly 4194304 bytes, one announcing 4194305, and
// "despues". The list stops at the third, so "despues" is missing, yet the run succeeds because
// the program can finish writing and exits with 0.
TEST_F(Elevado, UnaTramaDeCuatroMegasSeLeeYLaDeUnByteMasAcabaLaLista) {
  auto r = ejecutar({"tramas-al-limite"});
  ASSERT_TRUE(r.ok()) << r.error();
  ASSERT_EQ(r->size(), 2u);
  EXPECT_EQ(huella_de((*r)[0]), "antes");
  // 4194304 minus 1 byte of key and 4 of varint length leaves 4194299 of text.
  EXPECT_EQ((*r)[1].salida.de<proto::TipoSalida::Codigo>().size(), 4194299u);
}

TEST_F(Elevado, ElFlujoEscribeCadaRespuestaComoSuLineaYEnOrden) {
  for (bool de_golpe : {false, true}) {
    auto eventos = flujo({"respuestas", "2"}, {true, false}, de_golpe);
    std::vector<std::string> vistos;
    for (const auto& e : eventos) {
      if (const auto* s = std::get_if<EventoElevado::Salida>(&e.valor)) {
        ASSERT_FALSE(s->salida.salida.es<proto::TipoSalida::Error>()) << "una trama de Error no es un evento";
        vistos.push_back(s->salida.salida.es<proto::TipoSalida::PorAprobar>() ? "PorAprobar" : huella_de(s->salida));
      }
    }
    // 730a is "s" plus newline and 6e0a is "n" plus newline, for true and false. Both PorAprobar
    // come first in either mode because the fake writes them all before reading any line.
    EXPECT_EQ(vistos, (std::vector<std::string>{"PorAprobar", "PorAprobar", "730a", "6e0a"}));
    ASSERT_FALSE(eventos.empty());
    const auto* fin = std::get_if<EventoElevado::Fin>(&eventos.back().valor);
    ASSERT_TRUE(fin);
    // Salida 0 tras una trama de Error: el fin no lleva texto.
    EXPECT_FALSE(fin->error.has_value());
  }
}

TEST_F(Elevado, ElFinDelFlujoLlevaLaFraseDelErrorGuardado) {
  // One question, one answer and exit code 1. The fake also sends an Error frame with "guardado",
  // which is not forwarded as an event: the three are PorAprobar, the echoed line and the end,
  // which carries that message with its first letter raised.
  auto eventos = flujo({"respuestas", "1", "1"}, {false}, false);
  ASSERT_EQ(eventos.size(), 3u);
  EXPECT_EQ(huella_de(std::get<EventoElevado::Salida>(eventos[1].valor).salida), "6e0a");
  const auto& fin = std::get<EventoElevado::Fin>(eventos[2].valor);
  ASSERT_TRUE(fin.error);
  EXPECT_EQ(*fin.error, "Guardado");
}

TEST_F(Elevado, UnFlujoSinRespuestasReenviaHastaElTopeYAcabaConElPrograma) {
  // No answers are planned and their channel is already closed, which must not cut the flow short.
  // The oversized frame ends the forwarding, so "despues" gives no event, but the end still waits
  // for the exit code, 0 here.
  auto eventos = flujo({"tramas-al-limite"}, {}, false, true);
  ASSERT_EQ(eventos.size(), 3u);
  EXPECT_EQ(huella_de(std::get<EventoElevado::Salida>(eventos[0].valor).salida), "antes");
  EXPECT_TRUE(std::get<EventoElevado::Salida>(eventos[1].valor).salida.salida.es<proto::TipoSalida::Codigo>());
  EXPECT_FALSE(std::get<EventoElevado::Fin>(eventos[2].valor).error.has_value());
}

TEST_F(Elevado, UnLanzamientoFallidoEsElUnicoEvento) {
  ClienteServicio c = falso();
  c.programa = "/no/existe/tavro";
  auto r = rt_->bloquear(ejecutar_elevado(c, {"redes"}, std::string("frase")));
  ASSERT_FALSE(r.ok());
  // Only the start is compared, since `rfind` with position 0 can match nowhere else; what follows
  // is the reason for the failure, which the test leaves open.
  EXPECT_EQ(r.error().rfind("No se pudo ejecutar /no/existe/tavro: ", 0), 0u) << r.error();
}

}  // namespace
}  // namespace panel::tavro
