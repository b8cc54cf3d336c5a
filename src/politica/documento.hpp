#pragma once
// La política validada de vuelta a su mensaje `Politica`: la orden que cambia
// la política lo firma de nuevo, y la respuesta de estado del servicio lo
// lleva así.

#include "identidad/bytes.hpp"
#include "identidad/politica.hpp"
#include "proto/documentos.hpp"

namespace tavro::politica {

// Nunca falla. Sin ningún ajuste puesto, el mensaje va sin `ajustes`: la
// misma política firmada dos veces da los mismos bytes, y una red que no fija
// nada no manda nada.
proto::Politica a_documento(const identidad::PoliticaRed& politica, const identidad::Bytes32& id_red);

}  // namespace tavro::politica
