/*
 * Supplies the state decoder with a reader that goes through the protected file access.
 */
#include "redes/estado_protegido.hpp"

#include "redes/archivo.hpp"
#include "tavro_windows/archivos.hpp"

namespace tavro::redes {

const identidad::LectorProtegido& lector_protegido() {
  // Built on first use and kept until the process ends, so the returned reference stays valid.
  static const identidad::LectorProtegido lector =
      [](const std::filesystem::path& ruta) -> Resultado<std::optional<Secreto>> {
    auto leido = windows::leer_protegido(texto_de_ruta(ruta));
    if (leido) return std::optional<Secreto>(std::move(leido).valor());
    // Only a missing file becomes nothing; any other failure stays an error, so a rejected file is
    // not mistaken for an absent state.
    if (leido.error().tiene_categoria(Categoria::no_encontrado)) return std::optional<Secreto>{};
    return std::move(leido).error();
  };
  return lector;
}

Resultado<std::optional<identidad::EstadoRed>> leer_estado_protegido(const std::filesystem::path& ruta,
                                                                     std::uint64_t t) {
  return identidad::leer_estado(ruta, t, lector_protegido());
}

}  // namespace tavro::redes
