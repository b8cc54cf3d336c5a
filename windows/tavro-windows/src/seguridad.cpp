/*
 * Decides whether an identity is an administrator and which accounts it should trust. The logic
 * lives in the two functions ending in _segun, which see only a FuenteDeIdentidad; the others feed
 * them the token of the current process. Failures differ: the administrator test answers false,
 * while the account list returns the error.
 */
#include "tavro_windows/seguridad.hpp"

namespace tavro::windows {

bool es_administrador_segun(FuenteDeIdentidad& identidad) {
  auto usuario = identidad.usuario();
  if (!usuario.ok()) return false;
  auto sistema = Sid::de_texto(SID_SISTEMA);
  // SYSTEM is accepted at once, without looking at elevation or groups.
  if (sistema.ok() && usuario->igual(*sistema)) return true;
  auto elevado = identidad.elevado();
  // Elevation alone is not enough; membership of Administrators is checked as well.
  if (!elevado.ok() || !*elevado) return false;
  auto administradores = Sid::de_texto(SID_ADMINISTRADORES);
  if (!administradores.ok()) return false;
  auto miembro = identidad.es_miembro(*administradores);
  return miembro.ok() && *miembro;
}

bool es_administrador() {
  // DuplicateTokenEx pide TOKEN_DUPLICATE: con solo TOKEN_QUERY la prueba de
  // pertenencia fallaría siempre y ningún administrador elevado lo sería.
  auto token = token_del_proceso(true);
  if (!token.ok()) return false;
  IdentidadDelToken identidad(*token);
  return es_administrador_segun(identidad);
}

// The result has two entries: SYSTEM with Administrators for SYSTEM or an elevated process, SYSTEM
// with the user itself otherwise.
Resultado<std::vector<Sid>> cuentas_de_confianza_segun(FuenteDeIdentidad& identidad) {
  TAVRO_PROBAR(Sid sistema, Sid::de_texto(SID_SISTEMA));
  TAVRO_PROBAR(Sid usuario, identidad.usuario());
  bool de_confianza_plena = usuario.igual(sistema);
  if (!de_confianza_plena) {
    TAVRO_PROBAR(de_confianza_plena, identidad.elevado());
  }
  std::vector<Sid> cuentas;
  cuentas.push_back(std::move(sistema));
  if (de_confianza_plena) {
    TAVRO_PROBAR(Sid administradores, Sid::de_texto(SID_ADMINISTRADORES));
    cuentas.push_back(std::move(administradores));
  } else {
    cuentas.push_back(std::move(usuario));
  }
  return cuentas;
}

Resultado<std::vector<Sid>> cuentas_de_confianza() {
  TAVRO_PROBAR(Token token, token_del_proceso());
  IdentidadDelToken identidad(token);
  return cuentas_de_confianza_segun(identidad);
}

}  // namespace tavro::windows
