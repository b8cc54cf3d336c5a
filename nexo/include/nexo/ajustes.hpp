#pragma once
// Ajustes de un endpoint de nexo.

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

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

  // Parámetros del transporte.
  std::chrono::milliseconds inactividad{30000};  // cierre por inactividad
  std::chrono::milliseconds latido{5000};        // keep-alive; 0 lo apaga
  std::chrono::milliseconds plazo_handshake{10000};
  std::uint64_t streams_remotos_bidi = 128;      // streams simultáneos que el otro puede abrir
  std::uint64_t streams_remotos_uni = 128;

  // Los avisos del transporte; sin destino, a la salida de errores.
  Avisos avisos;

  // Solo para pruebas: ofrecer únicamente X25519, como un par sin el grupo híbrido.
  bool solo_x25519 = false;
  // Solo para pruebas: otros sockets en lugar de los de Asio.
  AbrirSocket abrir_socket;
};

}  // namespace nexo
