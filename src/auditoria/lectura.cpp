/*
 * Reads the whole audit file into memory, checks it and cuts it into entries, in file order. The
 * reader hands the text to the splitter, which passes one line at a time, terminator included, to
 * the line parser. Failures carry the path as context.
 */
#include <fstream>
#include <iterator>
#include <system_error>

#include "auditoria/auditoria.hpp"
#include "registro/anexo.hpp"
#include "tavro/unicode.hpp"

namespace tavro::auditoria {

EntradaAuditoria partir_linea_de_auditoria(std::string_view linea) {
  // LF goes before CR: in the other order, the CR of a CR LF ending would stay in the event.
  if (linea.ends_with('\n')) linea.remove_suffix(1);
  if (linea.ends_with('\r')) linea.remove_suffix(1);
  const auto blanco = linea.find(' ');
  if (blanco == std::string_view::npos) return EntradaAuditoria{{}, std::string(linea)};
  // Later blanks stay in the event: "a b c" gives "a" and "b c".
  return EntradaAuditoria{std::string(linea.substr(0, blanco)), std::string(linea.substr(blanco + 1))};
}

std::vector<EntradaAuditoria> partir_auditoria(std::string_view texto) {
  std::vector<EntradaAuditoria> entradas;
  while (!texto.empty()) {
    const auto fin = texto.find('\n');
    // Counting the LF makes each pass consume at least one character, so the loop ends even on
    // blank lines, which yield an empty entry.
    const std::size_t largo = fin == std::string_view::npos ? texto.size() : fin + 1;
    entradas.push_back(partir_linea_de_auditoria(texto.substr(0, largo)));
    texto.remove_prefix(largo);
  }
  return entradas;
}

Resultado<std::vector<EntradaAuditoria>> leer_auditoria(const std::filesystem::path& ruta) {
  const std::string contexto = "no se pudo leer " + texto_de_ruta(ruta);
  std::error_code ec;
  const auto estado = std::filesystem::status(ruta, ec);
  // A missing file may also set ec; it is let through here so the existence check below returns an
  // empty list.
  if (ec && ec != std::errc::no_such_file_or_directory)
    return Error::sistema(ec.message(), Categoria::otra, ec.value()).contexto(contexto);
  if (!std::filesystem::exists(estado)) return std::vector<EntradaAuditoria>{};
  std::ifstream archivo(ruta, std::ios::binary);
  if (!archivo) return Error::mensaje("no se pudo abrir", Categoria::otra).contexto(contexto);
  const std::string texto((std::istreambuf_iterator<char>(archivo)), std::istreambuf_iterator<char>());
  if (archivo.bad()) return Error::mensaje("error de lectura", Categoria::otra).contexto(contexto);
  if (!unicode::utf8_valido(texto))
    return Error::mensaje("el texto no es UTF-8 válido", Categoria::datos_invalidos).contexto(contexto);
  return partir_auditoria(texto);
}

}  // namespace tavro::auditoria
