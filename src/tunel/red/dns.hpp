#pragma once
// El códec DNS del servidor de nombres del proceso de red: el formato de
// siempre (RFC 1035) con EDNS (RFC 6891). El decodificador recibe bytes de
// cualquiera, así que todo lo que lee lo comprueba contra el largo y acota
// los saltos de compresión; nunca reserva más de lo que el mensaje trae.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "tavro/resultado.hpp"

namespace tavro::red::dns {

inline constexpr std::uint16_t TIPO_A = 1;
inline constexpr std::uint16_t TIPO_AAAA = 28;
inline constexpr std::uint16_t TIPO_OPT = 41;
inline constexpr std::uint16_t TIPO_ANY = 255;
inline constexpr std::uint16_t CLASE_IN = 1;

// Códigos de respuesta; BADVERS (16) va repartido entre la cabecera y el OPT.
inline constexpr std::uint16_t NOERROR = 0;
inline constexpr std::uint16_t FORMERR = 1;
inline constexpr std::uint16_t NXDOMAIN = 3;
inline constexpr std::uint16_t NOTIMP = 4;
inline constexpr std::uint16_t REFUSED = 5;
inline constexpr std::uint16_t BADVERS = 16;

// Banderas de la cabecera.
inline constexpr std::uint16_t QR = 0x8000;
inline constexpr std::uint16_t AA = 0x0400;
inline constexpr std::uint16_t TC = 0x0200;
inline constexpr std::uint16_t RD = 0x0100;
inline constexpr std::uint16_t RA = 0x0080;

// Un nombre como lista de etiquetas, con sus bytes tal como llegaron (la
// caja se conserva: la respuesta repite el nombre como se preguntó).
struct Nombre {
  std::vector<std::string> etiquetas;
  bool operator==(const Nombre&) const = default;
};

// Igualdad de etiquetas sin mirar la caja de las letras ASCII.
bool iguales(const Nombre& a, const Nombre& b);
// ¿Es `nombre` el propio `dominio` o un nombre bajo él?
bool dentro_de(const Nombre& nombre, const Nombre& dominio);
// El texto con puntos ("pc.casa.internal"); la raíz es ".".
std::string texto(const Nombre& nombre);
// El nombre de un texto con puntos, si es un nombre DNS válido: etiquetas de
// 1 a 63 bytes de letras ASCII, cifras y guiones (sin guion en los extremos)
// y a lo sumo 255 bytes en el cable.
std::optional<Nombre> nombre_de_texto(std::string_view texto);

struct Pregunta {
  Nombre nombre;
  std::uint16_t tipo = 0;
  std::uint16_t clase = 0;
  bool operator==(const Pregunta&) const = default;
};

struct Registro {
  Nombre nombre;
  std::uint16_t tipo = 0;
  std::uint16_t clase = 0;
  std::uint32_t ttl = 0;
  std::vector<std::uint8_t> datos;
  bool operator==(const Registro&) const = default;
};

// El pseudo-registro OPT de EDNS.
struct Edns {
  std::uint16_t tamano_udp = 0;
  std::uint8_t rcode_alto = 0;  // los 8 bits altos del código de respuesta
  std::uint8_t version = 0;
  std::uint16_t banderas = 0;
  std::vector<std::uint8_t> opciones;  // los datos del OPT, sin interpretar
  bool operator==(const Edns&) const = default;
};

struct Mensaje {
  std::uint16_t id = 0;
  std::uint16_t banderas = 0;  // QR, opcode, AA, TC, RD, RA, Z y los 4 bits bajos del código
  std::vector<Pregunta> preguntas;
  std::vector<Registro> respuestas;
  std::vector<Registro> autoridad;
  std::vector<Registro> adicionales;  // sin el OPT, que va en `edns`
  std::optional<Edns> edns;

  bool es_respuesta() const { return (banderas & QR) != 0; }
  std::uint8_t opcode() const { return static_cast<std::uint8_t>((banderas >> 11) & 0x0f); }
  // El código de respuesta entero (12 bits con el de EDNS).
  std::uint16_t rcode() const;
  // Pone el código: los 4 bits bajos en la cabecera y el resto en el OPT,
  // que tiene que existir si el código pasa de 15.
  void poner_rcode(std::uint16_t codigo);
  bool operator==(const Mensaje&) const = default;
};

// Todo `datos` es un mensaje (lo que sobre tras el último registro se
// ignora). Falla con el motivo si algo no cabe o no tiene sentido.
Resultado<Mensaje> decodificar(std::span<const std::uint8_t> datos);

// Los nombres van enteros, sin punteros de compresión. Falla si un nombre
// tiene una etiqueta vacía o demasiado larga, o pasa de 255 bytes.
Resultado<std::vector<std::uint8_t>> codificar(const Mensaje& mensaje);

}  // namespace tavro::red::dns
