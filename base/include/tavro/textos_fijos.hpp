#pragma once
// Textos elegidos una sola vez y visibles en el cable o en los archivos: no
// cambian nunca, o dos versiones dejarían de entenderse.

#include <string_view>

namespace tavro::textos {

// Palabra de `red politica relays` que pide los relays por omisión del transporte.
inline constexpr std::string_view RELAYS_POR_OMISION = "si";

// --- Kit asíncrono y transporte nexo ---
inline constexpr std::string_view CONTEXTO_RUNTIME = "no se pudo iniciar el runtime";
inline constexpr std::string_view CONTEXTO_ENDPOINT = "no se pudo abrir el endpoint de nexo";
// Los dos protocolos de aplicación de los endpoints.
inline constexpr std::string_view ALPN_DATOS = "tavro/datos/2";
inline constexpr std::string_view ALPN_UNIRSE = "tavro/unirse/1";

}  // namespace tavro::textos
