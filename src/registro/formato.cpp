/*
 * Builds the text of a log line and the pieces it is made of: offset, date, time and message. Both
 * line formatters end in one internal function, which trims the message, flattens its line feeds
 * and adds the closing one. Trimming walks back from the end one UTF-8 character at a time.
 */
#include "registro/formato.hpp"

#include <fmt/format.h>

#include <cstdint>
#include <cstdlib>

#include "tavro/unicode.hpp"

namespace tavro::registro {

namespace {
// Último carácter UTF-8 de `t`: su punto de código y sus bytes. Un byte que no
// forma un carácter válido se devuelve como tal, y no es blanco.
std::pair<char32_t, std::size_t> ultimo_caracter(std::string_view t) {
  const auto b = [&](std::size_t i) { return static_cast<unsigned char>(t[i]); };
  const std::size_t n = t.size();
  // The text must not be empty, or n - 1 wraps around; recortar_final checks that before each
  // call.
  std::size_t inicio = n - 1;
  while (inicio > 0 && n - inicio < 4 && (b(inicio) & 0xC0) == 0x80) --inicio;
  const unsigned char primero = b(inicio);
  std::size_t largo;
  char32_t c;
  if (primero < 0x80) { largo = 1; c = primero; }
  else if ((primero & 0xE0) == 0xC0) { largo = 2; c = primero & 0x1F; }
  else if ((primero & 0xF0) == 0xE0) { largo = 3; c = primero & 0x0F; }
  else if ((primero & 0xF8) == 0xF0) { largo = 4; c = primero & 0x07; }
  else return {0xFFFFFFFF, 1};
  // The length announced by the lead byte must reach exactly to the end: in "é" followed by a
  // stray 0x80 the lead announces 2 bytes but 3 remain, so only the last byte is taken.
  if (inicio + largo != n) return {0xFFFFFFFF, 1};
  for (std::size_t i = inicio + 1; i < n; ++i) c = (c << 6) | (b(i) & 0x3F);
  return {c, largo};
}

void anadir_aplanado(std::string& salida, std::string_view texto) {
  for (char c : texto) {
    if (c == '\n') salida += " \u23CE ";
    else salida += c;
  }
}

std::string linea(const std::string_view* hora, ClaseDeProceso proceso, NivelRegistro nivel,
                  std::string_view destino, std::string_view mensaje) {
  std::string s;
  s.reserve((hora != nullptr ? hora->size() : 0) + destino.size() + mensaje.size() + 24);
  if (hora != nullptr) {
    s += *hora;
    s += ' ';
  }
  s += palabra(proceso);
  s += ' ';
  s += palabra(nivel);
  s += ' ';
  s += destino;
  s += ": ";
  // Trimming goes before flattening: the other way round, a final LF would already have become a
  // mark and would stay in the line.
  anadir_aplanado(s, recortar_final(mensaje));
  s += '\n';
  return s;
}
}  // namespace

std::string texto_de_desfase(int desfase) {
  // The sign is taken apart from the digits, so -1800 gives "-00:30"; for -12600, 12600 / 3600 = 3
  // and 210 % 60 = 30 give "-03:30".
  const int absoluto = std::abs(desfase);
  return fmt::format("{}{:02}:{:02}", desfase < 0 ? '-' : '+', absoluto / 3600, absoluto / 60 % 60);
}

std::string texto_de_fecha(const std::chrono::year_month_day& f) {
  return fmt::format("{:04}-{:02}-{:02}", static_cast<int>(f.year()), static_cast<unsigned>(f.month()),
                     static_cast<unsigned>(f.day()));
}

std::string texto_de_hora(const HoraLocal& h) {
  return fmt::format("{}T{:02}:{:02}:{:02}.{:03}{}", texto_de_fecha(h.fecha), h.hora, h.minuto, h.segundo,
                     h.milisegundo, texto_de_desfase(h.desfase));
}

std::string marca_de_tiempo(const RelojDePared& reloj) { return texto_de_hora(reloj.ahora()); }

std::string aplanar_mensaje(std::string_view texto) {
  std::string s;
  s.reserve(texto.size());
  anadir_aplanado(s, texto);
  return s;
}

// Returns a view of the same bytes, so the caller's text must outlive it.
std::string_view recortar_final(std::string_view texto) {
  while (!texto.empty()) {
    const auto [c, largo] = ultimo_caracter(texto);
    // Blanco de Unicode (propiedad White_Space), el mismo de todo el programa.
    if (!unicode::es_blanco(c)) break;
    texto.remove_suffix(largo);
  }
  return texto;
}

std::string formatear_linea(std::string_view hora, ClaseDeProceso proceso, NivelRegistro nivel,
                            std::string_view destino, std::string_view mensaje) {
  // A non-null pointer is what asks for the time, so an empty hora still leaves its separating
  // space.
  return linea(&hora, proceso, nivel, destino, mensaje);
}

std::string formatear_linea_sin_hora(ClaseDeProceso proceso, NivelRegistro nivel, std::string_view destino,
                                     std::string_view mensaje) {
  return linea(nullptr, proceso, nivel, destino, mensaje);
}

}  // namespace tavro::registro
