#pragma once
// El mapeo del puerto IPv4 del endpoint en la pasarela: lo pide por PCP, por
// NAT-PMP si la pasarela solo habla ese, y por UPnP IGD si ninguno contesta;
// lo renueva a la mitad de su vida y lo borra al cerrar. La dirección
// mapeada es un candidato más del endpoint.

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include <asio/ip/udp.hpp>

#include "kit/temporizador.hpp"
#include "mapeo/mensajes.hpp"
#include "nexo/descubrimiento.hpp"
#include "nexo/socket.hpp"

namespace nexo::mapeo {

enum class Protocolo : std::uint8_t { ninguno, pcp, pmp, upnp };

class Mapeador : public std::enable_shared_from_this<Mapeador> {
 public:
  struct Datos {
    std::uint16_t puerto = 0;  // el IPv4 del endpoint
    AjustesDescubrimiento ajustes;
    Avisos avisos;
  };
  static std::shared_ptr<Mapeador> iniciar(const kit::Ejecutor& ejecutor, Datos datos);
  Mapeador(const kit::Ejecutor& ejecutor, Datos datos);

  // La dirección externa mapeada mientras el mapeo vive.
  std::optional<Direccion> mapeada() const;
  // Pone lo del mapeo en las estadísticas del descubrimiento.
  void contar(EstadisticasDescubrimiento& e) const;
  void cerrar();

 private:
  kit::Tarea<void> ciclo();
  kit::Tarea<tavro::Resultado<Concedido>> ronda();
  kit::Tarea<tavro::Resultado<Concedido>> por_pcp(const asio::ip::address_v4& pasarela, bool& solo_pmp);
  kit::Tarea<tavro::Resultado<Concedido>> por_pmp(const asio::ip::address_v4& pasarela);
  kit::Tarea<tavro::Resultado<Concedido>> por_upnp();
  // Envía `peticion` a la pasarela y espera, repitiendo, la primera
  // respuesta que `vale` acepte.
  template <class Lector>
  kit::Tarea<tavro::Resultado<std::vector<std::uint8_t>>> intercambiar(std::span<const std::uint8_t> peticion,
                                                                       Lector vale);
  void borrar();

  kit::Ejecutor ejecutor_;
  Datos datos_;
  std::optional<asio::ip::udp::socket> socket_;
  std::optional<asio::ip::address_v4> pasarela_;
  kit::Temporizador temporizador_;
  Protocolo protocolo_ = Protocolo::ninguno;
  std::optional<Concedido> vivo_;
  kit::Instante vence_{};
  NoncePcp nonce_{};
  std::uint64_t mapeos_ = 0, renovaciones_ = 0, fallos_ = 0;
  std::string ultimo_aviso_;
  bool cerrado_ = false;
};

}  // namespace nexo::mapeo
