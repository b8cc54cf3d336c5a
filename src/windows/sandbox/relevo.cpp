/*
 * Carries the child's error output to the launcher's log. `hilo_de_registro` reads blocks until
 * the end or an error, `PartidorDeLineas` joins them into lines that may span several reads, and
 * `relevar_linea` cleans and stamps each one before it goes to the log file, standard error or
 * both. Blank lines are dropped on the way.
 */
#include "windows/sandbox/relevo.hpp"

#include <fmt/format.h>

#include <array>
#include <cstdlib>

#include "registro/archivo.hpp"
#include "registro/anexo.hpp"
#include "registro/formato.hpp"
#include "registro/linea.hpp"
#include "tavro/unicode.hpp"

namespace tavro::sandbox {

namespace {

// Bytes del final que empiezan un carácter que no está entero.
std::size_t incompleto_al_final(std::string_view s) {
  const std::size_t n = s.size();
  // A UTF-8 character has at most four bytes, so an unfinished one has its first byte within the
  // last three. With E2 82 at the end, 82 is skipped and E2 announces 3 bytes where there are 2,
  // so the result is 2.
  for (std::size_t atras = 1; atras <= 3 && atras <= n; ++atras) {
    const auto c = static_cast<unsigned char>(s[n - atras]);
    if ((c & 0xC0) == 0x80) continue;  // continuación: seguir mirando atrás
    const std::size_t largo = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
    return largo > atras ? atras : 0;
  }
  return 0;
}

// El tabulador pasa: en una línea de registro no mueve el cursor a ningún
// sitio peligroso y muchos mensajes lo usan para alinear.
bool se_neutraliza(char32_t c) { return unicode::es_control(c) && c != U'\t'; }

}  // namespace

void PartidorDeLineas::anadir(std::span<const std::uint8_t> bytes, const std::function<void(std::string_view)>& linea) {
  for (const std::uint8_t b : bytes) {
    pendiente_.push_back(static_cast<char>(b));
    if (b == '\n') {
      // The view points into `pendiente_`, so it is good only during the call.
      linea(pendiente_);
      pendiente_.clear();
    } else if (pendiente_.size() >= TOPE_DE_LINEA) {
      const std::size_t resto = incompleto_al_final(pendiente_);
      // The tail is copied before the resize discards it. With 16383 letters and the first byte of
      // "ñ", `resto` is 1: a line of 16383 bytes goes out and that byte waits for its partner.
      const std::string cola = pendiente_.substr(pendiente_.size() - resto);
      pendiente_.resize(pendiente_.size() - resto);
      linea(pendiente_);
      pendiente_ = cola;
    }
  }
}

void PartidorDeLineas::terminar(const std::function<void(std::string_view)>& linea) {
  if (!pendiente_.empty()) linea(pendiente_);
  pendiente_.clear();
}

std::optional<LineaRelevada> relevar_linea(std::string_view bruta, std::string_view hora) {
  while (!bruta.empty() && (bruta.back() == '\n' || bruta.back() == '\r')) bruta.remove_suffix(1);
  if (bruta.empty()) return std::nullopt;
  // Solo texto: unos bytes que no son UTF-8 (la llave en bruto lo sería) no se copian.
  if (!unicode::utf8_valido(bruta) || bruta.find('\0') != std::string_view::npos) {
    const std::string aviso = fmt::format("línea del proceso de red omitida: no es texto ({} bytes)", bruta.size());
    return LineaRelevada{registro::formatear_linea(hora, registro::ClaseDeProceso::red, registro::NivelRegistro::aviso,
                                                   "tavro::salida", aviso),
                         registro::NivelRegistro::aviso};
  }
  std::string limpia;
  limpia.reserve(bruta.size());
  // No increment here: `siguiente` moves `i` past the character it reads.
  for (std::size_t i = 0; i < bruta.size();) {
    const char32_t c = unicode::siguiente(bruta, i);
    unicode::anadir_utf8(limpia, se_neutraliza(c) ? char32_t{0xFFFD} : c);
  }
  auto sellada = registro::sellar_linea_de_red(limpia, hora);
  return LineaRelevada{std::move(sellada.linea), sellada.nivel};
}

void hilo_de_registro(windows::Handle lectura) {
  PartidorDeLineas partidor;
  const auto escribir = [](std::string_view bruta) {
    auto l = relevar_linea(bruta, registro::marca_de_tiempo());
    if (!l) return;
    if (registro::preparado()) registro::escribir(l->linea);
    // Detail reaches standard error only if TAVRO_LOG exists, even empty; a prepared log file gets
    // it regardless.
    const bool detalle = l->nivel == registro::NivelRegistro::depuracion || l->nivel == registro::NivelRegistro::traza;
    if (!detalle || std::getenv("TAVRO_LOG") != nullptr) registro::escribir_error_estandar(l->linea);
  };
  std::array<std::uint8_t, BLOQUE_DE_LECTURA> bloque{};
  for (;;) {
    auto n = leer_registro(lectura, bloque);
    if (!n.ok() || *n == 0) break;
    partidor.anadir(std::span(bloque).first(*n), escribir);
  }
  partidor.terminar(escribir);
}

}  // namespace tavro::sandbox
