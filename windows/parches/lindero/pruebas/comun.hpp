#pragma once
// Ayudas de las pruebas de lindero: un runtime del sistema, los registros
// capturados y recibir o enviar un datagrama con un tope de espera (que solo
// evita colgarse: ninguna prueba mide tiempos).

#include <gtest/gtest.h>

#include <chrono>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "kit/plazo.hpp"
#include "kit/runtime.hpp"
#include "lindero/registro.hpp"
#include "lindero/udp.hpp"

namespace lindero::pruebas {

using namespace std::chrono_literals;

struct Registro {
  Nivel nivel;
  std::string destino;
  std::string mensaje;
};

// Captura los registros de lindero mientras vive.
class Registros {
 public:
  Registros() {
    fijar_registrador(
        [this](Nivel n, std::string_view d, std::string_view m, std::span<const Campo>) {
          std::lock_guard l(cerrojo_);
          lista_.push_back({n, std::string(d), std::string(m)});
        },
        Nivel::traza);
  }
  ~Registros() { fijar_registrador({}, Nivel::error); }
  std::size_t contar(Nivel n, std::string_view destino, std::string_view prefijo) const {
    std::lock_guard l(cerrojo_);
    std::size_t k = 0;
    for (const auto& r : lista_)
      if (r.nivel == n && r.destino == destino && r.mensaje.rfind(prefijo, 0) == 0) ++k;
    return k;
  }
  void vaciar() {
    std::lock_guard l(cerrojo_);
    lista_.clear();
  }

 private:
  mutable std::mutex cerrojo_;
  std::vector<Registro> lista_;
};

inline udp::Direccion local_de(bool ipv6, std::uint16_t puerto = 0) {
  return ipv6 ? udp::Direccion(asio::ip::address_v6::loopback(), puerto)
              : udp::Direccion(asio::ip::address_v4::loopback(), puerto);
}

// Recibe un lote esperando cuanto haga falta (con un tope de 10 s).
inline kit::Tarea<tavro::Resultado<std::string>> recibir_texto(udp::SocketCompartido s) {
  std::vector<std::uint8_t> bufer(65536);
  for (;;) {
    auto r = s->recibir(bufer);
    if (!r) co_return std::move(r).error();
    if (*r) co_return std::string(reinterpret_cast<const char*>(bufer.data()), (*r)->largo);
    auto e = co_await s->esperar_lectura();
    if (!e) co_return std::move(e).error();
  }
}

inline std::optional<tavro::Resultado<std::string>> recibir_con_tope(kit::Runtime& rt, udp::SocketCompartido s) {
  return rt.bloquear(kit::con_plazo(10s, recibir_texto(std::move(s))));
}

inline tavro::Resultado<bool> enviar_texto(udp::SocketUdp& s, const udp::Direccion& a, const std::string& t) {
  return s.enviar({a, {reinterpret_cast<const std::uint8_t*>(t.data()), t.size()}, 0, 0});
}

}  // namespace lindero::pruebas
