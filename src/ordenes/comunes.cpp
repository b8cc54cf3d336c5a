/*
 * Small helpers for the order bodies: they check the count of positional words, join texts and
 * build the error for an order without a body.
 */
#include "ordenes/comunes.hpp"

#include <fmt/format.h>


namespace tavro::ordenes {

Hecho sin_posicionales(const proto::Argumentos& a) {
  if (!a.posicionales.empty()) return Error::mensaje("sobran argumentos", Categoria::entrada_invalida);
  return {};
}

Resultado<std::string> una_posicional(const proto::Argumentos& a, std::string_view que_falta) {
  if (a.posicionales.empty()) return Error::mensaje(fmt::format("falta {}", que_falta), Categoria::entrada_invalida);
  if (a.posicionales.size() > 1) return Error::mensaje("sobran argumentos", Categoria::entrada_invalida);
  // Both the empty and the overfull case have returned by now, so there is exactly one word to
  // take.
  return a.posicionales.front();
}

std::string unir(const std::vector<std::string>& partes, std::string_view separador) {
  std::string r;
  for (const auto& p : partes) {
    // Nothing goes before the first part: "a" and "b" with ", " give "a, b", and an empty list
    // gives an empty text.
    if (!r.empty()) r += separador;
    r += p;
  }
  return r;
}

Error no_disponible(proto::Comando comando) {
  return Error::mensaje(fmt::format("la orden «{}» aún no está disponible en esta versión de tavro", comando.palabras()),
                        Categoria::otra);
}

}  // namespace tavro::ordenes
