#pragma once
// Solo para pruebas: un socket de lindero de verdad al que se le inyectan fallos
// de recepción. Mientras quedan fallos por dar, el socket se presenta listo
// para leer (como uno con datos que no se dejan leer) y `recibir` falla sin
// consumir nada: justo lo que haría girar sin fin a un bucle que solo vuelve
// a esperar.

#include <cstddef>
#include <memory>
#include <utility>

#include "nexo/socket.hpp"

namespace nexo::pruebas {

struct Inyeccion {
  std::size_t fallos = 0;       // los que quedan por dar
  std::size_t despertares = 0;  // veces que el endpoint esperó para leer
  std::size_t abiertos = 0;     // sockets IPv4 abiertos por el endpoint
  std::size_t reasociados = 0;  // reasociaciones de esos mismos objetos
};

inline constexpr const char* TEXTO_FALLO = "fallo de recepción inyectado";

class SocketConFallos final : public SocketDatagramas {
 public:
  SocketConFallos(std::unique_ptr<SocketDatagramas> real, std::shared_ptr<Inyeccion> inyeccion)
      : real_(std::move(real)), inyeccion_(std::move(inyeccion)) {}

  tavro::Resultado<bool> enviar(const Direccion& destino, std::span<const std::uint8_t> datos) override {
    return real_->enviar(destino, datos);
  }
  tavro::Resultado<bool> enviar_lote(const Direccion& destino, std::span<const std::uint8_t> datos,
                                     std::size_t segmento) override {
    return real_->enviar_lote(destino, datos, segmento);
  }
  tavro::Resultado<std::optional<Recibido>> recibir(Direccion& origen, std::span<std::uint8_t> bufer) override {
    if (inyeccion_->fallos > 0) {
      --inyeccion_->fallos;
      return tavro::Error::sistema(TEXTO_FALLO, tavro::Categoria::otra, 5);
    }
    return real_->recibir(origen, bufer);
  }
  kit::Tarea<tavro::Hecho> esperar_lectura() override {
    ++inyeccion_->despertares;
    if (inyeccion_->fallos == 0) co_return co_await real_->esperar_lectura();
    // Listo al momento, pero cediendo el hilo: si el endpoint girase, los
    // plazos de la prueba seguirían venciendo.
    co_await asio::post(co_await asio::this_coro::executor, asio::use_awaitable);
    co_return tavro::Hecho{};
  }
  kit::Tarea<tavro::Hecho> esperar_escritura() override { return real_->esperar_escritura(); }
  Direccion local() const override { return real_->local(); }
  void cerrar() override { real_->cerrar(); }
  tavro::Hecho reenlazar() override {
    ++inyeccion_->reasociados;
    return real_->reenlazar();
  }

 private:
  std::unique_ptr<SocketDatagramas> real_;
  std::shared_ptr<Inyeccion> inyeccion_;
};

// Abre los sockets de lindero de siempre; los IPv4 llevan la inyección.
inline AbrirSocket abrir_con_fallos(std::shared_ptr<Inyeccion> inyeccion) {
  return [inyeccion](const kit::Ejecutor& ejecutor, lindero::udp::FamiliaIp familia, std::uint16_t puerto,
                     const Avisos& avisos) -> tavro::Resultado<std::unique_ptr<SocketDatagramas>> {
    auto real = abrir_socket_lindero(ejecutor, familia, puerto, avisos);
    if (!real || familia == lindero::udp::FamiliaIp::V6) return real;
    ++inyeccion->abiertos;
    return std::unique_ptr<SocketDatagramas>(new SocketConFallos(std::move(*real), inyeccion));
  };
}

}  // namespace nexo::pruebas
