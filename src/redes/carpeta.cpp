#include "redes/carpeta.hpp"

#include <fmt/format.h>

#include "proto/nombres.hpp"
#include "tavro_windows/escritura.hpp"
#include "tavro/ruta.hpp"

namespace tavro::redes {

bool carpeta_valida(std::string_view nombre) { return proto::nombre_valido(nombre, LARGO_MAXIMO_CARPETA); }

std::filesystem::path ruta_de_red(const CarpetaDeDatos& configuracion, std::string_view carpeta) {
  return configuracion.directorio / "redes" / std::filesystem::u8path(carpeta);
}

std::string candidato_de_carpeta(std::string_view base, std::uint64_t n) {
  if (n <= 1) return std::string(base);
  const std::string sufijo = fmt::format("-{}", n);
  // Con una base de 60 caracteres, "-100" ya no cabe en 63: se acorta la base
  // en lugar de dar un nombre que el listado no reconocería. Un "-" final de
  // la base acortada se quita para no dejar "--" antes del número.
  std::string_view cabeza = base.substr(0, std::min(base.size(), LARGO_MAXIMO_CARPETA - sufijo.size()));
  while (cabeza.size() > 1 && cabeza.back() == '-') cabeza.remove_suffix(1);
  return fmt::format("{}{}", cabeza, sufijo);
}

Hecho elegir_carpeta(CarpetaDeDatos& configuracion, std::string_view nombre) {
  const std::string_view base = proto::nombre_valido(nombre, LARGO_MAXIMO_BASE) ? nombre : "red";
  for (std::uint64_t n = 1;; ++n) {
    const std::string candidato = candidato_de_carpeta(base, n);
    const auto ruta = ruta_de_red(configuracion, candidato);
    // Sin seguir enlaces: un enlace con ese nombre, aunque apunte a nada,
    // ocupa el nombre.
    std::error_code ec;
    const auto estado = std::filesystem::symlink_status(ruta, ec);
    if (ec && estado.type() != std::filesystem::file_type::not_found)
      return Error::sistema(ec.message(), Categoria::otra, ec.value())
          .contexto(fmt::format("no se pudo ver si existe {}", texto_de_ruta(ruta)));
    if (estado.type() != std::filesystem::file_type::not_found) continue;
    configuracion.fijar_red_activa(candidato);
    // La red aún no tiene llave propia: `guardar_red` moverá la preparada.
    configuracion.llave = configuracion.directorio / "llave";
    return {};
  }
}

}  // namespace tavro::redes
