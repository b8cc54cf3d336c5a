/*
 * Fixes one spelling for each failure message as a compile-time view over a string literal, so a
 * message can be kept without copying for the whole run.
 */
#pragma once
// Textos de fallo de la biblioteca de plataforma que comparten varios módulos.

#include <string_view>

namespace tavro::windows::textos {

inline constexpr std::string_view SID_MAL_FORMADO = "SID mal formado";
// A prefix, unlike the other texts: it ends in a colon and a space so that the detail can follow
// directly.
inline constexpr std::string_view SID_INVALIDO = "SID inválido: ";
inline constexpr std::string_view TOKEN_INCOMPLETO = "información del token incompleta";
inline constexpr std::string_view ACL_MAL_FORMADA = "ACL mal formada";
inline constexpr std::string_view ACL_DEMASIADO_GRANDE = "ACL demasiado grande";
inline constexpr std::string_view NO_ES_TUBERIA = "no es una tubería";
inline constexpr std::string_view ESTANDAR_NO_ES_TUBERIA = "el handle estándar no es una tubería";
inline constexpr std::string_view SERVICIO_OCUPADO = "el servicio está ocupado";
inline constexpr std::string_view SIN_RESPUESTA_A_TIEMPO = "el servicio no respondió a tiempo";

}  // namespace tavro::windows::textos
