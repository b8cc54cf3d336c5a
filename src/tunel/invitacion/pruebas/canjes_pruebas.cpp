// El papel de la invitación en este proceso, sobre un endpoint de nexo de
// verdad en loopback y un canal interno de verdad: la prueba hace de orden
// por su extremo del canal y de equipos que se unen con endpoints propios.

#include <unistd.h>

#include <gtest/gtest.h>

#include <optional>

#include "canal/canal.hpp"
#include "identidad/firma.hpp"
#include "inicio/inicio.hpp"
#include "kit/plazo.hpp"
#include "kit/runtime.hpp"
#include "nexo/endpoint.hpp"
#include "proto/enlace.hpp"
#include "tavro/textos_fijos.hpp"
#include "tavro_windows/tuberia.hpp"
#include "tunel/invitacion/canjes.hpp"
#include "tunel/red/enlace/cierres.hpp"

namespace tavro::invitacion {
namespace {

using namespace std::chrono_literals;

const proto::Bytes SECRETO{1, 2, 3, 4};

// Fuera de las corrutinas: GCC 12 no sabe guardar un arreglo constante en su marco.
std::array<std::uint8_t, 32> semilla(std::uint8_t n) {
  std::array<std::uint8_t, 32> s{};
  s.fill(0x44);
  s[0] = n;
  return s;
}
Secreto semilla_secreta(std::uint8_t n) {
  const auto s = semilla(n);
  return Secreto(std::span<const std::uint8_t>(s));
}
proto::Bytes id_de(std::uint8_t n) {
  const auto p = identidad::publica_de_semilla(semilla(n));
  return {p.begin(), p.end()};
}
nexo::IdEquipo id_nexo(std::uint8_t n) { return identidad::publica_de_semilla(semilla(n)); }
proto::Bytes otro_secreto() {
  auto s = SECRETO;
  s.back() ^= 1;
  return s;
}

// Un equipo que pide entrar: la respuesta leída entera, o el fallo.
kit::Tarea<Resultado<proto::Respuesta>> pedir(std::uint16_t puerto, std::uint8_t n, proto::Bytes secreto) {
  nexo::Ajustes aj;
  aj.semilla = semilla_secreta(n);
  aj.alpn = std::string(textos::ALPN_UNIRSE);
  aj.relay = nexo::ModoRelay::ninguno();
  TAVRO_CO_PROBAR(auto e, nexo::Endpoint::abrir(co_await asio::this_coro::executor, std::move(aj)));
  std::vector<nexo::Direccion> pistas{nexo::Direccion(asio::ip::address_v4::loopback(), puerto)};
  auto c = co_await e.conectar(id_nexo(1), std::move(pistas));
  if (!c.ok()) co_return std::move(c).error();
  TAVRO_CO_PROBAR(auto st, co_await c->abrir_bidi());
  proto::Solicitud sol;
  sol.secreto = std::move(secreto);
  sol.nombre = "equipo" + std::to_string(n);
  TAVRO_CO_COMPROBAR(co_await st.envio.escribir_todo(sol.a_bytes()));
  TAVRO_CO_COMPROBAR(st.envio.terminar());
  TAVRO_CO_PROBAR(const auto bytes, co_await st.recepcion.leer_hasta_el_final(1 << 20));
  enlace::cerrar(*c, enlace::CIERRE_LISTO);
  auto r = proto::Respuesta::decodificar(bytes);
  e.cerrar();
  (void)co_await e.cerrado();
  if (!r.ok()) co_return Error::mensaje("respuesta mal codificada");
  co_return std::move(r).valor();
}

kit::Tarea<std::optional<proto::Aviso>> aviso(canal::Canal& c) {
  auto a = co_await kit::con_plazo(60s, canal::recibir_aviso(c.tramas));
  if (!a || !a->ok() || !**a) co_return std::nullopt;
  co_return std::move(***a);
}

kit::Tarea<void> correr_papel(proceso_de_red::Arranque a, std::optional<Hecho>& fin) {
  auto r = co_await atender_canjes(std::move(a));
  fin.emplace(std::move(r));
}

// La prueba hace de orden por su extremo del canal.
kit::Tarea<void> hacer_de_orden(proceso_de_red::Arranque arranque, windows::Handle servidor, std::uint16_t puerto,
                                std::optional<Hecho>& fin) {
  const auto ejecutor = co_await asio::this_coro::executor;
  kit::lanzar(ejecutor, correr_papel(std::move(arranque), fin));
  auto orden = std::move(canal::desde_servidor(ejecutor, std::move(servidor)).valor());

  const auto listo = co_await aviso(orden);
  EXPECT_TRUE(listo && listo->aviso.es<proto::TipoAviso::Valor>() && listo->aviso.de<proto::TipoAviso::Valor>());

  // Una respuesta que nadie pidió no contesta a la petición que venga luego.
  proto::Orden suelta;
  suelta.orden.poner<proto::TipoOrden::Respuesta>().motivo = "no pedida";
  EXPECT_TRUE((co_await canal::enviar_orden(orden.escritor, suelta)).ok());

  // Un secreto equivocado: un `Fallido` con el id de quien pidió y el motivo.
  const auto malo = co_await pedir(puerto, 2, otro_secreto());
  EXPECT_TRUE(malo.ok() && !malo->aceptada && malo->motivo == "código incorrecto")
      << (malo.ok() ? malo->motivo : malo.error().texto());
  const auto fallido = co_await aviso(orden);
  EXPECT_TRUE(fallido && fallido->aviso.es<proto::TipoAviso::Fallido>() &&
              fallido->aviso.de<proto::TipoAviso::Fallido>() == id_de(2));

  // El bueno: la petición llega a la orden y su respuesta vuelve tal cual,
  // con el aviso de que llegó.
  std::optional<Resultado<proto::Respuesta>> bueno;
  kit::lanzar(ejecutor, [](std::uint16_t p, std::optional<Resultado<proto::Respuesta>>& b) -> kit::Tarea<void> {
    b.emplace(co_await pedir(p, 3, SECRETO));
  }(puerto, bueno));
  const auto peticion = co_await aviso(orden);
  EXPECT_TRUE(peticion && peticion->aviso.es<proto::TipoAviso::Peticion>());
  if (peticion && peticion->aviso.es<proto::TipoAviso::Peticion>()) {
    EXPECT_EQ(peticion->aviso.de<proto::TipoAviso::Peticion>().equipo, id_de(3));
    EXPECT_EQ(peticion->aviso.de<proto::TipoAviso::Peticion>().nombre, "equipo3");
  }
  proto::Orden respuesta;
  respuesta.orden.poner<proto::TipoOrden::Respuesta>().motivo = "de la orden";
  EXPECT_TRUE((co_await canal::enviar_orden(orden.escritor, respuesta)).ok());
  const auto llego = co_await aviso(orden);
  EXPECT_TRUE(llego && llego->aviso.es<proto::TipoAviso::Valor>() && llego->aviso.de<proto::TipoAviso::Valor>());
  while (!bueno) (void)co_await kit::dormir(10ms);
  EXPECT_TRUE(bueno->ok() && (*bueno)->motivo == "de la orden") << (bueno->ok() ? (*bueno)->motivo : bueno->error().texto());

  // Cerrar el canal acaba con el papel.
  orden.cerrar();
  while (!fin) (void)co_await kit::dormir(10ms);
}

TEST(Canjes, SecretoPeticionRespuestaYOrdenesSueltas) {
  auto rt = std::move(kit::crear_runtime().valor());
  auto par = windows::crear_par_de_tuberias();
  ASSERT_TRUE(par.ok()) << par.error().texto();
  // Un puerto por proceso: los casos corren a la vez en otros procesos.
  const auto puerto = static_cast<std::uint16_t>(40000 + ::getpid() % 20000);

  proto::Inicio inicio;
  inicio.config.emplace();
  inicio.config->relay = proto::ModoRelayRed::Ninguno;  // sin relays
  const auto a = semilla(1);
  inicio.llave.assign(a.begin(), a.end());
  auto& rol = inicio.rol.poner<proto::TipoRol::Invitar>();
  rol.secreto = SECRETO;
  rol.puerto = puerto;
  auto validado = validar_inicio(inicio);
  ASSERT_TRUE(validado.ok()) << validado.error().texto();
  proceso_de_red::Arranque arranque{std::move(validado).valor(), inicio, semilla_secreta(1), std::move(par->cliente),
                                    std::nullopt};

  std::optional<Hecho> fin_del_papel;
  rt.bloquear(hacer_de_orden(std::move(arranque), std::move(par->servidor), puerto, fin_del_papel));
  ASSERT_TRUE(fin_del_papel.has_value());
  EXPECT_TRUE(fin_del_papel->ok()) << fin_del_papel->error().texto();
}

}  // namespace
}  // namespace tavro::invitacion
