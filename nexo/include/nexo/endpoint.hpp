#pragma once
// El endpoint QUIC de un equipo: su identidad es la llave del equipo, acepta
// conexiones en un único ALPN y llama a otros equipos por su id.

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "kit/asio.hpp"
#include "kit/cancelable.hpp"
#include "nexo/ajustes.hpp"
#include "nexo/conexion.hpp"
#include "nexo/descubrimiento.hpp"
#include "nexo/id.hpp"
#include "nexo/socket.hpp"
#include "tavro/resultado.hpp"

namespace nexo {

namespace detalle {
class Nucleo;
struct IntentoEntrante;
struct AsaEndpoint;
}  // namespace detalle

// Un intento de conexión entrante todavía sin handshake. Soltarlo sin
// aceptarlo lo rechaza.
class Entrante {
 public:
  Entrante(std::shared_ptr<detalle::Nucleo> nucleo, std::shared_ptr<detalle::IntentoEntrante> intento);
  Entrante(Entrante&&) noexcept;
  Entrante& operator=(Entrante&&) noexcept;
  ~Entrante();

  Direccion remoto() const;
  // Rechaza en el transporte: no hay handshake ni código de aplicación.
  void rechazar();
  // Acepta; el handshake sigue y se espera con `Conexion::handshake`.
  tavro::Resultado<Conexion> aceptar();

 private:
  std::shared_ptr<detalle::Nucleo> nucleo_;
  std::shared_ptr<detalle::IntentoEntrante> intento_;
};

// Lo que el endpoint cuenta de sus sockets.
struct EstadisticasEndpoint {
  std::uint64_t fallos_recepcion = 0;  // recepciones que fallaron (avisadas una a una)
  std::uint64_t reaperturas = 0;       // sockets reabiertos tras un fallo
  // La defensa de los handshakes entrantes.
  std::uint64_t handshakes_en_curso = 0;      // ahora mismo: en la cola o aceptados sin terminar
  std::uint64_t handshakes_descartados = 0;   // los sin validar más viejos, tirados para hacer sitio
  std::uint64_t intentos_sin_sitio = 0;       // rechazados porque todo lo en curso estaba validado
  std::uint64_t retries_enviados = 0;
  std::uint64_t tokens_rechazados = 0;        // falsos, caducados, de otra dirección o repetidos
  std::uint64_t negociaciones_version = 0;    // respuestas a versiones desconocidas
};

class Endpoint {
 public:
  // Asocia los sockets (IPv4 e IPv6). No llama ni acepta nada.
  static tavro::Resultado<Endpoint> abrir(const kit::Ejecutor& ejecutor, Ajustes ajustes);

  const IdEquipo& id() const;
  // Los puertos asociados de verdad (IPv4 primero).
  std::vector<std::uint16_t> puertos() const;
  const ModoRelay& relay() const;
  bool descubrimiento() const;
  // Todavía no hay relays en este transporte: siempre false.
  bool tiene_relay() const { return false; }

  // El siguiente intento entrante; nada cuando el endpoint se cerró o cuando
  // se abandona la espera (en los dos casos, quien acepta ha terminado).
  kit::Tarea<std::optional<Entrante>> aceptar();

  // Llama a `id` por las pistas y las direcciones que el endpoint ya conoce.
  // Termina con el handshake hecho y el id del otro comprobado.
  kit::Tarea<tavro::Resultado<Conexion>> conectar(const IdEquipo& id, std::vector<Direccion> pistas);

  // Direcciones aprendidas de conexiones anteriores con `id`.
  std::vector<Direccion> direcciones_conocidas(const IdEquipo& id) const;
  // Con el descubrimiento encendido: las direcciones directas por las que
  // este equipo se deja llamar (las de sus interfaces y las abiertas en la
  // pasarela) y lo que cuenta de la red local. Apagado, nada.
  std::vector<Direccion> candidatos() const;
  EstadisticasDescubrimiento estadisticas_descubrimiento() const;

  EstadisticasEndpoint estadisticas() const;
  // Si el endpoint se cerró solo porque un socket dejó de recibir y no se pudo
  // reabrir, el error; nada mientras está abierto o si lo cerró su dueño.
  std::optional<tavro::Error> fallo() const;

  // Cierra todas las conexiones y los sockets; las esperas pendientes terminan.
  void cerrar();
  // Espera a que el cierre haya salido.
  kit::Tarea<kit::Cancelable<void>> cerrado();

 private:
  // Cuando se va la última copia, el endpoint se cierra.
  explicit Endpoint(std::shared_ptr<detalle::AsaEndpoint> asa) : asa_(std::move(asa)) {}
  detalle::Nucleo& n() const;
  std::shared_ptr<detalle::AsaEndpoint> asa_;
};

}  // namespace nexo
