#pragma once
// Un cambio de `red politica` sobre una copia de trabajo de la política: lo
// que hace cada una de sus trece formas, sin frase ni firma.

#include <cstdint>
#include <string>

#include "identidad/estado.hpp"
#include "identidad/politica.hpp"
#include "proto/cambio_politica.hpp"
#include "tavro/resultado.hpp"

namespace tavro::ordenes {

// La copia de la política de la red, o, sin política, una vacía con el
// catálogo por omisión y la versión 0.
identidad::PoliticaRed politica_de_trabajo(const identidad::EstadoRed& estado);

// Aplica el cambio a `politica` y devuelve su descripción para la auditoría.
// Una negativa deja `politica` a medias: quien llama la tira.
Resultado<std::string> aplicar_cambio(identidad::PoliticaRed& politica, const proto::CambioPolitica& cambio,
                                      const identidad::EstadoRed& estado, std::uint64_t t);

}  // namespace tavro::ordenes
