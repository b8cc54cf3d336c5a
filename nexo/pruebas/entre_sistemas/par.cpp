// Un extremo del enlace entre sistemas: el mismo programa compilado para
// Linux y para Windows (bajo Wine), uno escucha y el otro llama por loopback.
// Lo lanza scripts/enlace-entre-sistemas en los dos sentidos.
//
//   nexo-entre-sistemas escuchar ARCHIVO   escribe «<id> <puerto>» en ARCHIVO,
//                                          acepta una conexión y hace de eco
//   nexo-entre-sistemas llamar ARCHIVO     llama a ese id en 127.0.0.1:<puerto>
//
// Los dos comprueban el grupo híbrido X25519MLKEM768, datagramas en los dos
// sentidos (ping y su eco), un stream que va y vuelve entero y el cierre con
// su código. Salen con 0 si todo fue como debe y con 1 y el error si no.

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "kit/plazo.hpp"
#include "kit/runtime.hpp"
#include "nexo/endpoint.hpp"
#include "nexo/grupos.hpp"
#include "tavro/aleatorio.hpp"
#include "tavro/error.hpp"
#include "tavro/hex.hpp"
#include "tavro/sodio.hpp"

namespace {

using namespace std::chrono_literals;
using tavro::Error;
using tavro::Hecho;

constexpr std::string_view ALPN = "tavro/entre-sistemas/1";
constexpr int DATAGRAMAS = 20;
constexpr std::size_t LARGO_DATAGRAMA = 1000;
constexpr std::size_t LARGO_STREAM = 1 << 20;
constexpr std::uint64_t CODIGO_FIN = 7;
constexpr std::string_view MOTIVO_FIN = "fin del enlace entre sistemas";

nexo::Ajustes ajustes() {
  nexo::Ajustes a;
  a.semilla = tavro::Secreto(32);
  tavro::bytes_al_azar(a.semilla.bytes());
  a.alpn = std::string(ALPN);
  a.relay = nexo::ModoRelay::ninguno();
  return a;
}

// El datagrama `i` en un sentido: su marca, el número y un relleno que
// depende de los dos, para que un eco cambiado o de otro número se vea.
std::vector<std::uint8_t> datagrama(std::uint8_t marca, int i) {
  std::vector<std::uint8_t> d(LARGO_DATAGRAMA);
  d[0] = marca;
  d[1] = static_cast<std::uint8_t>(i);
  for (std::size_t k = 2; k < d.size(); ++k) d[k] = static_cast<std::uint8_t>(k * 31 + i * 7 + marca);
  return d;
}
constexpr std::uint8_t PING = 'p';
constexpr std::uint8_t ECO = 'e';

std::vector<std::uint8_t> contenido_del_stream() {
  std::vector<std::uint8_t> d(LARGO_STREAM);
  for (std::size_t k = 0; k < d.size(); ++k) d[k] = static_cast<std::uint8_t>((k >> 8) ^ (k * 13));
  return d;
}

Hecho comprobar_grupo(const nexo::Conexion& c) {
  const auto g = c.grupo();
  if (g != nexo::GRUPO_X25519MLKEM768)
    return Error::mensaje("el grupo negociado es " +
                          (g ? std::string(nexo::nombre_de_grupo(*g)) + " (" + std::to_string(*g) + ")"
                             : std::string("ninguno")) +
                          " y no X25519MLKEM768");
  return {};
}

// El que escucha: responde a cada ping con su eco (también a los repetidos)
// hasta que llega el stream, lo devuelve y espera el cierre del otro.
kit::Tarea<Hecho> escuchar(nexo::Endpoint& e, const std::filesystem::path& archivo) {
  {
    const auto temporal = archivo.string() + ".tmp";
    std::ofstream f(temporal, std::ios::binary | std::ios::trunc);
    f << tavro::a_hex(e.id()) << ' ' << e.puertos().at(0) << '\n';
    f.close();
    if (!f) co_return Error::mensaje("no se pudo escribir " + temporal);
    std::error_code ec;
    std::filesystem::rename(temporal, archivo, ec);
    if (ec) co_return Error::mensaje("no se pudo escribir " + archivo.string() + ": " + ec.message());
  }
  auto entrante = co_await e.aceptar();
  if (!entrante) co_return Error::mensaje("el endpoint se cerró sin ninguna llamada");
  auto c = entrante->aceptar();
  if (!c) co_return std::move(c).error().contexto("no se pudo aceptar la llamada");
  if (auto h = co_await c->handshake(); !h) co_return std::move(h).error().contexto("el handshake falló");
  if (auto g = comprobar_grupo(*c); !g) co_return g;

  // Los pings llegan mientras el otro abre el stream: se contestan en paralelo.
  kit::lanzar(co_await asio::this_coro::executor, [](nexo::Conexion c) -> kit::Tarea<void> {
    for (;;) {
      auto d = co_await c.recibir_datagrama();
      if (!d) co_return;
      if (d->size() != LARGO_DATAGRAMA || (*d)[0] != PING || *d != datagrama(PING, (*d)[1])) continue;
      (void)c.enviar_datagrama(datagrama(ECO, (*d)[1]));
    }
  }(*c));

  auto s = co_await c->aceptar_bidi();
  if (!s) co_return std::move(s).error().contexto("no llegó el stream");
  auto datos = co_await s->recepcion.leer_hasta_el_final(2 * LARGO_STREAM);
  if (!datos) co_return std::move(datos).error().contexto("no se pudo leer el stream");
  if (*datos != contenido_del_stream())
    co_return Error::mensaje("el stream llegó cambiado (" + std::to_string(datos->size()) + " bytes)");
  if (auto w = co_await s->envio.escribir_todo(*datos); !w) co_return std::move(w).error().contexto("eco del stream");
  if (auto t = s->envio.terminar(); !t) co_return t;

  const auto cerrada = co_await c->cerrada();
  if (!cerrada) co_return Error::mensaje("la espera del cierre se canceló");
  const nexo::MotivoCierre& motivo = *cerrada;
  if (motivo.tipo != nexo::MotivoCierre::Tipo::aplicacion_remota || motivo.codigo != CODIGO_FIN ||
      motivo.motivo != MOTIVO_FIN)
    co_return Error::mensaje("la conexión se cerró de otra forma: " + motivo.texto());
  std::puts(("escuchar: grupo X25519MLKEM768, ecos de datagramas, stream de " + std::to_string(LARGO_STREAM) +
             " bytes de vuelta, " + motivo.texto())
                .c_str());
  co_return Hecho{};
}

// El eco del ping `i`; se repite el ping si el eco no llega en un rato (un
// datagrama puede perderse, aunque en loopback no debería).
kit::Tarea<Hecho> ping(nexo::Conexion c, int i) {
  for (int intento = 0; intento < 5; ++intento) {
    if (auto env = c.enviar_datagrama(datagrama(PING, i)); !env) co_return std::move(env).error();
    for (;;) {
      auto r = co_await kit::con_plazo(2s, c.recibir_datagrama());
      if (!r) break;  // se vuelve a enviar
      if (!*r) co_return std::move(*r).error();
      if (**r == datagrama(ECO, i)) co_return Hecho{};
      // Un eco repetido de un ping anterior: se espera el de este.
    }
  }
  co_return Error::mensaje("no llegó el eco del datagrama " + std::to_string(i));
}

kit::Tarea<Hecho> llamar(nexo::Endpoint& e, const std::filesystem::path& archivo) {
  std::ifstream f(archivo, std::ios::binary);
  std::string id_hex;
  unsigned puerto = 0;
  if (!(f >> id_hex >> puerto) || puerto == 0 || puerto > 65535)
    co_return Error::mensaje("no se entiende " + archivo.string());
  auto bytes = tavro::de_hex(id_hex);
  nexo::IdEquipo id{};
  if (!bytes || bytes->size() != id.size()) co_return Error::mensaje("el id de " + archivo.string() + " no vale");
  std::copy(bytes->begin(), bytes->end(), id.begin());

  std::vector<nexo::Direccion> pistas;
  pistas.emplace_back(asio::ip::make_address_v4("127.0.0.1"), static_cast<std::uint16_t>(puerto));
  auto c = co_await e.conectar(id, std::move(pistas));
  if (!c) co_return std::move(c).error().contexto("no se pudo llamar");
  if (auto g = comprobar_grupo(*c); !g) co_return g;

  for (int i = 0; i < DATAGRAMAS; ++i)
    if (auto p = co_await ping(*c, i); !p) co_return p;

  auto s = co_await c->abrir_bidi();
  if (!s) co_return std::move(s).error().contexto("no se pudo abrir el stream");
  const auto enviado = contenido_del_stream();
  if (auto w = co_await s->envio.escribir_todo(enviado); !w) co_return std::move(w).error().contexto("stream");
  if (auto t = s->envio.terminar(); !t) co_return t;
  auto vuelta = co_await s->recepcion.leer_hasta_el_final(2 * LARGO_STREAM);
  if (!vuelta) co_return std::move(vuelta).error().contexto("no volvió el stream");
  if (*vuelta != enviado) co_return Error::mensaje("el stream volvió cambiado (" + std::to_string(vuelta->size()) + " bytes)");

  c->cerrar(CODIGO_FIN, MOTIVO_FIN);
  // El cierre tiene que salir antes de que se vaya el endpoint.
  (void)co_await kit::con_plazo(2s, c->cerrada());
  std::puts(("llamar: grupo X25519MLKEM768, " + std::to_string(DATAGRAMAS) + " datagramas con su eco, stream de " +
             std::to_string(LARGO_STREAM) + " bytes ida y vuelta")
                .c_str());
  co_return Hecho{};
}

int fallar(const Error& e) {
  std::fprintf(stderr, "%s\n", tavro::informe_de_error(e).c_str());
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3 || (std::string_view(argv[1]) != "escuchar" && std::string_view(argv[1]) != "llamar"))
    return fallar(Error::mensaje("uso: nexo-entre-sistemas escuchar|llamar ARCHIVO"));
  if (auto s = tavro::iniciar_sodio(); !s) return fallar(s.error());
  auto rt = kit::crear_runtime();
  if (!rt) return fallar(rt.error());
  auto e = nexo::Endpoint::abrir(rt->ejecutor(), ajustes());
  if (!e) return fallar(std::move(e).error().contexto("no se pudo abrir el endpoint"));
  const bool escucha = std::string_view(argv[1]) == "escuchar";
  const std::filesystem::path archivo = argv[2];
  auto r = rt->bloquear(kit::con_plazo(60s, escucha ? escuchar(*e, archivo) : llamar(*e, archivo)));
  e->cerrar();
  if (!r) return fallar(Error::mensaje("el enlace no terminó en 60 s"));
  if (!*r) return fallar(std::move(*r).error());
  return 0;
}
