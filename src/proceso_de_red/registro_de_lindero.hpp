#pragma once
// Los registros de lindero (sockets UDP y vigilante de la red) van al
// registro del proceso de red, con sus destinos «lindero::…». lindero está por
// debajo del registro y tira todo mientras nadie le enchufe un destino.

#include <optional>

#include "lindero/registro.hpp"

namespace tavro::proceso_de_red {

// El nivel más detallado que el registro instalado deja pasar para algún
// destino de lindero; nada si todos están apagados.
std::optional<lindero::Nivel> nivel_para_lindero();

// Enchufa (o quita, si el registro no quiere ninguno) el destino de lindero.
// Una vez, tras instalar el registro del proceso y antes de crear sockets.
void enchufar_registro_de_lindero();

}  // namespace tavro::proceso_de_red
