#pragma once
// Ajustes de un endpoint de nexo.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "nexo/descubrimiento.hpp"
#include "nexo/socket.hpp"
#include "tavro/secreto.hpp"

namespace nexo {

// Relays: los del transporte por omisión, ninguno, o una lista propia.
struct ModoRelay {
  enum class Tipo : std::uint8_t { predeterminado, ninguno, propios };
  Tipo tipo = Tipo::predeterminado;
  std::vector<std::string> urls;  // solo en `propios`, sin repetidos

  static ModoRelay predeterminado() { return {}; }
  static ModoRelay ninguno() { return {Tipo::ninguno, {}}; }
  // Una URL repetida cuenta una vez; el orden de la primera aparición se queda.
  static ModoRelay propios(std::vector<std::string> urls);
  friend bool operator==(const ModoRelay&, const ModoRelay&) = default;
};

struct Ajustes {
  tavro::Secreto semilla;   // 32 bytes: la llave Ed25519 del equipo
  std::string alpn;         // el único protocolo que se ofrece y se acepta
  std::uint16_t puerto = 0; // 0: el sistema elige
  ModoRelay relay;
  bool descubrimiento = false;
  // Cómo se descubre en la red local cuando `descubrimiento` está encendido.
  AjustesDescubrimiento ajustes_descubrimiento;

  // Parámetros del transporte.
  std::chrono::milliseconds inactividad{30000};  // cierre por inactividad
  std::chrono::milliseconds latido{5000};        // keep-alive; 0 lo apaga
  std::chrono::milliseconds plazo_handshake{10000};
  std::uint64_t streams_remotos_bidi = 128;      // streams simultáneos que el otro puede abrir
  std::uint64_t streams_remotos_uni = 128;

  // Defensa ante una lluvia de intentos falsos. Un handshake en curso (en la
  // cola de intentos o ya aceptado) cuesta unos 80 KB de estado TLS y QUIC.
  // 256 a la vez son unos 20 MB: de sobra para los equipos de un dueño.
  std::size_t handshakes_max = 256;
  // Varios equipos tras un mismo NAT comparten dirección; 32 les basta.
  std::size_t handshakes_max_por_direccion = 32;
  // Con tantos en curso (o con la dirección en su tope), un intento sin
  // dirección validada recibe un Retry sin estado y no cuesta nada. En
  // reposo hay muchos menos, y un primer contacto normal no paga el viaje
  // de más. 0: Retry siempre.
  std::size_t umbral_retry = 16;
  // Un handshake desde una dirección sin validar puede venir de una dirección
  // falsa: tres PTO iniciales de QUIC (1 s cada uno) dejan pasar el Initial y
  // dos reenvíos, y no más.
  std::chrono::milliseconds plazo_handshake_sin_validar{3000};
  // Cuánto vale un token de Retry: el cliente lo devuelve al siguiente viaje
  // de ida y vuelta; 10 s cubren el peor enlace sin dejar un token viejo útil.
  std::chrono::milliseconds vida_token_retry{10000};
  // Respuestas de negociación de versión por segundo (y de golpe): cada una
  // va a una dirección que nadie validó, así que pocas.
  std::uint32_t negociaciones_version_por_segundo = 16;

  // Los avisos del transporte; sin destino, a la salida de errores.
  Avisos avisos;

  // Solo para pruebas: ofrecer únicamente X25519, como un par sin el grupo híbrido.
  bool solo_x25519 = false;
  // Solo para pruebas: otros sockets en lugar de los de Asio.
  AbrirSocket abrir_socket;
};

}  // namespace nexo
