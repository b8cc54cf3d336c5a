/*
 * Signs, verifies and hashes declarations, and ranks them for batch application. Signing and
 * verifying both pass the type number along with the body, so the two sides must agree on that
 * pair. The signer's public key is derived from the seed and never supplied separately.
 */
#include "identidad/declaracion.hpp"

#include <algorithm>

#include "identidad/derivaciones.hpp"
#include "identidad/firma.hpp"

namespace tavro::identidad {

proto::Firmado firmar_declaracion(std::uint32_t tipo, proto::Bytes cuerpo,
                                  std::span<const std::uint8_t, 32> semilla) {
  proto::Firmado f;
  f.tipo = tipo;
  const auto publica = publica_de_semilla(semilla);
  // Sign before the body is moved out on the next line, or the signature would cover an emptied
  // buffer.
  const auto firma = firmar_bytes(tipo, cuerpo, semilla);
  f.cuerpo = std::move(cuerpo);
  f.firmante.assign(publica.begin(), publica.end());
  f.firma.assign(firma.begin(), firma.end());
  return f;
}

proto::Firmado firmar_declaracion(TipoDeclaracion tipo, proto::Bytes cuerpo,
                                  std::span<const std::uint8_t, 32> semilla) {
  return firmar_declaracion(numero(tipo), std::move(cuerpo), semilla);
}

Hecho verificar_declaracion(const proto::Firmado& f) {
  return verificar_bytes(f.tipo, f.cuerpo, f.firmante, f.firma);
}

Bytes32 hash_de_declaracion(const proto::Firmado& f) { return hash_de_codificacion(f.a_bytes()); }

int orden_de_aplicacion(const proto::Firmado& f, const Bytes32& raiz) {
  switch (f.tipo) {
    case numero(TipoDeclaracion::documento):
    case numero(TipoDeclaracion::politica): return 0;
    case numero(TipoDeclaracion::admin): return 1;
    case numero(TipoDeclaracion::miembro):
    case numero(TipoDeclaracion::recurso): return 2;
    case numero(TipoDeclaracion::revocacion):
      // Revocations by the root rank 3, ahead of those by other signers at 4. The four-iterator
      // form makes a signer of another length simply unequal.
      return std::equal(f.firmante.begin(), f.firmante.end(), raiz.begin(), raiz.end()) ? 3 : 4;
    // Rotations, heartbeats and unknown numbers share the last rank.
    default: return 5;
  }
}

int comparar_bytes(std::span<const std::uint8_t> a, std::span<const std::uint8_t> b) {
  const auto r = std::lexicographical_compare_three_way(a.begin(), a.end(), b.begin(), b.end());
  return r < 0 ? -1 : (r > 0 ? 1 : 0);
}

}  // namespace tavro::identidad
