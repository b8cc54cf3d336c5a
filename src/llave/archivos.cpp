#include "llave/archivos.hpp"

#include <fmt/format.h>
#include <fstream>
#include <iterator>

#include "identidad/id_equipo.hpp"
#include "llave/llave_cifrada.hpp"
#include "tavro/ruta.hpp"
#include "tavro/aleatorio.hpp"
#include "tavro/unicode.hpp"
#include "tavro_windows/archivos.hpp"
#include "tavro_windows/escritura.hpp"

namespace tavro::llave {

Hecho cifrar_llave(const std::filesystem::path& ruta, std::span<const std::uint8_t> semilla,
                   std::span<const std::uint8_t> frase) {
  TAVRO_PROBAR(auto imagen, sellar_llave(semilla, frase));
  // Una llave se crea como nueva: nunca reemplaza a otra.
  return windows::guardar_archivo(ruta, imagen, false);
}

Resultado<Secreto> descifrar_llave(const std::filesystem::path& ruta, std::span<const std::uint8_t> frase) {
  auto imagen = windows::leer_protegido(texto_de_ruta(ruta));
  if (!imagen) return std::move(imagen).error().contexto(fmt::format("no se pudo leer {}", texto_de_ruta(ruta)));
  return abrir_llave(imagen->bytes(), frase, texto_de_ruta(ruta));
}

Resultado<Secreto> leer_llave_plana(const std::filesystem::path& ruta) {
  TAVRO_PROBAR(Secreto datos, windows::leer_protegido(texto_de_ruta(ruta)));
  if (datos.size() != 32) return Error::mensaje(fmt::format("{} no contiene una llave válida", texto_de_ruta(ruta)));
  return datos;
}

Resultado<LlaveDeEquipo> llave_de_equipo(const std::filesystem::path& ruta) {
  auto existente = leer_llave_plana(ruta);
  if (existente) return LlaveDeEquipo{std::move(existente).valor(), false};
  // Solo la falta del archivo autoriza a crear una: cualquier otro fallo
  // (tamaño, dueño, permisos) podría esconder la llave de verdad.
  if (!existente.error().tiene_categoria(Categoria::no_encontrado)) return std::move(existente).error();
  Secreto semilla(32);
  bytes_al_azar(semilla.bytes());
  TAVRO_COMPROBAR(windows::guardar_archivo(ruta, semilla.bytes(), false));
  return LlaveDeEquipo{std::move(semilla), true};
}

std::filesystem::path ruta_publica(const std::filesystem::path& ruta_llave) {
  auto r = ruta_llave;
  if (r.has_extension()) r.replace_extension("pub");
  else r += ".pub";
  return r;
}

bool es_archivo_normal(const std::filesystem::path& ruta) {
  std::error_code ec;
  const auto estado = std::filesystem::symlink_status(ruta, ec);
  return !ec && std::filesystem::is_regular_file(estado);
}

std::optional<std::array<std::uint8_t, 32>> leer_llave_publica(const std::filesystem::path& ruta_llave) {
  std::ifstream f(ruta_publica(ruta_llave), std::ios::binary);
  if (!f) return std::nullopt;
  std::string contenido;
  char trozo[256];
  f.read(trozo, sizeof trozo);
  contenido.assign(trozo, static_cast<std::size_t>(f.gcount()));
  // Una pista de 256 bytes o más no es un archivo que escribiera Tavro.
  if (contenido.size() >= 256 || f.bad() || !unicode::utf8_valido(contenido)) return std::nullopt;
  const auto id = identidad::analizar_id_equipo(unicode::recortar(contenido));
  if (!id || !es_archivo_normal(ruta_llave)) return std::nullopt;
  return id;
}

}  // namespace tavro::llave
