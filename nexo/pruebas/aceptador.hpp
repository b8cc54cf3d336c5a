#pragma once
// Ayudas de las pruebas de la defensa de handshakes: un servidor que acepta
// todo lo que llega y apunta cómo acaba cada handshake, el primer vuelo de un
// cliente que luego calla, y esperar a que algo se cumpla.

#include <memory>
#include <string>
#include <vector>

#include "cliente_crudo.hpp"
#include "comun.hpp"

namespace nexo::pruebas {

struct Aceptados {
  std::size_t entrantes = 0;
  std::size_t hechos = 0;
  std::size_t fallidos = 0;
  std::vector<std::string> errores;
  std::vector<Conexion> conexiones;  // las de handshake hecho
  std::vector<kit::Instante> fallos;  // a la hora del runtime
};

// Acepta todo intento de `e` y espera su handshake, hasta que `e` se cierra.
inline kit::Tarea<void> aceptar_todo(Endpoint& e, std::shared_ptr<Aceptados> a, bool guardar = true) {
  const auto ejecutor = co_await asio::this_coro::executor;
  for (;;) {
    auto entrante = co_await e.aceptar();
    if (!entrante) co_return;
    ++a->entrantes;
    auto c = entrante->aceptar();
    if (!c) {
      ++a->fallidos;
      a->errores.push_back(c.error().texto());
      a->fallos.push_back(kit::ahora(ejecutor));
      continue;
    }
    kit::lanzar(ejecutor, [](Conexion c, std::shared_ptr<Aceptados> a, bool guardar) -> kit::Tarea<void> {
      auto h = co_await c.handshake();
      const auto ahora = kit::ahora(co_await asio::this_coro::executor);
      if (h) {
        ++a->hechos;
        if (guardar) a->conexiones.push_back(std::move(c));
      } else {
        ++a->fallidos;
        a->errores.push_back(h.error().texto());
        a->fallos.push_back(ahora);
      }
    }(std::move(*c), a, guardar));
  }
}

// Hace girar el runtime hasta que `listo` se cumpla; false si pasa `limite`.
template <class P>
bool esperar_hasta(kit::Runtime& rt, P listo, std::chrono::milliseconds limite = 10s) {
  const auto fin = rt.reloj().ahora() + limite;
  while (!listo()) {
    if (rt.reloj().ahora() > fin) return false;
    (void)rt.bloquear(kit::dormir(5ms));
  }
  return true;
}

inline Direccion loopback(const char* ip = "127.0.0.1", std::uint16_t puerto = 0) {
  return Direccion(asio::ip::make_address(ip), puerto);
}

inline void enviar_todos(asio::ip::udp::socket& s, const std::vector<Datagrama>& datagramas, const Direccion& destino) {
  for (const auto& d : datagramas) s.send_to(asio::buffer(d), destino);
}

// Un socket que manda el primer vuelo de un cliente (el Initial con su
// ClientHello entero) y luego calla, como una dirección falsa.
struct Mudo {
  asio::ip::udp::socket socket;
  Mudo(kit::Runtime& rt, const ContextoCrudo& ctx, const Direccion& servidor, const char* ip = "127.0.0.1")
      : socket(rt.contexto(), loopback(ip)) {
    ClienteCrudo c(ctx, rt.reloj(), socket.local_endpoint(), servidor);
    enviar_todos(socket, c.escribir(), servidor);
  }
  Direccion direccion() const { return socket.local_endpoint(); }
};

}  // namespace nexo::pruebas
