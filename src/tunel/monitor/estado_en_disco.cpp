#include "tunel/monitor/estado_en_disco.hpp"

#include <filesystem>

#include <fmt/format.h>

#include "auditoria/auditoria.hpp"
#include "identidad/codificacion.hpp"
#include "redes/cerrojo.hpp"
#include "registro/capas.hpp"
#include "tavro/hex.hpp"
#include "tavro/ruta.hpp"
#include "tavro_windows/escritura.hpp"

namespace tavro::monitor {

namespace {

constexpr std::string_view DESTINO = "tavro::tunel::monitor";

}  // namespace

Hecho guardar_estado_fundido(const redes::CarpetaDeDatos& carpeta, identidad::EstadoRed& estado,
                             std::uint64_t ahora) {
  TAVRO_PROBAR(auto cerrojo, redes::tomar_cerrojo(carpeta));
  // Con el cerrojo tomado ninguna orden escribe: lo que haya en el archivo es
  // lo último, y lo que se escriba después de fundirlo lo incluye.
  // Un archivo que no se puede leer, o que ya es de otra red (el cambio a la
  // red rotada lo escribió), no se pisa: el estado en memoria sigue por
  // delante y el siguiente guardado lo vuelve a intentar.
  TAVRO_PROBAR(auto en_disco, identidad::leer_estado(carpeta.estado, ahora));
  if (en_disco) {
    if (en_disco->raiz() != estado.raiz()) return Error::mensaje("el estado en disco es de otra red");
    std::vector<proto::Firmado> suyas;
    for (const auto* f : en_disco->declaraciones_vigentes()) suyas.push_back(*f);
    estado.aplicar_declaraciones(std::move(suyas), ahora);
  }
  const auto bytes = estado.codificar();
  return windows::guardar_archivo(carpeta.estado, bytes, true);
}

void guardar_estado(const redes::CarpetaDeDatos& carpeta, identidad::EstadoRed& estado, std::uint64_t ahora) {
  if (auto r = guardar_estado_fundido(carpeta, estado, ahora); !r.ok())
    TAVRO_AVISO(DESTINO, fmt::format("no se pudo guardar el estado: {}", r.error().texto()));
}

Resultado<std::optional<identidad::EstadoRed>> cambiar_a_red_rotada(const Configuracion& configuracion,
                                                                     const identidad::Bytes32& equipo,
                                                                     const identidad::EstadoRed& estado) {
  if (!estado.rotada() || !estado.rotada()->nueva) return std::optional<identidad::EstadoRed>{};
  if (situacion_de_equipo(estado, equipo) != SituacionEquipo::EnLaRed)
    return Error::mensaje("este equipo ya no está en la red");
  const auto& nueva = *estado.rotada()->nueva;
  const auto bytes = nueva.codificar();
  TAVRO_COMPROBAR(windows::guardar_archivo(configuracion.estado, bytes, true));
  const auto id = a_hex(nueva.id_red());
  auditoria::anotar(configuracion.auditoria, fmt::format("la red rotó: ahora es la red id={}", id));
  TAVRO_INFO(DESTINO, "la red rotó: se cambia a la nueva", registro::campo("id", id));
  return std::optional<identidad::EstadoRed>(nueva);
}

void apartar_red(const Configuracion& configuracion, SituacionEquipo situacion) {
  const auto fuera = configuracion.estado.parent_path() / "fuera";
  std::error_code ec;
  std::filesystem::rename(configuracion.estado, fuera, ec);
  if (ec) {
    TAVRO_AVISO(DESTINO, fmt::format("no se pudo apartar el estado: {}", ec.message()));
  } else {
    auditoria::anotar(configuracion.auditoria, fmt::format("{}: el servicio se detiene (estado apartado en {})",
                                                           texto_de_salida(situacion), texto_de_ruta(fuera)));
  }
  if (configuracion.red) std::filesystem::remove(configuracion.marca_activa(), ec);
}

}  // namespace tavro::monitor
