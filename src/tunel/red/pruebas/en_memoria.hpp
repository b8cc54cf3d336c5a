#pragma once
// El conducto de paquetes y la vía del monitor en memoria, para las pruebas y
// los bancos: lo que en el servicio son la tubería de paquetes y el canal
// interno. Nada de esto lo enlaza el programa.

#include <asio/io_context.hpp>
#include <asio/ip/udp.hpp>
#include <asio/ip/v6_only.hpp>

#include <cstdint>
#include <optional>

#include "kit/cola.hpp"
#include "tunel/red/conducto.hpp"

namespace tavro::red::prueba {

// La tubería de paquetes en memoria.
class ConductoEnMemoria final : public ConductoPaquetes {
 public:
  ConductoEnMemoria() {
    auto [a, b] = kit::cola<Paquete>(4096);
    hacia_red = std::move(a);
    desde_interfaz_ = std::move(b);
    auto [c, d] = kit::cola<Paquete>(4096);
    hacia_interfaz_ = std::move(c);
    salida = std::move(d);
  }
  kit::Emisor<Paquete> hacia_red;  // lo que la interfaz manda al proceso
  kit::Receptor<Paquete> salida;   // lo que el proceso escribió hacia la interfaz

  int tareas_vivas = 0;  // las dos del proceso mientras corren

  kit::Tarea<void> leer_paquetes(kit::Emisor<Paquete> entrada) override {
    ++tareas_vivas;
    Salida s{tareas_vivas};
    for (;;) {
      auto p = co_await desde_interfaz_.recibir();
      if (p.cancelada() || !*p) co_return;
      const auto puesto = co_await entrada.enviar(std::move(**p));
      if (puesto.cancelada() || !*puesto) co_return;
    }
  }
  kit::Tarea<void> escribir_lotes(kit::Receptor<Paquete> cola) override {
    ++tareas_vivas;
    Salida s{tareas_vivas};
    for (;;) {
      auto p = co_await cola.recibir();
      if (p.cancelada() || !*p) co_return;
      (void)hacia_interfaz_.intentar_enviar(std::move(**p));
    }
  }

 private:
  struct Salida {
    int& n;
    ~Salida() { --n; }
  };
  kit::Receptor<Paquete> desde_interfaz_;
  kit::Emisor<Paquete> hacia_interfaz_;
};

// El canal con el monitor en memoria.
class ViaEnMemoria final : public ViaMonitor {
 public:
  ViaEnMemoria(kit::Receptor<proto::Orden> o, kit::Emisor<proto::Aviso> a) : ordenes_(std::move(o)), avisos_(std::move(a)) {}
  kit::Tarea<Resultado<std::optional<proto::Orden>>> recibir_orden() override {
    auto o = co_await ordenes_.recibir();
    if (o.cancelada()) co_return Error::mensaje("la espera se canceló");
    co_return std::move(*o);
  }
  kit::Tarea<Hecho> enviar_aviso(const proto::Aviso& a) override {
    const auto puesto = co_await avisos_.enviar(a);
    if (!puesto.cancelada() && *puesto) co_return Hecho{};
    co_return Error::mensaje("el canal interno está cerrado");
  }

 private:
  kit::Receptor<proto::Orden> ordenes_;
  kit::Emisor<proto::Aviso> avisos_;
};

// Un puerto UDP libre en IPv4 y en IPv6 a la vez.
inline std::uint16_t puerto_libre(asio::io_context& io) {
  for (int intento = 0; intento < 50; ++intento) {
    asio::ip::udp::socket s4(io, asio::ip::udp::endpoint(asio::ip::udp::v4(), 0));
    const auto p = s4.local_endpoint().port();
    asio::ip::udp::socket s6(io);
    asio::error_code e;
    s6.open(asio::ip::udp::v6(), e);
    if (!e) s6.set_option(asio::ip::v6_only(true), e);
    if (!e) s6.bind(asio::ip::udp::endpoint(asio::ip::udp::v6(), p), e);
    if (!e) return p;
  }
  return 0;
}

}  // namespace tavro::red::prueba
