/*
 * Turns a TLS alert number into a readable message by scanning a fixed table held in this unit.
 * The first row whose code matches supplies the text, and a number without a row still yields a
 * message containing it.
 */
#include "alertas_tls.hpp"

namespace nexo::detalle {

namespace {
// Both pointers refer to string literals, which live as long as the program, so the table can be
// constexpr and owns nothing.
struct Alerta {
  std::uint8_t codigo;
  const char* texto;
  const char* nombre;
};
// Las que puede mandar un par de este transporte (TLS 1.3, llaves crudas, un
// solo ALPN, dos grupos) o una pila TLS ajena que llame por error.
constexpr Alerta ALERTAS[] = {
    {10, "mensaje inesperado", "unexpected_message"},
    {20, "registro mal autenticado", "bad_record_mac"},
    {40, "sin parámetros en común", "handshake_failure"},
    {42, "llave o certificado no válido", "bad_certificate"},
    {43, "tipo de llave o certificado no admitido", "unsupported_certificate"},
    {44, "certificado revocado", "certificate_revoked"},
    {45, "certificado caducado", "certificate_expired"},
    {46, "llave o certificado no aceptado", "certificate_unknown"},
    {47, "parámetro no válido", "illegal_parameter"},
    {48, "emisor desconocido", "unknown_ca"},
    {49, "acceso denegado", "access_denied"},
    {50, "mensaje mal formado", "decode_error"},
    {51, "firma o descifrado no válido", "decrypt_error"},
    {70, "versión de TLS no admitida", "protocol_version"},
    {71, "seguridad insuficiente", "insufficient_security"},
    {80, "error interno del otro", "internal_error"},
    {86, "vuelta atrás de versión", "inappropriate_fallback"},
    {90, "cancelado por el usuario", "user_canceled"},
    {109, "falta una extensión obligatoria", "missing_extension"},
    {110, "extensión no admitida", "unsupported_extension"},
    {112, "nombre de servidor no reconocido", "unrecognized_name"},
    {116, "falta la llave del otro", "certificate_required"},
    {120, "ningún protocolo de aplicación en común", "no_application_protocol"},
};
}  // namespace

std::string texto_alerta_tls(std::uint8_t alerta) {
  // The scan is linear, so rows may be in any order; code 40 gives "sin parámetros en común
  // (handshake_failure)".
  for (const auto& a : ALERTAS)
    if (a.codigo == alerta) return std::string(a.texto) + " (" + a.nombre + ")";
  // to_string promotes the byte to int, so it prints digits rather than a character: 200 becomes
  // "alerta 200".
  return "alerta " + std::to_string(alerta);
}

}  // namespace nexo::detalle
