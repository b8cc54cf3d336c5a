/*
 * Answers the token questions with Unix credentials. token_del_proceso takes a snapshot of the
 * effective ids and groups, and the other functions only read it, so later changes in the process
 * don't show. Membership compares SIDs built from those ids, with uid 0 acting as the elevated
 * account.
 */
#include <grp.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "tavro_windows/seguridad.hpp"

namespace tavro::windows {

Token::Token(Token&& otro) noexcept : credenciales_(std::move(otro.credenciales_)) {}
Token& Token::operator=(Token&& otro) noexcept {
  credenciales_ = std::move(otro.credenciales_);
  return *this;
}
Token::~Token() = default;

// The flag is ignored because the credentials are plain values that need no access rights.
Resultado<Token> token_del_proceso(bool /*duplicable*/) {
  Token::Credenciales c;
  c.uid = ::geteuid();
  c.gid = ::getegid();
  // A size of 0 only asks for the number of groups.
  const int n = ::getgroups(0, nullptr);
  if (n < 0) return Error::de_errno(errno);
  std::vector<gid_t> grupos(static_cast<std::size_t>(n));
  const int leidos = ::getgroups(n, grupos.data());
  if (leidos < 0) return Error::de_errno(errno);
  // The second call may return fewer groups than the first announced, so only those read are kept.
  c.grupos.assign(grupos.begin(), grupos.begin() + leidos);
  return Token(std::move(c));
}

Resultado<bool> token_elevado(const Token& token) { return token.credenciales().uid == 0; }

Resultado<Sid> usuario_del_token(const Token& token) { return sid_de_usuario_unix(token.credenciales().uid); }

Resultado<bool> token_es_miembro(const Token& token, const Sid& sid) {
  const auto& c = token.credenciales();
  // Como CheckTokenMembership, el propio usuario también cuenta.
  if (sid == sid_de_usuario_unix(c.uid)) return true;
  // uid 0 es también Administradores; toda cuenta local está autenticada.
  TAVRO_PROBAR(Sid administradores, Sid::de_texto(SID_ADMINISTRADORES));
  // Settled here for both answers: no Unix group makes an account an administrator.
  if (sid == administradores) return c.uid == 0;
  TAVRO_PROBAR(Sid autenticados, Sid::de_texto(SID_USUARIOS_AUTENTICADOS));
  TAVRO_PROBAR(Sid todos, Sid::de_texto(SID_TODOS));
  if (sid == autenticados || sid == todos) return true;
  // getgroups need not include the effective group, so it is compared separately.
  if (sid == sid_de_grupo_unix(c.gid)) return true;
  return std::any_of(c.grupos.begin(), c.grupos.end(), [&](std::uint32_t g) { return sid == sid_de_grupo_unix(g); });
}

}  // namespace tavro::windows
