/*
 * Turns "X.Y.Z" into three 32-bit numbers and back. Parsing takes one part per turn, up to the
 * next dot.
 */
#include "proto/version_texto.hpp"

#include <array>

#include "proto/numero.hpp"

namespace proto {

ResultadoArgumentos<Version> analizar_version(std::string_view texto) {
  std::array<std::uint32_t, 3> numeros{};
  std::size_t i = 0;
  while (true) {
    const std::size_t punto = texto.find('.');
    const NumeroLeido n = leer_decimal(texto.substr(0, punto), UINT32_MAX);
    if (i == numeros.size() || !n.ok()) return ErrorArgumentos::valor("versión inválida (X.Y.Z)");
    numeros[i++] = static_cast<std::uint32_t>(n.valor);
    if (punto == std::string_view::npos) break;
    texto.remove_prefix(punto + 1);
  }
  // Catches too few parts: "1.2" leaves the loop with `i` at 2.
  if (i != numeros.size()) return ErrorArgumentos::valor("versión inválida (X.Y.Z)");
  Version v;
  v.mayor = numeros[0];
  v.menor = numeros[1];
  v.parche = numeros[2];
  return v;
}

std::string mostrar_version(const Version& version) {
  std::string r = std::to_string(version.mayor);
  r += '.';
  r += std::to_string(version.menor);
  r += '.';
  r += std::to_string(version.parche);
  return r;
}

}  // namespace proto
