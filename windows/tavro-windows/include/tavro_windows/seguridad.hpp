#pragma once
// Tokens de acceso y la comprobación de administrador. En Linux el "token"
// son las credenciales efectivas de un proceso (las propias, o las de un
// cliente de tubería por SO_PEERCRED): uid 0 es SYSTEM y Administradores, y
// elevado quiere decir euid 0.

#include <cstdint>
#include <vector>

#include "tavro/resultado.hpp"
#include "tavro_windows/cuentas.hpp"

namespace tavro::windows {

class Token {
 public:
  Token() = default;
  Token(const Token&) = delete;
  Token& operator=(const Token&) = delete;
  Token(Token&& otro) noexcept;
  Token& operator=(Token&& otro) noexcept;
  ~Token();

#if defined(_WIN32)
  // Se queda con el HANDLE y lo cierra al final.
  explicit Token(void* handle) : handle_(handle) {}
  void* handle() const { return handle_; }
#else
  struct Credenciales {
    std::uint32_t uid = 0;               // efectivo
    std::uint32_t gid = 0;               // efectivo
    std::vector<std::uint32_t> grupos;   // suplementarios
  };
  explicit Token(Credenciales credenciales) : credenciales_(std::move(credenciales)) {}
  const Credenciales& credenciales() const { return credenciales_; }
#endif

 private:
#if defined(_WIN32)
  void* handle_ = nullptr;
#else
  Credenciales credenciales_;
#endif
};

// El token del proceso, abierto para consulta; `duplicable` añade
// TOKEN_DUPLICATE, que `token_es_miembro` necesita para su copia.
Resultado<Token> token_del_proceso(bool duplicable = false);
Resultado<bool> token_elevado(const Token& token);
Resultado<Sid> usuario_del_token(const Token& token);
// Si el token tiene ese identificador entre sus grupos habilitados.
Resultado<bool> token_es_miembro(const Token& token, const Sid& sid);

#if defined(_WIN32)
// Búfer de GetTokenInformation: palabras de 8 bytes llenas de ceros.
struct InfoToken {
  std::vector<std::uint64_t> palabras;
  std::size_t largo = 0;  // bytes que Windows escribió
  const std::uint8_t* datos() const { return reinterpret_cast<const std::uint8_t*>(palabras.data()); }
};
Resultado<InfoToken> info_del_token(const Token& token, int clase);
#endif

// Lo que las reglas de confianza necesitan saber de una identidad. El token
// real la da en producción; las pruebas ponen la suya.
class FuenteDeIdentidad {
 public:
  virtual ~FuenteDeIdentidad() = default;
  virtual Resultado<Sid> usuario() = 0;
  virtual Resultado<bool> elevado() = 0;
  virtual Resultado<bool> es_miembro(const Sid& sid) = 0;
};

class IdentidadDelToken final : public FuenteDeIdentidad {
 public:
  explicit IdentidadDelToken(const Token& token) : token_(token) {}
  Resultado<Sid> usuario() override { return usuario_del_token(token_); }
  Resultado<bool> elevado() override { return token_elevado(token_); }
  Resultado<bool> es_miembro(const Sid& sid) override { return token_es_miembro(token_, sid); }

 private:
  const Token& token_;
};

// SYSTEM, o un miembro elevado de Administradores. Ningún fallo se informa:
// cualquiera da falso.
bool es_administrador_segun(FuenteDeIdentidad& identidad);
bool es_administrador();
// Las dos cuentas en que se confía como dueñas de los archivos propios:
// SYSTEM y Administradores si se corre como SYSTEM o elevado; si no, SYSTEM
// y el propio usuario. No se prueba pertenencia.
Resultado<std::vector<Sid>> cuentas_de_confianza_segun(FuenteDeIdentidad& identidad);
Resultado<std::vector<Sid>> cuentas_de_confianza();

}  // namespace tavro::windows
