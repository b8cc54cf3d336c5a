/*
 * Parses a comma-separated list of logging directives and answers which levels a destination may
 * log. A bare level sets the default, while "destination=level" applies to that destination and
 * those nested under it. Parsing leaves the directives ordered from longest to shortest name, and
 * the lookup depends on that order because it stops at the first one that matches.
 */
#include "registro/filtro.hpp"

#include <algorithm>
#include <cctype>

namespace tavro::registro {

namespace {
std::string_view recortar(std::string_view t) {
  while (!t.empty() && (t.front() == ' ' || t.front() == '\t')) t.remove_prefix(1);
  while (!t.empty() && (t.back() == ' ' || t.back() == '\t')) t.remove_suffix(1);
  return t;
}

bool igual_sin_mayusculas(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}

// Un nivel de directiva ("off" apaga); nada si el texto no es un nivel.
struct NivelLeido {
  std::optional<NivelRegistro> maximo;  // nada = apagado
};

// Two layers of "nothing": an empty result means the text is not a level, while a result whose
// `maximo` is empty means "off". Callers must test the outer one before using the inner.
std::optional<NivelLeido> leer_nivel(std::string_view t) {
  static constexpr std::pair<std::string_view, NivelRegistro> NOMBRES[] = {
      {"error", NivelRegistro::error}, {"warn", NivelRegistro::aviso},       {"info", NivelRegistro::info},
      {"debug", NivelRegistro::depuracion}, {"trace", NivelRegistro::traza}};
  for (const auto& [nombre, nivel] : NOMBRES)
    if (igual_sin_mayusculas(t, nombre)) return NivelLeido{nivel};
  if (igual_sin_mayusculas(t, "off")) return NivelLeido{std::nullopt};
  return std::nullopt;
}

Error nivel_desconocido(std::string_view t) {
  return Error::mensaje("nivel de registro desconocido «" + std::string(t) + "»", Categoria::entrada_invalida);
}

bool destino_valido(std::string_view d) {
  return !d.empty() && std::all_of(d.begin(), d.end(), [](char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == ':' || c == '-';
  });
}

// Matches whole "::" segments, not bare prefixes: "tavro::api" covers "tavro::api" and
// "tavro::api::x", but not "tavro::apis".
bool cubre(std::string_view directiva, std::string_view destino) {
  if (destino.size() < directiva.size() || destino.substr(0, directiva.size()) != directiva) return false;
  return destino.size() == directiva.size() || destino.substr(directiva.size(), 2) == "::";
}
}  // namespace

Resultado<Filtro> Filtro::analizar(std::string_view texto) {
  Filtro f;
  bool alguna = false;
  while (true) {
    const auto coma = texto.find(',');
    const std::string_view pieza = recortar(texto.substr(0, coma));
    // Empty pieces are skipped, so "info," parses, whereas "," alone ends in the empty filter
    // error below.
    if (!pieza.empty()) {
      alguna = true;
      const auto igual = pieza.find('=');
      if (igual == std::string_view::npos) {
        const auto nivel = leer_nivel(pieza);
        if (!nivel) return nivel_desconocido(pieza);
        f.por_omision_ = nivel->maximo;
      } else {
        const std::string_view destino = recortar(pieza.substr(0, igual));
        const std::string_view nombre = recortar(pieza.substr(igual + 1));
        if (!destino_valido(destino))
          return Error::mensaje("destino de registro inválido «" + std::string(destino) + "»",
                                Categoria::entrada_invalida);
        const auto nivel = leer_nivel(nombre);
        if (!nivel) return nivel_desconocido(nombre);
        // Una directiva repetida sustituye a la anterior.
        std::erase_if(f.directivas_, [&](const Directiva& d) { return d.destino == destino; });
        f.directivas_.push_back(Directiva{std::string(destino), nivel->maximo});
      }
    }
    if (coma == std::string_view::npos) break;
    texto.remove_prefix(coma + 1);
  }
  if (!alguna) return Error::mensaje("filtro de registro vacío", Categoria::entrada_invalida);
  // Longest first, so the most specific directive wins whatever order they were written in. With
  // "info,tavro=off,tavro::api=debug", "tavro::api::x" gets debug, "tavro::red" is off and "otro"
  // falls back to info.
  std::stable_sort(f.directivas_.begin(), f.directivas_.end(),
                   [](const Directiva& a, const Directiva& b) { return a.destino.size() > b.destino.size(); });
  return f;
}

std::optional<NivelRegistro> Filtro::maximo(std::string_view destino) const {
  for (const Directiva& d : directivas_)
    if (cubre(d.destino, destino)) return d.maximo;
  return por_omision_;
}

// Relies on the enum numbering more severe levels lower: a maximum of info admits error and warn
// but not debug. An empty maximum rejects every level, error included.
bool Filtro::permite(std::string_view destino, NivelRegistro nivel) const {
  const auto m = maximo(destino);
  return m.has_value() && static_cast<int>(nivel) <= static_cast<int>(*m);
}

}  // namespace tavro::registro
