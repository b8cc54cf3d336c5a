/*
 * Converts an invitation between its fields and the text a person types. Writing joins the encoded
 * id and one word per secret byte with hyphens; reading normalises the text, splits it at the
 * hyphens and checks the id before the words.
 */
#include "invitacion/codigo.hpp"

#include <algorithm>
#include <fmt/format.h>
#include <vector>

#include "gestion/palabras.hpp"
#include "identidad/firma.hpp"
#include "invitacion/zbase32.hpp"
#include "tavro/unicode.hpp"

namespace tavro::invitacion {

std::string CodigoInvitacion::texto() const {
  std::string r = a_zbase32(admin);
  if (secreto)
    for (auto b : *secreto) {
      r += '-';
      r += gestion::LISTA_DE_PALABRAS[b];
    }
  return r;
}

Resultado<CodigoInvitacion> CodigoInvitacion::analizar(std::string_view entrada) {
  std::string t = unicode::minusculas_ascii(unicode::recortar(entrada));
  std::string_view v = t;
  if (v.size() >= PREFIJO_CODIGO.size() && v.substr(0, PREFIJO_CODIGO.size()) == PREFIJO_CODIGO)
    v.remove_prefix(PREFIJO_CODIGO.size());

  // Empty pieces are kept: an id followed by a lone hyphen gives two pieces and fails the count of
  // five. The views point into t, which must outlive them.
  std::vector<std::string_view> trozos;
  for (std::size_t inicio = 0;;) {
    const auto guion = v.find('-', inicio);
    trozos.push_back(v.substr(inicio, guion == std::string_view::npos ? std::string_view::npos : guion - inicio));
    if (guion == std::string_view::npos) break;
    inicio = guion + 1;
  }

  CodigoInvitacion codigo;
  const auto id = de_zbase32(trozos[0]);
  if (!id || id->size() != 32 || !identidad::llave_valida(*id))
    return Error::mensaje("código inválido (falta el id del admin)");
  std::copy(id->begin(), id->end(), codigo.admin.begin());
  if (trozos.size() == 1) return codigo;

  if (trozos.size() != 5) return Error::mensaje(fmt::format("el código debe terminar en {} palabras", 4));
  std::array<std::uint8_t, 4> secreto{};
  for (std::size_t i = 0; i < 4; ++i) {
    const auto b = gestion::byte_exacto(trozos[i + 1]);
    if (!b) return Error::mensaje(fmt::format("«{}» no es una palabra del código", trozos[i + 1]));
    secreto[i] = *b;
  }
  codigo.secreto = secreto;
  return codigo;
}

}  // namespace tavro::invitacion
