#pragma once
// Textos elegidos una sola vez y visibles en el cable o en los archivos: no
// cambian nunca, o dos versiones dejarían de entenderse.

#include <string_view>

namespace tavro::textos {

// Palabra de `red politica relays` que pide los relays por omisión del transporte.
inline constexpr std::string_view RELAYS_POR_OMISION = "si";

// --- Registro y auditoría -------------------------------------------------
// Nombre de los archivos del día: prefijo, fecha AAAA-MM-DD y sufijo.
inline constexpr std::string_view PREFIJO_DIA_REGISTRO = "tavro-";
inline constexpr std::string_view SUFIJO_DIA_REGISTRO = ".log";
// Marca de orden de bytes con la que empieza cada archivo del día.
inline constexpr std::string_view MARCA_UTF8 = "\xEF\xBB\xBF";

}  // namespace tavro::textos
