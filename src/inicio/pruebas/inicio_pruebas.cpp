/*
 * Checks what validar_inicio rejects in a start message and what configuration it returns when it
 * accepts one. Helper functions build a base message, address hints and a signed network state;
 * the tests alter them and validate with a fixed time. Tables pair inputs with exact error texts,
 * relay modes or merged settings. One test also sends a configuration through config_de_red and
 * back.
 */
#include <gtest/gtest.h>

#include <array>

#include "identidad/declaracion.hpp"
#include "identidad/firma.hpp"
#include "inicio/inicio.hpp"

namespace tavro {
namespace {

// A fixed Unix time goes into each validation, so the results do not depend on the machine's
// clock.
constexpr std::uint64_t AHORA = 1'000'000'000;

// Derives the id from a seed filled with one byte, so it is a real 32-byte public key. The same
// number gives the same id, which lets a test name one team twice.
proto::Bytes id_de(std::uint8_t semilla_n) {
  std::array<std::uint8_t, 32> semilla{};
  semilla.fill(semilla_n);
  const auto p = identidad::publica_de_semilla(semilla);
  return {p.begin(), p.end()};
}

// The base message passes validation because the Invitar role needs no state; tests of the Red
// role replace it with another call to poner.
proto::Inicio con_config() {
  proto::Inicio i;
  i.config.emplace();
  i.config->interfaz = "tavro0";
  i.rol.poner<proto::TipoRol::Invitar>();
  return i;
}

proto::PistaRed pista(proto::Bytes equipo, std::vector<proto::Direccion> direcciones) {
  proto::PistaRed p;
  p.equipo = std::move(equipo);
  p.direcciones = std::move(direcciones);
  return p;
}

// Una red de una raíz con su documento y, si se da, una política con ajustes.
proto::Estado estado(std::optional<proto::Ajustes> ajustes) {
  std::array<std::uint8_t, 32> raiz{};
  raiz.fill(1);
  const auto publica = identidad::publica_de_semilla(raiz);
  // The network id comes from a state built on the same root key, so the document and the policy
  // carry the id that belongs to that root.
  const auto id = identidad::EstadoRed::nuevo(publica).id_red();
  proto::Estado e;
  e.raiz.assign(publica.begin(), publica.end());
  proto::Red red;
  red.id_red.assign(id.begin(), id.end());
  red.version = 1;
  red.nombre = "casa";
  red.dominio = "casa.internal";
  e.declaraciones.push_back(identidad::firmar_declaracion(identidad::TipoDeclaracion::documento, red.a_bytes(), raiz));
  if (ajustes) {
    proto::Politica p;
    p.id_red = red.id_red;
    p.version = 1;
    p.ajustes = std::move(ajustes);
    e.declaraciones.push_back(identidad::firmar_declaracion(identidad::TipoDeclaracion::politica, p.a_bytes(), raiz));
  }
  return e;
}

TEST(ValidarInicio, TablaDeFallos) {
  // The length stays at 32 in each attempt, so the failure comes from the key check and not from
  // the length check.
  proto::Bytes llave_invalida(32, 0);
  // Una codificación que no es un punto de la curva.
  for (std::uint8_t b = 2; identidad::llave_valida(llave_invalida); ++b) llave_invalida.assign(32, b);

  struct Caso {
    const char* nombre;
    std::function<void(proto::Inicio&)> cambio;
    const char* error;
  };
  // In url_de_relay the first address is good and the second is not, so the error must quote the
  // one that failed.
  const Caso casos[] = {
      {"sin_config", [](proto::Inicio& i) { i.config.reset(); }, "inicio sin configuración"},
      {"puerto", [](proto::Inicio& i) { i.config->puerto = 65536; }, "puerto inválido"},
      {"url_de_relay",
       [](proto::Inicio& i) {
         i.config->relay = proto::ModoRelayRed::Propios;
         i.config->relays = {"https://buena.ejemplo", "mala"};
       },
       "«mala» no es una URL de relay: falta el esquema"},
      {"pista_id_corto", [](proto::Inicio& i) { i.config->pistas = {pista(proto::Bytes(31, 1), {})}; },
       "pista: id inválido: llave de largo inválido"},
      {"pista_id_no_es_llave", [&](proto::Inicio& i) { i.config->pistas = {pista(llave_invalida, {})}; },
       "pista: id inválido: llave inválida"},
      // La IP se mira antes que el puerto.
      {"pista_ip", [](proto::Inicio& i) { i.config->pistas = {pista(id_de(5), {{proto::Bytes(5, 1), 70000}})}; },
       "pista: IP inválida"},
      {"pista_puerto", [](proto::Inicio& i) { i.config->pistas = {pista(id_de(5), {{proto::Bytes(4, 1), 65536}})}; },
       "pista: puerto inválido"},
      {"red_sin_estado", [](proto::Inicio& i) { i.rol.poner<proto::TipoRol::Red>(); }, "inicio sin estado"},
  };
  for (const auto& c : casos) {
    auto i = con_config();
    c.cambio(i);
    auto r = validar_inicio(i, AHORA);
    // ASSERT leaves the test if a case passes by mistake, so error() is not read from a successful
    // result.
    ASSERT_FALSE(r.ok()) << c.nombre;
    EXPECT_EQ(r.error().texto(), c.error) << c.nombre;
  }
}

// Port 65535 is accepted both locally and in a hint, one below the 65536 that the failure table
// rejects. The 16-byte address has the IPv6 length.
TEST(ValidarInicio, LimitesQuePasan) {
  auto i = con_config();
  i.config->puerto = 65535;
  i.config->pistas = {pista(id_de(5), {{proto::Bytes(16, 1), 65535}})};
  auto r = validar_inicio(i, AHORA);
  ASSERT_TRUE(r.ok()) << r.error().texto();
  EXPECT_EQ(r->configuracion.puerto, 65535);
  EXPECT_FALSE(r->estado.has_value());
}

// The relay list counts only with code 3: codes 1 and 2 carry an address here and the expected
// mode ignores it. Code 3 with an empty list is still valid.
TEST(ValidarInicio, CodigosDeRelay) {
  struct Caso {
    std::int32_t codigo;
    std::vector<std::string> urls;
    ModoRelay esperado;
  };
  const Caso casos[] = {
      {0, {}, ModoRelay::predeterminado()},
      {1, {"https://a.ejemplo"}, ModoRelay::predeterminado()},
      {2, {"https://a.ejemplo"}, ModoRelay::ninguno()},
      {3, {}, ModoRelay::propios({})},
      {3, {"https://a.ejemplo:8443", "http://b.ejemplo"}, ModoRelay::propios({"https://a.ejemplo:8443", "http://b.ejemplo"})},
      // Más de 3 cuenta como 0: los del transporte, y la lista no se mira.
      {7, {"no es una url"}, ModoRelay::predeterminado()},
  };
  for (const auto& c : casos) {
    auto i = con_config();
    i.config->relay = static_cast<proto::ModoRelayRed>(c.codigo);  // el número del cable
    i.config->relays = c.urls;
    auto r = validar_inicio(i, AHORA);
    ASSERT_TRUE(r.ok()) << c.codigo << ": " << r.error().texto();
    EXPECT_EQ(r->configuracion.relay, c.esperado) << c.codigo;
  }
}

// Team 5 appears twice with team 6 in between. The result has one entry, with port 4000 before
// 4001, and none for team 6, whose hint has no addresses.
TEST(ValidarInicio, LasPistasDeUnEquipoSeJuntanEnOrden) {
  auto i = con_config();
  const proto::Direccion uno{{10, 0, 0, 1}, 4000}, dos{proto::Bytes(16, 0xfd), 4001};
  i.config->pistas = {pista(id_de(5), {uno}), pista(id_de(6), {}), pista(id_de(5), {dos})};
  auto r = validar_inicio(i, AHORA);
  ASSERT_TRUE(r.ok()) << r.error().texto();
  ASSERT_EQ(r->configuracion.pista.size(), 1u);
  const auto& lista = r->configuracion.pista.begin()->second;
  ASSERT_EQ(lista.size(), 2u);
  std::array<std::uint8_t, 16> fd{};
  fd.fill(0xfd);
  EXPECT_EQ(lista[0], (DireccionSocket{DireccionIp::v4(10, 0, 0, 1), 4000}));
  EXPECT_EQ(lista[1], (DireccionSocket{DireccionIp::v6(fd), 4001}));
}

// The five fields that travel in the message must survive the round trip. They are compared one by
// one, so a new field needs its own comparison below.
TEST(ValidarInicio, ConfigDeRedVaYVuelve) {
  Configuracion c = Configuracion::por_omision();
  c.interfaz = "tavro7";
  c.puerto = 5151;
  c.relay = ModoRelay::propios({"https://r.ejemplo:8443"});
  c.descubrimiento = false;
  std::array<std::uint8_t, 16> fd{};
  fd.fill(0xfd);
  c.pista[identidad::a_bytes32(id_de(5))] = {{DireccionIp::v4(10, 0, 0, 1), 4000}, {DireccionIp::v6(fd), 4001}};
  c.pista[identidad::a_bytes32(id_de(6))] = {{DireccionIp::v4(192, 168, 1, 9), 9}};
  proto::Inicio i;
  i.config = config_de_red(c);
  // Unirse carries no state here, so no signed settings can replace the values being compared.
  i.rol.poner<proto::TipoRol::Unirse>();
  auto r = validar_inicio(i, AHORA);
  ASSERT_TRUE(r.ok()) << r.error().texto();
  EXPECT_EQ(r->configuracion.interfaz, c.interfaz);
  EXPECT_EQ(r->configuracion.puerto, c.puerto);
  EXPECT_EQ(r->configuracion.relay, c.relay);
  EXPECT_EQ(r->configuracion.descubrimiento, c.descubrimiento);
  EXPECT_EQ(r->configuracion.pista, c.pista);
}

// The file side is the same in each case, own relays and discovery on, so differences come from
// the signed settings. Each setting is decided separately.
TEST(ValidarInicio, LosAjustesFirmadosDeLaRedMandanSobreElArchivo) {
  struct Caso {
    const char* nombre;
    std::optional<proto::Ajustes> ajustes;
    ModoRelay relay;
    bool descubrimiento;
  };
  proto::Ajustes ninguno_y_sin;
  ninguno_y_sin.relay_modo = proto::ModoRelayRed::Ninguno;
  ninguno_y_sin.descubrimiento = proto::ModoDescubrimiento::No;
  // Leaving relay_modo unset differs from Ninguno: unset keeps the file's relay, Ninguno turns it
  // off.
  proto::Ajustes solo_sin_descubrimiento;
  solo_sin_descubrimiento.descubrimiento = proto::ModoDescubrimiento::No;
  proto::Ajustes propios;
  propios.relay_modo = proto::ModoRelayRed::Propios;
  propios.relays = {"https://de.la.red:9443"};
  propios.descubrimiento = proto::ModoDescubrimiento::Si;
  const ModoRelay del_archivo = ModoRelay::propios({"https://del.archivo:8443"});
  const Caso casos[] = {
      {"sin_politica", std::nullopt, del_archivo, true},
      {"ninguno_y_sin_descubrimiento", ninguno_y_sin, ModoRelay::ninguno(), false},
      // Lo que la red deja sin fijar lo decide el archivo.
      {"solo_descubrimiento", solo_sin_descubrimiento, del_archivo, false},
      {"relays_de_la_red", propios, ModoRelay::propios({"https://de.la.red:9443"}), true},
  };
  for (const auto& c : casos) {
    proto::Inicio i;
    i.config.emplace();
    i.config->relay = proto::ModoRelayRed::Propios;
    i.config->relays = del_archivo.urls;
    i.config->descubrimiento = true;
    i.rol.poner<proto::TipoRol::Red>().estado = estado(c.ajustes);
    auto r = validar_inicio(i, AHORA);
    ASSERT_TRUE(r.ok()) << c.nombre << ": " << r.error().texto();
    ASSERT_TRUE(r->estado.has_value()) << c.nombre;
    EXPECT_EQ(r->configuracion.relay, c.relay) << c.nombre;
    EXPECT_EQ(r->configuracion.descubrimiento, c.descubrimiento) << c.nombre;
  }
}

TEST(ValidarInicio, UnEstadoQueNoValidaDaSuError) {
  // Una raíz que no es una llave: el estado no se puede construir.
  auto e = estado(std::nullopt);
  // Cutting the root from 32 to 31 bytes breaks its length while the signed declarations stay as
  // they were.
  e.raiz.resize(31);
  proto::Inicio i = con_config();
  i.rol.poner<proto::TipoRol::Red>().estado = e;
  auto r = validar_inicio(i, AHORA);
  ASSERT_FALSE(r.ok());
  // The same state and time go straight to desde_mensaje, to show that its error text arrives
  // unchanged.
  auto directo = identidad::EstadoRed::desde_mensaje(e, AHORA);
  ASSERT_FALSE(directo.ok());
  EXPECT_EQ(r.error().texto(), directo.error().texto());
  EXPECT_EQ(r.error().texto(), "llave raíz: llave de largo inválido");
}

}  // namespace
}  // namespace tavro
