/*
 * Chooses the one sentence shown to the user when an elevated run fails. A structured error wins
 * and returns at once; otherwise the error output is made valid UTF-8 and its last non-blank line
 * is used; the exit code is the last resort. Free text passes through the same capitalising step,
 * while the fixed sentences don't.
 */
#include "tavro/texto_de_error.hpp"

#include <unicode/ustring.h>

#include <fmt/format.h>

#include "tavro/unicode.hpp"
#include "windows/sistema/sistema.hpp"

namespace panel {

namespace {

// La primera letra en mayúscula con la correspondencia completa de Unicode
// ("ß" da "SS"); el resto queda igual.
std::string primera_en_mayuscula(std::string_view texto) {
  if (texto.empty()) return {};
  std::size_t fin = 0;
  // Moves fin past the first character, so it is the byte where the rest begins: 2 for "ñandú".
  const char32_t c = ::tavro::unicode::siguiente(texto, fin);
  // Two units, since a character outside the basic plane takes a surrogate pair in UTF-16.
  UChar origen[2];
  int32_t largo = 0;
  UBool fallo = false;
  U16_APPEND(origen, largo, 2, static_cast<UChar32>(c), fallo);
  UChar destino[8];
  UErrorCode estado = U_ZERO_ERROR;
  const int32_t n = u_strToUpper(destino, 8, origen, largo, "", &estado);
  std::string salida;
  // If the letter can't be converted, it is kept as it was, so the message is never lost.
  if (fallo || U_FAILURE(estado) || n > 8) {
    ::tavro::unicode::anadir_utf8(salida, c);
  } else {
    // U16_NEXT moves i by one or two units, which is why the loop has no step of its own.
    for (int32_t i = 0; i < n;) {
      UChar32 m;
      U16_NEXT(destino, i, n, m);
      ::tavro::unicode::anadir_utf8(salida, static_cast<char32_t>(m));
    }
  }
  salida.append(texto.substr(fin));
  return salida;
}

// Los bytes como UTF-8, con U+FFFD en lo que no lo es.
std::string como_utf8(std::span<const std::uint8_t> bytes) {
  const std::string_view crudo(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  std::string texto;
  texto.reserve(crudo.size());
  for (std::size_t i = 0; i < crudo.size();) ::tavro::unicode::anadir_utf8(texto, ::tavro::unicode::siguiente(crudo, i));
  return texto;
}

}  // namespace

std::string texto_de_error(std::uint32_t codigo_de_salida, const std::optional<proto::ErrorTavro>& error,
                           std::span<const std::uint8_t> errores) {
  if (error) {
    switch (error->codigo) {
      case 1: return "Frase incorrecta.";
      case 2: return fmt::format("Sin permiso para eso: {}.", error->mensaje);
      case 3: return "Este equipo no tiene la llave para firmar: hazlo desde el equipo administrador.";
      case 5: return "El panel pidió una orden no permitida (¿versiones distintas de tavro y tavro-panel?).";
      case 6: return "Hace falta ser administrador para eso.";
      case 7: return "Esta red la gestiona su administrador: este equipo no puede salir ni cambiar de red.";
      default: return primera_en_mayuscula(error->mensaje);
    }
  }
  // La última línea con algo: ahí deja la consola su "error: ...".
  const std::string texto = como_utf8(errores);
  std::string_view resto(texto);
  while (!resto.empty()) {
    // Cuts lines off the end. With "a\nb\n" the first cut is at 3 and leaves an empty line, the
    // next is at 1 and gives "b". The subtraction can't wrap, as resto isn't empty here.
    const std::size_t corte = resto.rfind('\n', resto.size() - 1);
    std::string_view linea = corte == std::string_view::npos ? resto : resto.substr(corte + 1);
    resto = corte == std::string_view::npos ? std::string_view{} : resto.substr(0, corte);
    if (!linea.empty() && linea.back() == '\r') linea.remove_suffix(1);
    const std::string_view limpia = ::tavro::unicode::recortar(linea);
    if (!limpia.empty()) return primera_en_mayuscula(limpia);
  }
  return fmt::format("tavro terminó con un error ({}).", sistema::texto_de_estado(codigo_de_salida));
}

}  // namespace panel
