/*
 * Forwards the UTF-8 check to the shared unicode helper unchanged.
 */
#include "registro/utf8.hpp"

#include "tavro/unicode.hpp"

namespace tavro::registro {

bool es_utf8_valido(std::string_view t) { return unicode::utf8_valido(t); }

}  // namespace tavro::registro
