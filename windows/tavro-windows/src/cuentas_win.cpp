#include "win.hpp"

#include <sddl.h>

#include "tavro_windows/cuentas.hpp"
#include "tavro_windows/textos.hpp"

namespace tavro::windows {

namespace {
Error mal_formado() { return Error::mensaje(std::string(textos::SID_MAL_FORMADO), Categoria::datos_invalidos); }
}  // namespace

bool sid_valido(std::span<const std::uint8_t> bytes) {
  if (bytes.size() < 8) return false;
  PSID sid = const_cast<std::uint8_t*>(bytes.data());
  return ::IsValidSid(sid) != FALSE && ::GetLengthSid(sid) == bytes.size();
}

Resultado<Sid> Sid::de_texto(std::string_view texto) {
  // ConvertStringSidToSidW admite más que la forma "S-1-…": alias de SDDL
  // ("BA", "SY") y, en Wine, el texto vacío y un guion final. Se exige antes
  // la misma forma que en Linux, para que un texto valga igual en los dos.
  if (auto forma = sid_de_texto_portable(texto); !forma) return forma;
  const std::u16string ancha = a_utf16(texto);
  PSID sid = nullptr;
  if (!::ConvertStringSidToSidW(ancho(ancha), &sid)) {
    // El código de Win32 no añade nada al texto que lo causó.
    return Error::mensaje(std::string(textos::SID_INVALIDO) + std::string(texto), Categoria::entrada_invalida);
  }
  LocalLocal liberar(sid);
  if (sid == nullptr || !::IsValidSid(sid)) return mal_formado();
  return Sid::copiar(sid, ::GetLengthSid(sid));
}

Resultado<std::string> Sid::a_texto() const {
  if (largo() == 0) return mal_formado();
  wchar_t* texto = nullptr;
  if (!::ConvertSidToStringSidW(puntero(), &texto)) return ultimo_error();
  LocalLocal liberar(texto);
  const std::size_t largo_texto = ::wcslen(texto);
  std::string salida = de_ancho(texto, largo_texto);
  if (salida.find("\xEF\xBF\xBD") != std::string::npos) return mal_formado();
  return salida;
}

}  // namespace tavro::windows
