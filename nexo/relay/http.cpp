/*
 * Parses a request header block in one pass: the first line is split into method, path and
 * version, then the remaining lines are scanned for Upgrade alone. Lines without a colon are
 * skipped rather than rejected.
 */
#include "http.hpp"

#include <algorithm>
#include <cctype>

namespace nexo::relay {

namespace {
std::string minusculas(std::string_view s) {
  std::string r(s);
  std::transform(r.begin(), r.end(), r.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return r;
}
std::string_view recortar(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}
}  // namespace

std::optional<Peticion> leer_peticion(std::string_view cabecera) {
  auto fin = cabecera.find("\r\n");
  if (fin == std::string_view::npos) return std::nullopt;
  const auto linea = cabecera.substr(0, fin);
  const auto e1 = linea.find(' ');
  // Searching from the right leaves any inner spaces in the path: "GET /a b HTTP/1.1" gives "/a
  // b".
  const auto e2 = linea.rfind(' ');
  if (e1 == std::string_view::npos || e2 == e1) return std::nullopt;
  Peticion p;
  p.metodo = std::string(linea.substr(0, e1));
  p.ruta = std::string(linea.substr(e1 + 1, e2 - e1 - 1));
  if (!linea.substr(e2 + 1).starts_with("HTTP/1.")) return std::nullopt;
  auto resto = cabecera.substr(fin + 2);
  while (!resto.empty()) {
    fin = resto.find("\r\n");
    const auto l = resto.substr(0, fin);
    // A last line without a line break is still processed, and the empty rest then ends the loop.
    resto = fin == std::string_view::npos ? std::string_view{} : resto.substr(fin + 2);
    const auto dp = l.find(':');
    if (dp == std::string_view::npos) continue;
    if (minusculas(recortar(l.substr(0, dp))) == "upgrade") p.upgrade = std::string(recortar(l.substr(dp + 1)));
  }
  return p;
}

}  // namespace nexo::relay
