#pragma once
// La sesión de un endpoint con uno de sus servidores de relay: se conecta por
// HTTPS (o HTTP), prueba su llave firmando el reto, y mientras dura lleva los
// paquetes QUIC hacia otros ids y desde ellos, aprende su dirección pública,
// publica sus direcciones y busca las de otros. Si cae, vuelve a conectarse
// con esperas que crecen.

#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include <asio/ssl/context.hpp>

#include "kit/asio.hpp"
#include "kit/espera.hpp"
#include "kit/reloj.hpp"
#include "nexo/id.hpp"
#include "nexo/socket.hpp"
#include "relay_url.hpp"

namespace nexo::relay {
class Flujo;
class SalidaTramas;
struct Trama;
}  // namespace nexo::relay

namespace nexo::detalle {

class Nucleo;

class ClienteRelay : public std::enable_shared_from_this<ClienteRelay> {
 public:
  ClienteRelay(std::weak_ptr<Nucleo> nucleo, std::size_t indice, UrlRelay url);
  ~ClienteRelay();

  void iniciar();
  void parar();

  const UrlRelay& url() const { return url_; }
  // La sesión está hecha: el servidor aceptó la prueba de la llave.
  bool arriba() const { return arriba_; }
  // Lo que el relay vio llegar por UDP desde los sockets del endpoint.
  const std::vector<Direccion>& observadas() const { return observadas_; }
  // La dirección local con que el endpoint llega al relay (la de su red).
  const std::optional<asio::ip::address>& local() const { return local_; }

  // Sin esperar; se suelta si no hay sesión o la cola está llena.
  void enviar_datagrama(const IdEquipo& destino, std::span<const std::uint8_t> paquete);
  void enviar_candidatos(const IdEquipo& destino, std::span<const Direccion> candidatos);
  void publicar(std::span<const Direccion> direcciones);
  // Lo que `id` publicó en este relay; nada si no hay sesión, no contesta a
  // tiempo o no publicó.
  kit::Tarea<std::vector<Direccion>> buscar(const IdEquipo& id, std::chrono::milliseconds plazo);

 private:
  kit::Tarea<void> bucle();
  kit::Tarea<tavro::Hecho> sesion();
  kit::Tarea<tavro::Hecho> conectar();
  tavro::Hecho tratar(relay::Trama t);
  kit::Tarea<void> observar(std::shared_ptr<relay::SalidaTramas> salida);
  bool poner(std::vector<std::uint8_t> trama);

  std::weak_ptr<Nucleo> nucleo_;
  std::size_t indice_;
  UrlRelay url_;
  kit::Ejecutor ejecutor_;
  bool parado_ = false;
  bool arriba_ = false;
  std::unique_ptr<asio::ssl::context> tls_;
  std::unique_ptr<relay::Flujo> flujo_;  // el de la sesión en curso
  std::shared_ptr<relay::SalidaTramas> salida_;
  std::optional<asio::ip::address> ip_relay_;
  std::uint16_t puerto_udp_ = 0;
  std::array<std::uint8_t, 16> ficha_{};
  std::optional<asio::ip::address> local_;
  std::vector<Direccion> observadas_;
  std::vector<std::uint8_t> reto_;
  std::map<IdEquipo, std::vector<Direccion>> encontrados_;
  kit::ListaEsperas esperas_encontrados_;
  kit::Instante ultima_{};
};

}  // namespace nexo::detalle
