#include "redes/listado.hpp"

#include <algorithm>

#include "identidad/tiempo.hpp"
#include "redes/carpeta.hpp"
#include "identidad/codificacion.hpp"

namespace tavro::redes {

namespace {

// Un nombre de carpeta de red es ASCII: se comprueba sobre el nombre nativo
// (UTF-16 en Windows) sin convertirlo, así un nombre que no es texto válido
// se descarta sin más.
std::optional<std::string> nombre_de_carpeta(const std::filesystem::path& nombre) {
  const auto& nativo = nombre.native();
  std::string texto;
  texto.reserve(nativo.size());
  for (const auto c : nativo) {
    if (static_cast<std::uint32_t>(c) > 0x7f) return std::nullopt;
    texto.push_back(static_cast<char>(c));
  }
  if (!carpeta_valida(texto)) return std::nullopt;
  return texto;
}

}  // namespace

RecorridoRedes::RecorridoRedes(const CarpetaDeDatos& configuracion, std::uint64_t t)
    : carpeta_(configuracion.directorio / "redes"), t_(t) {
  std::error_code ec;
  it_ = std::filesystem::directory_iterator(carpeta_, ec);
  if (ec) it_ = {};
}

std::optional<EntradaRed> siguiente_red(RecorridoRedes& r) {
  const std::filesystem::directory_iterator fin;
  while (r.it_ != fin) {
    const auto nombre = nombre_de_carpeta(r.it_->path().filename());
    std::error_code ec;
    r.it_.increment(ec);
    // Una entrada que no se puede leer deja el recorrido sin más entradas.
    if (ec) r.it_ = {};
    if (!nombre) continue;
    EntradaRed entrada{*nombre, std::nullopt};
    auto leido = identidad::leer_estado((r.carpeta_ / *nombre) / "estado", r.t_);
    if (leido && leido->has_value()) entrada.estado = std::move(**leido);
    return entrada;
  }
  return std::nullopt;
}

std::vector<EntradaRed> listar(const CarpetaDeDatos& configuracion, std::uint64_t t) {
  std::vector<EntradaRed> entradas;
  RecorridoRedes recorrido(configuracion, t);
  while (auto e = siguiente_red(recorrido)) entradas.push_back(std::move(*e));
  std::stable_sort(entradas.begin(), entradas.end(),
                   [](const EntradaRed& a, const EntradaRed& b) { return a.carpeta < b.carpeta; });
  return entradas;
}

std::vector<EntradaRed> listar(const CarpetaDeDatos& configuracion) {
  return listar(configuracion, identidad::ahora_unix());
}

std::optional<std::string> buscar_por_raiz(const CarpetaDeDatos& configuracion,
                                           std::span<const std::uint8_t, 32> raiz) {
  for (const auto& entrada : listar(configuracion)) {
    if (entrada.estado && std::equal(raiz.begin(), raiz.end(), entrada.estado->raiz().begin()))
      return entrada.carpeta;
  }
  return std::nullopt;
}

}  // namespace tavro::redes
