// Un endpoint de nexo en su propio proceso, para las pruebas que ponen varios
// equipos en espacios de red distintos. Habla por la salida estándar, una
// línea por cosa:
//
//   nexo-vecino aceptar [--descubrimiento] [--puerto P]
//       «id <hex>» y «puertos <p4> <p6>», luego «aceptada <id corto>» por
//       cada llamada que termina su handshake; hasta que lo maten.
//   nexo-vecino llamar ID [--descubrimiento] [--pista IP:PUERTO]...
//       «conectada <ms> <dirección>» o «fallo <texto>»; sale con 0 o 1.
//   nexo-vecino candidatos SEGUNDOS [--descubrimiento] [--vida-mapeo S]
//       «id <hex>»; tras ese rato, «candidato <dirección>» por cada candidato, «mapeo
//       <protocolo> <concedidos> <renovaciones>» y «fin»; luego acepta.
//
// Los milisegundos van desde que se pide la llamada hasta el handshake hecho:
// con el descubrimiento, incluyen el tiempo hasta encontrar al otro.

#include <chrono>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "kit/plazo.hpp"
#include "kit/runtime.hpp"
#include "nexo/endpoint.hpp"
#include "tavro/aleatorio.hpp"
#include "tavro/hex.hpp"
#include "tavro/id_corto.hpp"
#include "tavro/sodio.hpp"

namespace {

using namespace std::chrono_literals;

constexpr std::string_view ALPN = "tavro/vecino/1";

void linea(const std::string& s) {
  std::fputs((s + "\n").c_str(), stdout);
  std::fflush(stdout);
}

std::string texto(const nexo::Direccion& d) {
  const auto ip = d.address();
  return ip.is_v6() ? "[" + ip.to_string() + "]:" + std::to_string(d.port()) : ip.to_string() + ":" + std::to_string(d.port());
}

bool leer_direccion(std::string_view s, nexo::Direccion& d) {
  const auto dos = s.rfind(':');
  if (dos == std::string_view::npos) return false;
  auto ip = std::string(s.substr(0, dos));
  if (ip.size() > 2 && ip.front() == '[' && ip.back() == ']') ip = ip.substr(1, ip.size() - 2);
  asio::error_code ec;
  const auto a = asio::ip::make_address(ip, ec);
  if (ec) return false;
  const auto p = std::stoul(std::string(s.substr(dos + 1)));
  if (p == 0 || p > 65535) return false;
  d = nexo::Direccion(a, static_cast<std::uint16_t>(p));
  return true;
}

kit::Tarea<void> aceptar(nexo::Endpoint& e) {
  for (;;) {
    auto entrante = co_await e.aceptar();
    if (!entrante) co_return;
    auto c = entrante->aceptar();
    if (!c) continue;
    kit::lanzar(co_await asio::this_coro::executor, [](nexo::Conexion c) -> kit::Tarea<void> {
      // Quien cierra es el que acepta, una vez contado: así el que llama no
      // se va antes de que este lado termine su handshake.
      if (auto h = co_await c.handshake(); h) linea("aceptada " + tavro::id_corto(c.id_remoto()));
      // Un momento para que el otro lea su camino antes del cierre.
      (void)co_await kit::con_plazo(500ms, c.cerrada());
      c.cerrar(0, "visto");
      (void)co_await c.cerrada();
    }(std::move(*c)));
  }
}

int fallar(const std::string& t) {
  linea("fallo " + t);
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string_view> args(argv + 1, argv + argc);
  if (args.empty()) return fallar("uso: nexo-vecino aceptar|llamar ID|candidatos SEGUNDOS [opciones]");
  if (auto s = tavro::iniciar_sodio(); !s) return fallar(s.error().texto());
  nexo::Ajustes a;
  a.semilla = tavro::Secreto(32);
  tavro::bytes_al_azar(a.semilla.bytes());
  a.alpn = std::string(ALPN);
  a.relay = nexo::ModoRelay::ninguno();
  a.avisos = [](std::string_view t) { std::fprintf(stderr, "aviso: %.*s\n", static_cast<int>(t.size()), t.data()); };
  std::vector<nexo::Direccion> pistas;
  std::size_t i = args[0] == "aceptar" ? 1 : 2;
  if (i > args.size()) return fallar("falta el argumento de " + std::string(args[0]));
  for (; i < args.size(); ++i) {
    if (args[i] == "--descubrimiento") {
      a.descubrimiento = true;
    } else if (args[i] == "--sin-mapeo") {
      a.ajustes_descubrimiento.mapeo_de_puertos = false;
    } else if (args[i] == "--vida-mapeo" && i + 1 < args.size()) {
      a.ajustes_descubrimiento.vida_mapeo = std::chrono::seconds(std::stoul(std::string(args[++i])));
    } else if (args[i] == "--puerto" && i + 1 < args.size()) {
      a.puerto = static_cast<std::uint16_t>(std::stoul(std::string(args[++i])));
    } else if (args[i] == "--pista" && i + 1 < args.size()) {
      nexo::Direccion d;
      if (!leer_direccion(args[++i], d)) return fallar("pista inválida");
      pistas.push_back(d);
    } else {
      return fallar("opción desconocida " + std::string(args[i]));
    }
  }
  auto rt = kit::crear_runtime();
  if (!rt) return fallar(rt.error().texto());
  auto e = nexo::Endpoint::abrir(rt->ejecutor(), std::move(a));
  if (!e) return fallar(e.error().texto());

  if (args[0] == "aceptar") {
    linea("id " + tavro::a_hex(e->id()));
    const auto p = e->puertos();
    linea("puertos " + std::to_string(p.at(0)) + " " + std::to_string(p.size() > 1 ? p[1] : 0));
    rt->bloquear(aceptar(*e));
    return 0;
  }
  if (args[0] == "candidatos") {
    linea("id " + tavro::a_hex(e->id()));
    const auto segundos = std::stoul(std::string(args[1]));
    rt->bloquear([](std::chrono::seconds s) -> kit::Tarea<void> { (void)co_await kit::dormir(s); }(std::chrono::seconds(segundos)));
    for (const auto& d : e->candidatos()) linea("candidato " + texto(d));
    const auto est = e->estadisticas_descubrimiento();
    linea("mapeo " + (est.protocolo_mapeo.empty() ? std::string("ninguno") : est.protocolo_mapeo) + " " +
          std::to_string(est.mapeos) + " " + std::to_string(est.renovaciones));
    linea("fin");
    // Sigue aceptando, para que se le pueda llamar por el candidato.
    rt->bloquear(aceptar(*e));
    return 0;
  }
  if (args[0] != "llamar") return fallar("orden desconocida");
  auto bytes = tavro::de_hex(args[1]);
  nexo::IdEquipo id{};
  if (!bytes || bytes->size() != id.size()) return fallar("id inválido");
  std::copy(bytes->begin(), bytes->end(), id.begin());
  const auto inicio = std::chrono::steady_clock::now();
  auto c = rt->bloquear(kit::con_plazo(30s, e->conectar(id, std::move(pistas))));
  if (!c) return fallar("tiempo agotado");
  if (!*c) return fallar(c->error().texto());
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - inicio).count();
  const auto camino = (*c)->camino();
  linea("conectada " + std::to_string(ms) + " " + (camino ? texto(camino->remoto) : std::string("?")));
  (void)rt->bloquear(kit::con_plazo(5s, (*c)->cerrada()));
  return 0;
}
