// El texto de `estado`, `equipos` y `ping` sobre respuestas del servicio
// hechas a mano.

#include <gtest/gtest.h>

#include "ordenes/estado.hpp"

namespace tavro::ordenes {
namespace {

// Compares the status, equipment list and ping texts with replies built by hand, so no service or
// network is involved. The helpers give a minimal machine, connection view and reply, and each
// test fills in just the fields its expected text depends on. Whole strings are compared, so a
// change of spacing, order or wording in the rendering shows up here. The current time is passed
// in as this fixed value, which makes every "seen ago" text repeatable. The ping tests inject both
// the service call and the wait between attempts, so they can count them without any time passing.
constexpr std::uint64_t AHORA = 1'800'000'000;

// The 32-byte id is filled with the length of the name, read from e.nombre because nombre has
// already been moved from. "nas", "mesa" and "portatil" give 3, 4 and 8 and so differ, but two
// names of equal length would share an id. The IPv6 is the same for all, and the view stays empty
// until a test sets it.
proto::EquipoApi equipo(std::string nombre, bool yo = false) {
  proto::EquipoApi e;
  e.nombre = std::move(nombre);
  e.equipo.assign(32, static_cast<std::uint8_t>(e.nombre.size()));
  e.ipv6 = "fd12:3456:789a::1";
  e.yo = yo;
  return e;
}

// rtt_us is in microseconds and visto in Unix seconds, where 0 stands for never seen.
proto::Vista vista(bool conectado, bool relay, std::uint64_t rtt_us, std::uint64_t visto) {
  proto::Vista v;
  v.conectado = conectado;
  v.relay = relay;
  v.rtt_us = rtt_us;
  v.visto = visto;
  return v;
}

TEST(TextoDeConexion, CadaForma) {
  struct Caso {
    std::optional<proto::Vista> vista;
    bool yo;
    const char* texto;
  };
  // The rows sit on both sides of each limit. Latency rounds up: 1000 µs is 1 ms and 1001 µs is
  // already 2 ms. Elapsed time rounds down: 59 s is still "ahora", 60 s is 1 min, 3599 s is 59 min
  // and 3600 s is 1 h. A time 100 s in the future must read as "ahora", although subtracting it
  // from AHORA in unsigned arithmetic would wrap to a huge age.
  const Caso casos[] = {
      {std::nullopt, true, "(este equipo)"},
      {std::nullopt, false, "sin conexión"},
      {vista(true, false, 1000, 0), false, "directo 1 ms"},
      {vista(true, false, 1001, 0), false, "directo 2 ms"},
      {vista(true, true, 0, 0), false, "relay 0 ms"},
      {vista(false, false, 0, 0), false, "sin conexión (visto nunca)"},
      {vista(false, false, 0, AHORA - 59), false, "sin conexión (visto ahora)"},
      {vista(false, false, 0, AHORA + 100), false, "sin conexión (visto ahora)"},
      {vista(false, false, 0, AHORA - 60), false, "sin conexión (visto hace 1 min)"},
      {vista(false, false, 0, AHORA - 3599), false, "sin conexión (visto hace 59 min)"},
      {vista(false, false, 0, AHORA - 3600), false, "sin conexión (visto hace 1 h)"},
      {vista(false, false, 0, AHORA - 86400 * 3), false, "sin conexión (visto hace 3 días)"},
  };
  for (const auto& c : casos) {
    auto e = equipo("x", c.yo);
    e.vista = c.vista;
    EXPECT_EQ(texto_de_conexion(e, AHORA), c.texto);
  }
}

// Leaves the machine list, role, catalogue, heartbeat and resources unset, so a test that adds
// nothing more also proves that their lines are left out.
proto::RespuestaApi respuesta_base() {
  proto::RespuestaApi r;
  r.red = "casa";
  r.dominio = "casa.internal";
  r.version = proto::Version{0, 1, 0};
  r.politica = 4;
  return r;
}

TEST(TextoDeEstado, SoloEsteEquipo) {
  auto r = respuesta_base();
  auto yo = equipo("mesa", true);
  yo.ipv4 = "10.8.0.2";
  r.equipos.push_back(yo);
  // The machine itself has its own line and is not counted, hence 0 in the network although the
  // list holds one entry.
  EXPECT_EQ(texto_de_estado(r, AHORA),
            "Red «casa» (dominio casa.internal) · Tavro 0.1.0 · política v4\n"
            "Este equipo: mesa.casa.internal · fd12:3456:789a::1 · 10.8.0.2\n"
            "Equipos: 0 en la red, 0 conectados ahora\n");
}

TEST(TextoDeEstado, RolAvisosLatidoConectadosYRecursos) {
  auto r = respuesta_base();
  // Without a version the header shows "?" in its place.
  r.version.reset();
  r.rol = proto::RolDeEquipo::AdminDelegado;
  // Only label 3 is in the catalogue below, so the scope reads "oficina, #9": an id without a name
  // falls back to its number.
  r.alcance = {3, 9};
  // Three codes go in and the expected line has two words, so a code without a word is dropped
  // instead of being printed as a number.
  r.acciones = {1, 3, 7};
  proto::EtiquetaRed oficina;
  oficina.id = 3;
  oficina.nombre = "oficina";
  r.catalogo = {oficina};
  r.gestionado = true;
  // 150 s are 2.5 minutes and must be shown as 2.
  r.latido = AHORA - 150;
  r.equipos.push_back(equipo("mesa", true));
  auto conectado = equipo("portatil");
  // 12,300 µs round up to the 13 ms of the expected line.
  conectado.vista = vista(true, true, 12'300, 0);
  r.equipos.push_back(conectado);
  auto visto = equipo("nas");
  // Known but not connected: it counts among the 2 machines of the network, yet gets no line of
  // its own.
  visto.vista = vista(false, false, 0, AHORA - 120);
  r.equipos.push_back(visto);
  proto::RecursoApi impresora;
  impresora.visto = proto::RecursoVisto{};
  impresora.visto->estado = proto::EstadoRecurso::Responde;
  // The second resource has no observation, so it adds to the total of 2 but not to the 1 that
  // responds.
  r.recursos = {impresora, proto::RecursoApi{}};
  EXPECT_EQ(texto_de_estado(r, AHORA),
            "Red «casa» (dominio casa.internal) · Tavro ? · política v4\n"
            "Este equipo: mesa.casa.internal · fd12:3456:789a::1\n"
            "Rol: administrador delegado · oficina, #9 · miembros, recursos\n"
            "(Red gestionada: la administra su responsable; este equipo no puede salir ni cambiar de red.)\n"
            "Nodo de control: último latido hace 2 min\n"
            "Equipos: 2 en la red, 1 conectados ahora\n"
            "  portatil         relay 13 ms\n"
            "Recursos: 2 vía IPv4, 1 responden ahora («tavro recursos» los detalla)\n");
}

TEST(TextoDeEquipos, VersionesPoliticasYMarcaDeLaMinima) {
  auto r = respuesta_base();
  // The own 0.1.0 is below this minimum and gets the "!", 0.3.0 does not, and an unknown version
  // shows "?" without a mark.
  r.version_minima = proto::Version{0, 2, 0};
  proto::EtiquetaRed oficina;
  oficina.id = 3;
  oficina.nombre = "oficina";
  r.catalogo = {oficina};
  auto yo = equipo("mesa", true);
  yo.etiquetas = {3};
  // The own row has no view, so its version and policy, 0.1.0 and v4, are those of the reply
  // itself; the other rows take them from the info in their view.
  r.equipos.push_back(yo);
  auto otro = equipo("portatil");
  otro.vista = vista(true, false, 500, 0);
  otro.vista->info = proto::Info{};
  otro.vista->info->version = proto::Version{0, 3, 0};
  otro.vista->info->politica = 2;
  otro.etiquetas = {3, 5};
  r.equipos.push_back(otro);
  // With neither view nor labels, the row shows "?" twice and ends in the padding of the policy
  // column; those trailing spaces are part of the expected text.
  r.equipos.push_back(equipo("nas"));
  const std::string t = texto_de_equipos(r, AHORA);
  EXPECT_EQ(t,
            "  nombre           IPv6                                     IPv4            conexión                       "
            "versión   política  etiquetas\n"
            "* mesa             fd12:3456:789a::1                        -               (este equipo)                  "
            "0.1.0!    v4        oficina\n"
            "  portatil         fd12:3456:789a::1                        -               directo 1 ms                   "
            "0.3.0     v2        oficina,#5\n"
            "  nas              fd12:3456:789a::1                        -               sin conexión                   "
            "?         ?         \n"
            "(«!»: versión anterior a la mínima de la red, 0.2.0)\n");
}

// Un servicio de mentira para `ping`: contesta al estado y a cada ping con lo dado.
struct ServicioDePing {
  proto::RespuestaApi estado;
  std::vector<proto::Pong> pongs;
  // Doubles as the index of the next pong, so a test that reuses the object has to set it back to
  // 0.
  std::size_t pings = 0;
  // A status request is not counted; any other request is taken as a ping. With two pongs loaded,
  // the first two pings get them in order and a third gets a reply without pong, though it still
  // counts.
  Resultado<proto::RespuestaApi> operator()(const proto::PeticionApi& p) {
    if (p.peticion.es<proto::TipoPeticion::Estado>()) return estado;
    proto::RespuestaApi r;
    if (pings < pongs.size()) r.pong = pongs[pings];
    ++pings;
    return r;
  }
};

TEST(Ping, EquipoPropioYDesconocidoFallanAntesDelPrimerPing) {
  ServicioDePing s;
  s.estado = respuesta_base();
  s.estado.equipos.push_back(equipo("mesa", true));
  // Wrapping s by reference keeps the counter in this object, where the test reads it, even if the
  // callable is copied.
  auto llamar = [&](const proto::PeticionApi& p) { return s(p); };
  auto r = hacer_ping({"mesa", 3}, llamar, [] {});
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error().texto(), "«mesa» es este mismo equipo");
  r = hacer_ping({"nadie", 3}, llamar, [] {});
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error().texto(), "no hay ningún equipo «nadie» en la red");
  EXPECT_EQ(s.pings, 0u);
}

TEST(Ping, CuentaLasRespuestasYEsperaEntreIntentos) {
  ServicioDePing s;
  s.estado = respuesta_base();
  s.estado.equipos.push_back(equipo("mesa", true));
  s.estado.equipos.push_back(equipo("nas"));
  proto::Pong falla;
  falla.error = "tiempo agotado";
  proto::Pong bien;
  bien.rtt_us = 12'345;
  // One failure and one answer: a single answer is enough for the command to succeed, and the
  // failed attempt does not stop the second.
  s.pongs = {falla, bien};
  int esperas = 0;
  const auto r = hacer_ping({"nas", 2}, [&](const proto::PeticionApi& p) { return s(p); }, [&] { ++esperas; });
  EXPECT_TRUE(r.ok());
  EXPECT_EQ(s.pings, 2u);
  // Two pings need one wait, as there is none after the last.
  EXPECT_EQ(esperas, 1);
  // Sin ninguna respuesta falla, y con 0 veces no hay ni un ping.
  s.pings = 0;
  s.pongs = {falla};
  // No attempt means no answer, so zero times ends in the same error as a machine that stays
  // silent.
  auto cero = hacer_ping({"nas", 0}, [&](const proto::PeticionApi& p) { return s(p); }, [] {});
  ASSERT_FALSE(cero.ok());
  EXPECT_EQ(cero.error().texto(), "nas no respondió");
  EXPECT_EQ(s.pings, 0u);
  // Una respuesta sin pong corta la orden.
  s.pongs = {};
  auto sin = hacer_ping({"nas", 1}, [&](const proto::PeticionApi& p) { return s(p); }, [] {});
  ASSERT_FALSE(sin.ok());
  EXPECT_EQ(sin.error().texto(), "respuesta sin pong");
}

TEST(Ping, PalabrasYVeces) {
  // The result of the analysis is dereferenced directly, so the words given here must be ones it
  // accepts; the errors under test come from leer_pedido_de_ping.
  auto leer = [](std::vector<std::string> palabras) {
    return leer_pedido_de_ping(*proto::Argumentos::analizar(palabras));
  };
  auto r = leer({"ping"});
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error().texto(), "falta el equipo (nombre o id)");
  r = leer({"ping", "a", "b"});
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error().texto(), "sobran argumentos");
  r = leer({"ping", "a", "--veces", "x"});
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error().texto(), "--veces inválido: invalid digit found in string");
  // A leading plus sign is accepted, and 4294967295 is the largest 32-bit unsigned value, so the
  // upper end of the range must get through intact.
  r = leer({"ping", "a", "--veces", "+4294967295"});
  ASSERT_TRUE(r.ok());
  EXPECT_EQ(r->veces, 4294967295u);
  r = leer({"ping", "a"});
  ASSERT_TRUE(r.ok());
  // Without --veces the request asks for 3 pings.
  EXPECT_EQ(r->veces, 3u);
}

}  // namespace
}  // namespace tavro::ordenes
