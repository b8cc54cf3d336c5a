#include "tavro_windows/cuentas.hpp"
#include "tavro_windows/textos.hpp"

namespace tavro::windows {

// En Linux no hay otro conversor que el propio: la forma de texto es la
// misma que escribe Windows.
bool sid_valido(std::span<const std::uint8_t> bytes) { return sid_portable_valido(bytes); }

Resultado<Sid> Sid::de_texto(std::string_view texto) { return sid_de_texto_portable(texto); }

Resultado<std::string> Sid::a_texto() const {
  if (!sid_valido(bytes())) return Error::mensaje(std::string(textos::SID_MAL_FORMADO), Categoria::datos_invalidos);
  return texto_de_sid_portable(bytes());
}

}  // namespace tavro::windows
