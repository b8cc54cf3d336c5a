// Un extremo de las pruebas de relay entre espacios de red: un proceso de
// verdad con su endpoint, detrás de su NAT. Escribe en la salida estándar una
// línea por cosa que ve, y la prueba las lee.
//
//   nexo-par-relay escuchar URL ARCHIVO   escribe su id en ARCHIVO, acepta y
//                                         hace eco de los datagramas; cuenta
//                                         «conexion relay=R» y «cambio relay=R»
//   nexo-par-relay llamar URL ID [S]      llama a ID sin pistas por el relay y
//                                         cuenta «llamada relay=R», «eco1 ok»,
//                                         luego espera S segundos (8) a un
//                                         cambio de camino: «cambios=N relay=R»,
//                                         y «eco2 ok» si el eco sigue.

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "kit/plazo.hpp"
#include "kit/runtime.hpp"
#include "nexo/endpoint.hpp"
#include "tavro/aleatorio.hpp"
#include "tavro/hex.hpp"
#include "tavro/sodio.hpp"

namespace {

using namespace std::chrono_literals;
constexpr const char* ALPN = "tavro/prueba-relay/1";

void linea(const std::string& s) {
  std::printf("%s\n", s.c_str());
  std::fflush(stdout);
}

nexo::Ajustes ajustes(const std::string& url) {
  nexo::Ajustes a;
  a.semilla = tavro::Secreto(32);
  tavro::bytes_al_azar(a.semilla.bytes());
  a.alpn = ALPN;
  a.relay = nexo::ModoRelay::propios({url});
  a.avisos = [](std::string_view t) { std::fprintf(stderr, "aviso: %.*s\n", static_cast<int>(t.size()), t.data()); };
  return a;
}

kit::Tarea<void> atender(nexo::Conexion c) {
  linea(std::string("conexion relay=") + (c.camino() && c.camino()->relay ? "1" : "0"));
  kit::lanzar(co_await asio::this_coro::executor, [](nexo::Conexion c) -> kit::Tarea<void> {
    std::uint64_t vistos = 0;
    for (;;) {
      auto r = co_await c.cambio_de_camino(vistos);
      if (r.cancelada() || !*r) co_return;
      vistos = c.cambios_de_camino();
      linea(std::string("cambio relay=") + ((*r)->relay ? "1" : "0"));
    }
  }(c));
  for (;;) {
    auto d = co_await c.recibir_datagrama();
    if (!d) co_return;
    (void)c.enviar_datagrama(*d);
  }
}

kit::Tarea<int> escuchar(nexo::Endpoint& e, const std::string& archivo) {
  {
    std::ofstream f(archivo + ".nuevo");
    f << tavro::a_hex(e.id()) << '\n';
  }
  std::rename((archivo + ".nuevo").c_str(), archivo.c_str());
  const auto ej = co_await asio::this_coro::executor;
  for (;;) {
    auto entrante = co_await e.aceptar();
    if (!entrante) co_return 0;
    auto c = entrante->aceptar();
    if (!c) continue;
    kit::lanzar(ej, [](nexo::Conexion c) -> kit::Tarea<void> {
      if (!co_await c.handshake()) co_return;
      co_await atender(std::move(c));
    }(std::move(*c)));
  }
}

// Un datagrama de ida y su eco, con reintentos (los datagramas se pierden).
kit::Tarea<bool> eco(nexo::Conexion& c, std::uint8_t marca) {
  std::vector<std::uint8_t> d(600, marca);
  for (int intento = 0; intento < 20; ++intento) {
    (void)c.enviar_datagrama(d);
    auto r = co_await kit::con_plazo(500ms, c.recibir_datagrama());
    if (r && *r && **r == d) co_return true;
  }
  co_return false;
}

kit::Tarea<int> llamar(nexo::Endpoint& e, const std::string& id_hex, int segundos) {
  auto bytes = tavro::de_hex(id_hex);
  if (!bytes || bytes->size() != 32) co_return 2;
  nexo::IdEquipo id;
  std::copy(bytes->begin(), bytes->end(), id.begin());
  auto hay = co_await kit::con_plazo(10s, e.esperar_relay());
  if (!hay || !*hay) {
    linea("sin relay");
    co_return 1;
  }
  auto c = co_await kit::con_plazo(10s, e.conectar(id, {}));
  if (!c || !*c) {
    linea("llamada fallida " + (c ? (*c).error().texto() : std::string("plazo")));
    co_return 1;
  }
  auto& con = **c;
  linea(std::string("llamada relay=") + (con.camino() && con.camino()->relay ? "1" : "0"));
  linea(co_await eco(con, 1) ? "eco1 ok" : "eco1 mal");
  (void)co_await kit::con_plazo(std::chrono::seconds(segundos), con.cambio_de_camino(0));
  // Un rato más, por si llegara un segundo cambio que no debe haber.
  (void)co_await kit::dormir(1s);
  linea("cambios=" + std::to_string(con.cambios_de_camino()) + " relay=" +
        (con.camino() && con.camino()->relay ? "1" : "0"));
  linea(co_await eco(con, 2) ? "eco2 ok" : "eco2 mal");
  con.cerrar(0, "fin");
  (void)co_await kit::con_plazo(1s, con.cerrada());
  co_return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) {
    std::fprintf(stderr, "uso: nexo-par-relay escuchar URL ARCHIVO | llamar URL ID [SEGUNDOS]\n");
    return 2;
  }
  if (!tavro::iniciar_sodio()) return 1;
  const std::string modo = argv[1];
  kit::Runtime rt(std::make_unique<asio::io_context>());
  auto e = nexo::Endpoint::abrir(rt.ejecutor(), ajustes(argv[2]));
  if (!e) {
    std::fprintf(stderr, "%s\n", e.error().texto().c_str());
    return 1;
  }
  int r = 2;
  if (modo == "escuchar") r = rt.bloquear(escuchar(*e, argv[3]));
  else if (modo == "llamar") r = rt.bloquear(llamar(*e, argv[3], argc > 4 ? std::atoi(argv[4]) : 8));
  e->cerrar();
  return r;
}
