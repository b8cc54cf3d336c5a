#pragma once
// Textos elegidos una sola vez y visibles en el cable o en los archivos: no
// cambian nunca, o dos versiones dejarían de entenderse.

#include <string_view>

namespace tavro::textos {

// Palabra de `red politica relays` que pide los relays por omisión del transporte.
inline constexpr std::string_view RELAYS_POR_OMISION = "si";

// --- Estado de la red: dominio de firma y contextos de derivación ---
// Cada firma guardada, cada id de red, cada dirección y cada hash de
// declaración dependen de estos textos: cambiar uno solo rompe todas las redes
// ya creadas. Cada propósito tiene el suyo para que dos usos nunca coincidan.

// Lo que precede a cada declaración firmada (sin terminador, 19 bytes).
inline constexpr std::string_view DOMINIO_DE_FIRMA = "tavro 2026-12 firma";

// Contextos de BLAKE3 en modo de derivación de clave, cada uno de su ancho fijo.
inline constexpr std::string_view CONTEXTO_DECLARACION = "tavro 2026-12 declaracion";
inline constexpr std::string_view CONTEXTO_NODO_MERKLE = "tavro 2026-12 nodo de merkle";
inline constexpr std::string_view CONTEXTO_ID_RED = "tavro 2026-12 id de red";
inline constexpr std::string_view CONTEXTO_IPV6_EQUIPO = "tavro 2026-12 ipv6 de equipo";
inline constexpr std::string_view CONTEXTO_HUELLA = "tavro 2026-12 huella de equipo";
inline constexpr std::string_view CONTEXTO_RENOVACION = "tavro 2026-12 renovacion";
inline constexpr std::string_view CONTEXTO_RESPALDO = "tavro 2026-12 respaldo de llave";
inline constexpr std::string_view CONTEXTO_ANILLO = "tavro 2026-12 anillos de control";
// Las redes que guarda un equipo que pide unirse, sin nombrarlas.
inline constexpr std::string_view CONTEXTO_RED_GUARDADA = "tavro 2026-12 red guardada";

static_assert(DOMINIO_DE_FIRMA.size() == 19);
static_assert(CONTEXTO_DECLARACION.size() == 25);
static_assert(CONTEXTO_NODO_MERKLE.size() == 28);
static_assert(CONTEXTO_ID_RED.size() == 23);
static_assert(CONTEXTO_IPV6_EQUIPO.size() == 28);
static_assert(CONTEXTO_HUELLA.size() == 30);
static_assert(CONTEXTO_RENOVACION.size() == 24);
static_assert(CONTEXTO_RESPALDO.size() == 31);
static_assert(CONTEXTO_ANILLO.size() == 32);
static_assert(CONTEXTO_RED_GUARDADA.size() == 26);

// --- Kit asíncrono y transporte nexo ---
inline constexpr std::string_view CONTEXTO_RUNTIME = "no se pudo iniciar el runtime";
inline constexpr std::string_view CONTEXTO_ENDPOINT = "no se pudo abrir el endpoint de nexo";
// Los dos protocolos de aplicación de los endpoints.
inline constexpr std::string_view ALPN_DATOS = "tavro/datos/2";
inline constexpr std::string_view ALPN_UNIRSE = "tavro/unirse/1";

// --- Registro y auditoría -------------------------------------------------
// Nombre de los archivos del día: prefijo, fecha AAAA-MM-DD y sufijo.
inline constexpr std::string_view PREFIJO_DIA_REGISTRO = "tavro-";
inline constexpr std::string_view SUFIJO_DIA_REGISTRO = ".log";
// Marca de orden de bytes con la que empieza cada archivo del día.
inline constexpr std::string_view MARCA_UTF8 = "\xEF\xBB\xBF";

// --- Protocolo: códec y tramas --------------------------------------------
// Comienzo del texto de todo error de decodificación.
inline constexpr std::string_view PREFIJO_ERROR_DECODIFICACION = "failed to decode Protobuf message: ";
// Contextos con que los receptores envuelven un error de decodificación.
inline constexpr std::string_view CONTEXTO_MENSAJE_INTERNO = "mensaje interno mal codificado";
inline constexpr std::string_view CONTEXTO_RESPUESTA = "respuesta mal codificada";
inline constexpr std::string_view CONTEXTO_INICIO = "inicio mal codificado";
inline constexpr std::string_view CONTEXTO_ESTADO = "estado mal codificado";

}  // namespace tavro::textos
