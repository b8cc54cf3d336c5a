#include <sodium.h>

#include <cctype>
#include <string>

#include "tavro_windows/capacidades.hpp"
#include "tavro_windows/texto.hpp"

namespace tavro::windows {

// La misma derivación que Windows: S-1-15-3-1024 seguido de las ocho
// palabras (little-endian) del SHA-256 del nombre en mayúsculas y UTF-16LE.
// Así el identificador es el mismo en los dos sistemas.
Resultado<Sid> sid_de_capacidad_con_nombre(std::string_view nombre) {
  std::string mayusculas(nombre);
  for (char& c : mayusculas) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  const std::u16string u16 = a_utf16(mayusculas);
  std::string bytes;
  for (const char16_t u : u16) {
    bytes.push_back(static_cast<char>(u & 0xFF));
    bytes.push_back(static_cast<char>(u >> 8));
  }
  unsigned char resumen[crypto_hash_sha256_BYTES];
  crypto_hash_sha256(resumen, reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
  std::string texto = "S-1-15-3-1024";
  for (int i = 0; i < 8; ++i) {
    const std::uint32_t palabra = resumen[4 * i] | resumen[4 * i + 1] << 8 | resumen[4 * i + 2] << 16 |
                                  static_cast<std::uint32_t>(resumen[4 * i + 3]) << 24;
    texto += '-' + std::to_string(palabra);
  }
  return Sid::de_texto(texto);
}

}  // namespace tavro::windows
