/*
 * Turns keys and ids into network ids, addresses, fingerprints and hashes. Pieces are fed to a
 * hasher in order and then read out at the length of the output; derivar is the shortcut for a
 * single piece. The order of the pieces is part of each result, so changing it changes the derived
 * values.
 */
#include "identidad/derivaciones.hpp"

#include <algorithm>
#include <string>

#include "tavro/textos_fijos.hpp"

namespace tavro::identidad {

// The BLAKE3 call needs a null-terminated string, which a string_view does not promise, hence the
// copy.
Derivacion::Derivacion(std::string_view contexto) {
  const std::string c(contexto);
  blake3_hasher_init_derive_key(&h_, c.c_str());
}

// No boundary is recorded between pieces: feeding {1,2} then {3} equals feeding {1} then {2,3}.
Derivacion& Derivacion::agregar(std::span<const std::uint8_t> material) {
  blake3_hasher_update(&h_, material.data(), material.size());
  return *this;
}

Derivacion& Derivacion::agregar_byte(std::uint8_t b) {
  blake3_hasher_update(&h_, &b, 1);
  return *this;
}

// Finalizing leaves the hasher unchanged, so more material can still be added. A shorter output is
// a prefix of a longer one.
void Derivacion::terminar(std::span<std::uint8_t> salida) const {
  blake3_hasher_finalize(&h_, salida.data(), salida.size());
}

Bytes32 Derivacion::terminar() const {
  Bytes32 r;
  terminar(r);
  return r;
}

void derivar(std::string_view contexto, std::span<const std::uint8_t> material,
             std::span<std::uint8_t> salida) {
  Derivacion(contexto).agregar(material).terminar(salida);
}

Bytes32 derivar(std::string_view contexto, std::span<const std::uint8_t> material) {
  return Derivacion(contexto).agregar(material).terminar();
}

Bytes32 id_de_red(std::span<const std::uint8_t> raiz) {
  return derivar(textos::CONTEXTO_ID_RED, raiz);
}

// An id starting 01 02 03 04 05 gives fd01:0203:0405::/48.
std::array<std::uint8_t, 6> prefijo_de_red(const Bytes32& id_red) {
  return {0xfd, id_red[0], id_red[1], id_red[2], id_red[3], id_red[4]};
}

Ipv6 direccion_de_prefijo(const Bytes32& id_red) {
  Ipv6 r{};
  const auto prefijo = prefijo_de_red(id_red);
  std::copy(prefijo.begin(), prefijo.end(), r.begin());
  return r;
}

Ipv6 servidor_de_nombres(const Bytes32& id_red) {
  Ipv6 r = direccion_de_prefijo(id_red);
  // Bytes 6 to 14 stay zero from the prefix address, which is what makes it end in ::53.
  r[15] = 0x53;
  return r;
}

Ipv6 ipv6_de_equipo(const Bytes32& id_red, std::span<const std::uint8_t> equipo) {
  // Ten derived bytes after the six of the prefix fill the 16 exactly.
  std::array<std::uint8_t, 10> cola;
  Derivacion(textos::CONTEXTO_IPV6_EQUIPO).agregar(id_red).agregar(equipo).terminar(cola);
  Ipv6 r = direccion_de_prefijo(id_red);
  std::copy(cola.begin(), cola.end(), r.begin() + 6);
  return r;
}

Bytes32 hash_de_codificacion(std::span<const std::uint8_t> firmado_codificado) {
  return derivar(textos::CONTEXTO_DECLARACION, firmado_codificado);
}

std::array<std::uint8_t, 4> bytes_de_huella(std::span<const std::uint8_t> equipo) {
  std::array<std::uint8_t, 4> r;
  derivar(textos::CONTEXTO_HUELLA, equipo, r);
  return r;
}

std::array<std::uint8_t, 2> comprobacion_de_respaldo(std::span<const std::uint8_t> semilla) {
  std::array<std::uint8_t, 2> r;
  derivar(textos::CONTEXTO_RESPALDO, semilla, r);
  return r;
}

std::uint16_t valor_de_renovacion(std::span<const std::uint8_t> equipo) {
  std::array<std::uint8_t, 2> r;
  derivar(textos::CONTEXTO_RENOVACION, equipo, r);
  // Bytes 0x34, 0x12 give 0x1234, whatever the machine's byte order.
  return static_cast<std::uint16_t>(r[0] | (r[1] << 8));
}

Bytes32 hash_de_anillo(const Bytes32& id_red, std::uint8_t anillo, std::span<const std::uint8_t> equipo) {
  // The ring number is hashed in, so one device gets a separate position in each ring.
  return Derivacion(textos::CONTEXTO_ANILLO).agregar(id_red).agregar_byte(anillo).agregar(equipo).terminar();
}

Derivacion derivacion_de_nodo_merkle() { return Derivacion(textos::CONTEXTO_NODO_MERKLE); }

}  // namespace tavro::identidad
