#pragma once
// Una declaración firmada (`Firmado`): su firma, su verificación, su hash y su
// lugar en el orden de aplicación de un lote.

#include <cstdint>
#include <span>

#include "identidad/bytes.hpp"
#include "proto/documentos.hpp"
#include "tavro/resultado.hpp"

namespace tavro::identidad {

// Los tipos de declaración y sus números de cable.
enum class TipoDeclaracion : std::uint32_t {
  documento = 1,
  miembro = 2,
  admin = 3,
  politica = 4,
  revocacion = 5,
  rotacion = 6,
  latido = 7,
  recurso = 8,
};

constexpr std::uint32_t numero(TipoDeclaracion t) { return static_cast<std::uint32_t>(t); }

// Firma el cuerpo con la semilla Ed25519; no falla.
proto::Firmado firmar_declaracion(TipoDeclaracion tipo, proto::Bytes cuerpo,
                                  std::span<const std::uint8_t, 32> semilla);
proto::Firmado firmar_declaracion(std::uint32_t tipo, proto::Bytes cuerpo,
                                  std::span<const std::uint8_t, 32> semilla);

// Firmante válido y firma estricta sobre los bytes firmados.
Hecho verificar_declaracion(const proto::Firmado& firmado);

// El hash de la codificación canónica del `Firmado` entero, firma incluida.
Bytes32 hash_de_declaracion(const proto::Firmado& firmado);

// La clave de orden de aplicación dentro de un lote (0 a 5).
int orden_de_aplicacion(const proto::Firmado& firmado, const Bytes32& raiz);

// Compara dos búferes byte a byte; el más largo es mayor si uno es prefijo del otro.
int comparar_bytes(std::span<const std::uint8_t> a, std::span<const std::uint8_t> b);

}  // namespace tavro::identidad
