/*
 * Reads an unsigned decimal up to a limit set by the caller and reports failures as a kind that
 * texto_de_fallo turns into fixed text.
 */
#include "proto/numero.hpp"

namespace proto {

NumeroLeido leer_decimal(std::string_view texto, std::uint64_t maximo) {
  if (texto.empty()) return {0, FalloNumero::Vacio};
  if (texto.front() == '+') {
    texto.remove_prefix(1);
    if (texto.empty()) return {0, FalloNumero::DigitoInvalido};
  }
  std::uint64_t valor = 0;
  for (const char c : texto) {
    if (c < '0' || c > '9') return {0, FalloNumero::DigitoInvalido};
    const auto digito = static_cast<std::uint64_t>(c - '0');
    // Checked before multiplying, so valor cannot wrap. With maximo 65535 and valor 6553, digit 5
    // passes and digit 6 fails.
    if (digito > maximo || valor > (maximo - digito) / 10) return {0, FalloNumero::Demasiado};
    valor = valor * 10 + digito;
  }
  return {valor, std::nullopt};
}

std::string_view texto_de_fallo(FalloNumero fallo) {
  switch (fallo) {
    case FalloNumero::Vacio: return "cannot parse integer from empty string";
    case FalloNumero::DigitoInvalido: return "invalid digit found in string";
    case FalloNumero::Demasiado: break;
  }
  return "number too large to fit in target type";
}

}  // namespace proto
