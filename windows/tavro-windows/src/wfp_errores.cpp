/*
 * Builds filtering errors that carry a text, a numeric code and a category. The named cases go
 * through `error_wfp`, which writes the code into the text and also passes it on as a value, so
 * callers need not parse the message.
 */
#include "tavro_windows/wfp_errores.hpp"

#include <fmt/format.h>

namespace tavro::windows {

Error error_wfp(std::string texto, std::int64_t codigo, Categoria categoria) {
  return Error::sistema(fmt::format("{} (os error {})", texto, codigo), categoria, codigo);
}

Error error_transaccion_en_curso() {
  return error_wfp("ya hay una transacción en curso", WFP_TRANSACCION_EN_CURSO);
}

Error error_sin_transaccion() { return error_wfp("no hay transacción en curso", WFP_SIN_TRANSACCION); }

Error error_filtro_inexistente(std::uint64_t id) {
  return error_wfp(fmt::format("no existe el filtro {}", id), WFP_FILTRO_INEXISTENTE, Categoria::no_encontrado);
}

Error error_subcapa_existente(TipoSesion tipo) {
  return error_wfp(fmt::format("la subcapa «{}» ya existe", nombre_de_subcapa(tipo)), WFP_YA_EXISTE);
}

}  // namespace tavro::windows
