#pragma once
// El texto en UTF-16 para ICU y HarfBuzz, con el byte del UTF-8 original en
// que empieza cada unidad (y el final en la posición `unidades.size()`).

#include <cstddef>
#include <string_view>
#include <vector>

#include <unicode/utypes.h>

namespace telar::escritura {

struct TextoUtf16 {
  std::vector<UChar> unidades;
  std::vector<std::size_t> byte;  // unidades.size() + 1 entradas
};

// Una secuencia mal formada da U+FFFD, que ocupa sus bytes.
TextoUtf16 a_utf16(std::string_view texto, std::size_t base = 0);

}  // namespace telar::escritura
