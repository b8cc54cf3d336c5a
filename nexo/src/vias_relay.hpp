#pragma once
// Las direcciones con que ngtcp2 ve los caminos por relay. Un camino QUIC es
// un par de direcciones de socket, así que a cada par (relay, id del otro)
// se le da una dirección propia que ninguna red entrega: 0.x.y.z en IPv4
// (la red «este equipo», que nunca es destino) y 100::/64 en IPv6 (la red de
// descarte). Lo que ngtcp2 manda a una de ellas sale por ese relay.

#include <cstdint>
#include <map>
#include <optional>
#include <utility>

#include "nexo/id.hpp"
#include "nexo/socket.hpp"

namespace nexo::detalle {

struct Via {
  std::size_t relay = 0;
  IdEquipo id{};
};

class ViasRelay {
 public:
  explicit ViasRelay(bool ipv6 = false) : ipv6_(ipv6) {}
  void familia(bool ipv6) { ipv6_ = ipv6; }

  // La dirección de (relay, id); la crea si no existía.
  Direccion direccion(std::size_t relay, const IdEquipo& id);
  std::optional<Via> via(const Direccion& d);
  // La dirección local con que un cliente ve el camino por relay: distinta
  // de la del socket, para que ngtcp2 admita migrar luego al camino directo.
  Direccion local() const;
  static bool es_via(const Direccion& d);

 private:
  Direccion con_numero(std::uint32_t n) const;
  void hacer_sitio();

  struct Uso {
    Via via;
    std::uint64_t turno = 0;
  };
  bool ipv6_;
  std::uint32_t siguiente_ = 2;
  std::uint64_t turno_ = 0;
  std::map<Direccion, Uso> por_direccion_;
  std::map<std::pair<std::size_t, IdEquipo>, Direccion> por_via_;
};

// Los sondeos de la perforación de NAT: una marca que ningún paquete QUIC
// lleva (el bit fijo a cero), el tipo y el id de quien sondea.
inline constexpr std::size_t LARGO_SONDEO = 8 + 32;
enum class TipoSondeo : std::uint8_t { sondeo = 1, respuesta = 2 };
std::array<std::uint8_t, LARGO_SONDEO> sondeo(TipoSondeo tipo, const IdEquipo& id);
struct Sondeo {
  TipoSondeo tipo;
  IdEquipo id;
};
std::optional<Sondeo> leer_sondeo(std::span<const std::uint8_t> datos);

}  // namespace nexo::detalle
