#pragma once
// `Sid`: un identificador de seguridad propio. Toda decisión de confianza
// (dueño de un archivo o de una tubería, quién puede abrirla, si alguien es
// administrador) se toma sobre estos identificadores, también en Linux, donde
// las cuentas se traducen a ellos.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "tavro/resultado.hpp"

namespace tavro::windows {

// Identificadores conocidos, siempre en su forma de texto.
inline constexpr std::string_view SID_SISTEMA = "S-1-5-18";                  // LocalSystem
inline constexpr std::string_view SID_ADMINISTRADORES = "S-1-5-32-544";      // BUILTIN\Administrators
inline constexpr std::string_view SID_USUARIOS_AUTENTICADOS = "S-1-5-11";    // Authenticated Users
inline constexpr std::string_view SID_TODOS = "S-1-1-0";                     // Everyone

class Sid {
 public:
  // Un identificador vacío (largo 0): no es válido para ninguna comprobación.
  Sid() = default;

  // Copia un identificador de `disponibles` bytes como mucho; sobran los
  // bytes tras él. "SID mal formado" si no cabe o no es válido.
  static Resultado<Sid> copiar(const void* datos, std::size_t disponibles);
  // Desde su forma de texto ("S-1-5-18"): "SID inválido: {}" con el texto.
  static Resultado<Sid> de_texto(std::string_view texto);
  // Su forma de texto.
  Resultado<std::string> a_texto() const;
  // Su forma de texto, o vacío si no la tiene (para los mensajes).
  std::string texto_o_vacio() const;

  bool igual(const Sid& otro) const { return *this == otro; }
  friend bool operator==(const Sid& a, const Sid& b);

  const std::uint8_t* datos() const { return reinterpret_cast<const std::uint8_t*>(palabras_.data()); }
  std::size_t largo() const { return largo_; }
  std::span<const std::uint8_t> bytes() const { return {datos(), largo_}; }
  // Para las llamadas de Windows que piden un PSID.
  void* puntero() const { return const_cast<std::uint64_t*>(palabras_.data()); }

 private:
  std::vector<std::uint64_t> palabras_;  // llenas de ceros, alineadas a 8
  std::size_t largo_ = 0;                 // 8 + 4 × subautoridades
};

// Forma portable del texto de un identificador: "S-1-<autoridad>-<sub>…",
// con la autoridad en decimal (o en hexadecimal "0x…" si no cabe en 32 bits)
// y hasta 15 subautoridades. Nada si el texto no es un identificador.
Resultado<Sid> sid_de_texto_portable(std::string_view texto);
std::string texto_de_sid_portable(std::span<const std::uint8_t> bytes);
// Si los bytes forman un identificador válido: revisión 1, hasta 15
// subautoridades y el largo justo.
bool sid_portable_valido(std::span<const std::uint8_t> bytes);
// Lo que dice el sistema (IsValidSid en Windows).
bool sid_valido(std::span<const std::uint8_t> bytes);

// Las cuentas de Linux como identificadores: uid 0 es SYSTEM; otro usuario
// es S-1-22-1-uid y un grupo S-1-22-2-gid.
Sid sid_de_usuario_unix(std::uint32_t uid);
Sid sid_de_grupo_unix(std::uint32_t gid);

}  // namespace tavro::windows
