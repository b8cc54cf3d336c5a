#pragma once
// Derivaciones de identidad: todas son BLAKE3 en modo de derivación de clave,
// cada una bajo su propio texto de contexto (base/include/tavro/textos_fijos.hpp),
// para que dos propósitos nunca den el mismo valor con la misma entrada.

#include <blake3.h>

#include <cstdint>
#include <span>
#include <string_view>

#include "identidad/bytes.hpp"

namespace tavro::identidad {

// Un hasher de derivación que se alimenta por partes (los nodos de merkle y
// el anillo de control juntan varias piezas).
class Derivacion {
 public:
  explicit Derivacion(std::string_view contexto);
  Derivacion& agregar(std::span<const std::uint8_t> material);
  Derivacion& agregar_byte(std::uint8_t b);
  void terminar(std::span<std::uint8_t> salida) const;
  Bytes32 terminar() const;

 private:
  blake3_hasher h_;
};

void derivar(std::string_view contexto, std::span<const std::uint8_t> material,
             std::span<std::uint8_t> salida);
Bytes32 derivar(std::string_view contexto, std::span<const std::uint8_t> material);

// El id de red sale de la llave raíz.
Bytes32 id_de_red(std::span<const std::uint8_t> raiz);
// El /48 de la red: 0xfd y los 5 primeros bytes del id de red.
std::array<std::uint8_t, 6> prefijo_de_red(const Bytes32& id_red);
// El /48 como dirección de 16 bytes: el prefijo y ceros.
Ipv6 direccion_de_prefijo(const Bytes32& id_red);
// El servidor de nombres de la red: su /48 con ::53 como parte de interfaz.
// Es la única cuenta: la usan el proceso de red, que contesta en ella, y el
// monitor, que manda allí los nombres de la red.
Ipv6 servidor_de_nombres(const Bytes32& id_red);
// La dirección de un equipo: el prefijo y 10 bytes derivados del id de red y
// del id del equipo. Cualquier id de 32 bytes da una dirección.
Ipv6 ipv6_de_equipo(const Bytes32& id_red, std::span<const std::uint8_t> equipo);
// El hash de una declaración, sobre la codificación canónica de su `Firmado`.
Bytes32 hash_de_codificacion(std::span<const std::uint8_t> firmado_codificado);
// Los 4 bytes de la huella de un equipo (cada uno es una palabra).
std::array<std::uint8_t, 4> bytes_de_huella(std::span<const std::uint8_t> equipo);
// Los 2 bytes de comprobación del respaldo de la semilla raíz.
std::array<std::uint8_t, 2> comprobacion_de_respaldo(std::span<const std::uint8_t> semilla);
// El punto de renovación de un equipo: 16 bits en little-endian.
std::uint16_t valor_de_renovacion(std::span<const std::uint8_t> equipo);
// La posición de un equipo en el anillo `anillo` de vecinos de control.
Bytes32 hash_de_anillo(const Bytes32& id_red, std::uint8_t anillo, std::span<const std::uint8_t> equipo);
// Un hasher listo para el hash de un nodo de merkle.
Derivacion derivacion_de_nodo_merkle();

}  // namespace tavro::identidad
