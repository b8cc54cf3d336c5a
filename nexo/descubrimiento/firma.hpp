#pragma once
// Firmas Ed25519 de los anuncios con la llave del equipo: el id es la llave
// pública, así que un anuncio firmado solo puede venir de quien tiene el id.

#include <span>

#include "descubrimiento/anuncio.hpp"
#include "nexo/id.hpp"
#include "tavro/resultado.hpp"

namespace nexo::descubrimiento {

tavro::Resultado<Firma> firmar(std::span<const std::uint8_t> semilla, std::span<const std::uint8_t> datos);
bool firma_valida(const IdEquipo& id, std::span<const std::uint8_t> datos, const Firma& firma);

// Firma el anuncio con la semilla y devuelve el datagrama entero.
tavro::Resultado<std::vector<std::uint8_t>> anuncio_firmado(const Anuncio& a, std::span<const std::uint8_t> semilla);
// ¿La firma de un mensaje leído es del id que dice?
bool anuncio_autentico(const Mensaje& m);

}  // namespace nexo::descubrimiento
