/*
 * Reads elevation, user and group membership from a Windows access token. Token owns the handle
 * and closes it once. Elevation and user go through info_del_token, which returns a raw buffer
 * that each caller checks for size before casting it. Membership instead works on a temporary
 * duplicate of the token.
 */
#include "win.hpp"

#include <algorithm>

#include "tavro_windows/seguridad.hpp"
#include "tavro_windows/textos.hpp"

namespace tavro::windows {

namespace {
Error incompleto() { return Error::mensaje(std::string(textos::TOKEN_INCOMPLETO), Categoria::datos_invalidos); }
}  // namespace

Token::Token(Token&& otro) noexcept : handle_(otro.handle_) { otro.handle_ = nullptr; }
Token& Token::operator=(Token&& otro) noexcept {
  // Without this test, self-assignment would close the handle and then keep it.
  if (this != &otro) {
    if (handle_ != nullptr) ::CloseHandle(handle_);
    handle_ = otro.handle_;
    otro.handle_ = nullptr;
  }
  return *this;
}
Token::~Token() {
  if (handle_ != nullptr) ::CloseHandle(handle_);
}

Resultado<Token> token_del_proceso(bool duplicable) {
  HANDLE token = nullptr;
  // TOKEN_DUPLICATE is needed only by token_es_miembro; the other queries work with TOKEN_QUERY.
  const DWORD acceso = TOKEN_QUERY | (duplicable ? TOKEN_DUPLICATE : 0);
  if (!::OpenProcessToken(::GetCurrentProcess(), acceso, &token)) return ultimo_error();
  return Token(token);
}

Resultado<InfoToken> info_del_token(const Token& token, int clase) {
  const auto tipo = static_cast<TOKEN_INFORMATION_CLASS>(clase);
  DWORD largo = 0;
  // Esta primera llamada falla a propósito: solo da el largo necesario.
  ::GetTokenInformation(token.handle(), tipo, nullptr, 0, &largo);
  InfoToken info;
  const std::size_t bytes = std::max<std::size_t>(largo, 8);
  // Rounds up to units of 8 bytes: 44 bytes give 51 / 8 = 6 units. If the size call left 0 there
  // is still one unit, and the second call reports the error.
  info.palabras.assign((bytes + 7) / 8, 0);
  DWORD escrito = 0;
  if (!::GetTokenInformation(token.handle(), tipo, info.palabras.data(), largo, &escrito)) return ultimo_error();
  info.largo = escrito;
  return info;
}

Resultado<bool> token_elevado(const Token& token) {
  TAVRO_PROBAR(InfoToken info, info_del_token(token, TokenElevation));
  if (info.largo < sizeof(TOKEN_ELEVATION)) return incompleto();
  return reinterpret_cast<const TOKEN_ELEVATION*>(info.datos())->TokenIsElevated != 0;
}

Resultado<Sid> usuario_del_token(const Token& token) {
  TAVRO_PROBAR(InfoToken info, info_del_token(token, TokenUser));
  if (info.largo < sizeof(TOKEN_USER)) return incompleto();
  const auto* usuario = reinterpret_cast<const TOKEN_USER*>(info.datos());
  const auto* sid = static_cast<const std::uint8_t*>(usuario->User.Sid);
  const std::uint8_t* inicio = info.datos();
  const std::uint8_t* fin = inicio + info.largo;
  // The SID pointer should lead into the same buffer, behind the structure. With 44 bytes and the
  // SID at offset 16, Sid::copiar gets a limit of 28 bytes, so it has a bound for its read.
  if (sid < inicio || sid >= fin) return incompleto();
  return Sid::copiar(sid, static_cast<std::size_t>(fin - sid));
}

Resultado<bool> token_es_miembro(const Token& token, const Sid& sid) {
  HANDLE duplicado = nullptr;
  // CheckTokenMembership requires an impersonation token and the process token is a primary one,
  // hence the duplicate. The token must have been opened with duplicable set to true.
  if (!::DuplicateTokenEx(token.handle(), TOKEN_ALL_ACCESS, nullptr, SecurityIdentification, TokenImpersonation,
                          &duplicado))
    return ultimo_error();
  HandleLocal cerrar(duplicado);
  BOOL miembro = FALSE;
  // A group that is present but disabled or deny-only doesn't count, so an administrator without
  // elevation gets false for Administrators.
  if (!::CheckTokenMembership(duplicado, sid.puntero(), &miembro)) return ultimo_error();
  return miembro != FALSE;
}

}  // namespace tavro::windows
