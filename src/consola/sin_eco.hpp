#pragma once
// Pregunta en la consola y lee una línea sin eco (para frases de llaves).

#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>

#include "tavro/resultado.hpp"
#include "tavro/secreto.hpp"

namespace tavro::consola {

// Escribe `texto` en la consola, lee una línea con el eco apagado, le quita
// el final de línea y devuelve la consola a su modo. El fin de la entrada es
// un error. Un Ctrl-C durante la lectura conserva su efecto, tras devolver
// la consola a su modo.
Resultado<Secreto> preguntar_sin_eco(std::string_view texto);

// Junta los bytes de `siguiente` hasta el salto de línea (sin él ni el "\r"
// previo) en un búfer que se borra solo. `siguiente` da nada al final de la
// entrada, que es un error.
Resultado<Secreto> leer_linea_secreta(const std::function<Resultado<std::optional<std::uint8_t>>()>& siguiente);

}  // namespace tavro::consola
