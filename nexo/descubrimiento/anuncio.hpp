#pragma once
// Los mensajes del descubrimiento en la red local, tal como van en el cable.
//
// Tres tipos: el anuncio (un equipo dice sus direcciones directas), la
// pregunta (alguien busca un id) y la respuesta (el anuncio que contesta a
// una pregunta y repite su número de un solo uso). El anuncio y la respuesta
// van firmados con la llave del equipo; la pregunta no lleva nada que creer.
//
//   "TVL1" | tipo (1)
//   anuncio y respuesta: id (32) | marca en ms (8) | azar (16) | eco (16) |
//                        n.º de direcciones (1) | n × (familia 4|6 (1), IP (4|16), puerto (2)) | firma (64)
//   pregunta:            id buscado (32) | azar (16)
//
// Todo en orden de red. La firma cubre todo lo anterior, precedido de un
// prefijo propio para que no valga como firma de otra cosa.

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include <asio/ip/udp.hpp>

#include "nexo/id.hpp"
#include "tavro/resultado.hpp"

namespace nexo {
// La misma que la de nexo/socket.hpp; aquí sin el resto del socket, para que
// el lector se compile solo (su objetivo de fuzzing no tiene corrutinas).
using Direccion = asio::ip::udp::endpoint;
}  // namespace nexo

namespace nexo::descubrimiento {

enum class Tipo : std::uint8_t { anuncio = 1, pregunta = 2, respuesta = 3 };

using Azar = std::array<std::uint8_t, 16>;
using Firma = std::array<std::uint8_t, 64>;

// Un anuncio no trae más direcciones que estas: una interfaz tiene pocas.
inline constexpr std::size_t MAX_DIRECCIONES = 16;
// El mensaje más largo posible (anuncio con 16 direcciones IPv6) cabe aquí.
inline constexpr std::size_t LARGO_MAXIMO = 4 + 1 + 32 + 8 + 16 + 16 + 1 + MAX_DIRECCIONES * 19 + 64;

struct Anuncio {
  Tipo tipo = Tipo::anuncio;  // anuncio o respuesta
  IdEquipo id{};
  std::uint64_t marca_ms = 0;  // hora de pared del emisor, siempre creciente
  Azar azar{};
  Azar eco{};  // en la respuesta, el azar de la pregunta; ceros en el anuncio
  std::vector<Direccion> direcciones;
  Firma firma{};
};

struct Pregunta {
  IdEquipo buscado{};
  Azar azar{};
};

// Un mensaje leído: su tipo decide cuál de los dos vale. `firmado` son los
// bytes que cubre la firma (sin el prefijo), dentro del datagrama leído.
struct Mensaje {
  Tipo tipo = Tipo::anuncio;
  Anuncio anuncio;
  Pregunta pregunta;
  std::span<const std::uint8_t> firmado;
};

// Lee un datagrama. Comprueba cada largo antes de leerlo o reservar nada y
// rechaza lo que sobre al final; no comprueba la firma.
tavro::Resultado<Mensaje> leer(std::span<const std::uint8_t> datos);

// Los bytes de un anuncio sin la firma (lo que se firma), y el mensaje entero.
tavro::Resultado<std::vector<std::uint8_t>> cuerpo_de(const Anuncio& a);
std::vector<std::uint8_t> con_firma(std::vector<std::uint8_t> cuerpo, const Firma& firma);
std::vector<std::uint8_t> escribir(const Pregunta& p);

// Lo que de verdad se firma: un prefijo propio y el cuerpo.
std::vector<std::uint8_t> a_firmar(std::span<const std::uint8_t> cuerpo);

}  // namespace nexo::descubrimiento
