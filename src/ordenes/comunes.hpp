#pragma once
// Lo que comparten los cuerpos de las órdenes: las palabras posicionales, las
// listas en texto y las órdenes cuyo cuerpo todavía no existe.

#include <string>
#include <string_view>
#include <vector>

#include "proto/argumentos.hpp"
#include "tavro/resultado.hpp"

namespace tavro::ordenes {

// Una orden sin palabras posicionales: "sobran argumentos" si hay alguna.
Hecho sin_posicionales(const proto::Argumentos& a);
// Exactamente una: "falta {}" sin ninguna, "sobran argumentos" con más.
Resultado<std::string> una_posicional(const proto::Argumentos& a, std::string_view que_falta);

// Las partes una tras otra con `separador` entre cada dos.
std::string unir(const std::vector<std::string>& partes, std::string_view separador);

// Una orden que esta versión del programa aún no trae: falla sin hacer nada.
Error no_disponible(proto::Comando comando);

}  // namespace tavro::ordenes
