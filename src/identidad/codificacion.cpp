// El estado como mensaje `Estado`: construirlo desde uno y escribirlo.

#include "identidad/codificacion.hpp"

#include <fmt/format.h>

#include "identidad/estado.hpp"
#include "identidad/firma.hpp"
#include "registro/capas.hpp"
#include "tavro_windows/archivos.hpp"

namespace tavro::identidad {

Resultado<EstadoRed> EstadoRed::desde_mensaje(const proto::Estado& mensaje, std::uint64_t t,
                                              std::size_t* sin_comprobar) {
  if (auto r = comprobar_llave(mensaje.raiz); !r) return std::move(r).error().contexto("llave raíz");
  auto estado = EstadoRed::nuevo(a_bytes32(std::span<const std::uint8_t>(mensaje.raiz)));
  // Las marcas antes que las declaraciones: un certificado podado no vuelve.
  for (const auto& marca : mensaje.marcas) {
    if (auto r = comprobar_llave(marca.equipo); !r) return std::move(r).error().contexto("marca");
    estado.marcas_[a_bytes32(std::span<const std::uint8_t>(marca.equipo))] = marca.serie;
  }
  const auto lote = estado.aplicar_lote(mensaje.declaraciones, t);
  if (sin_comprobar) *sin_comprobar = lote.sin_comprobar;
  if (const auto& origen = mensaje.origen; origen && origen->tipo == numero(TipoDeclaracion::rotacion) &&
                                            verificar_declaracion(*origen).ok()) {
    const auto rot = proto::Rotacion::decodificar(origen->cuerpo);
    if (rot.ok() && rot->nueva && rot->nueva->raiz.size() == 32 && estado.es_raiz(rot->nueva->raiz))
      estado.rotacion_ = *origen;
  }
  return estado;
}

proto::Estado EstadoRed::a_mensaje() const {
  proto::Estado m;
  m.raiz.assign(raiz_.begin(), raiz_.end());
  const auto vigentes = declaraciones_vigentes();
  m.declaraciones.reserve(vigentes.size());
  for (const auto* f : vigentes) m.declaraciones.push_back(*f);
  m.origen = rotacion_;
  for (const auto& [equipo, serie] : marcas_) {
    proto::Marca marca;
    marca.equipo.assign(equipo.begin(), equipo.end());
    marca.serie = serie;
    m.marcas.push_back(std::move(marca));
  }
  return m;
}

proto::Bytes EstadoRed::codificar() const { return a_mensaje().a_bytes(); }

Resultado<EstadoRed> decodificar_estado(std::span<const std::uint8_t> bytes, std::uint64_t t,
                                        std::size_t* sin_comprobar) {
  TAVRO_PROBAR(const auto mensaje, proto::Estado::decodificar(bytes).contexto("estado mal codificado"));
  return EstadoRed::desde_mensaje(mensaje, t, sin_comprobar);
}

Resultado<std::optional<EstadoRed>> leer_estado(const std::filesystem::path& ruta, std::uint64_t t,
                                                const LectorProtegido& lector) {
  auto leido = lector(ruta);
  if (!leido.ok()) return std::move(leido).error().contexto(fmt::format("no se pudo leer {}", ruta.string()));
  if (!leido->has_value()) return std::optional<EstadoRed>{};
  // Los bytes van en un `Secreto`: se borran al salir por cualquier camino.
  const Secreto bytes = std::move(**leido);
  std::size_t sin_comprobar = 0;
  auto estado = decodificar_estado(bytes.bytes(), t, &sin_comprobar);
  if (!estado.ok()) return std::move(estado).error().contexto(fmt::format("estado inválido en {}", ruta.string()));
  // Todo lo guardado se comprobó al aceptarse: una firma que ya no verifica
  // es un archivo que cambió en el disco. Se deja, como cualquier declaración
  // que no vale, pero se dice: sin esto la red quedaría a medias en silencio
  // y el fallo aparecería más tarde con otro nombre.
  if (sin_comprobar > 0)
    TAVRO_AVISO("tavro::identidad",
                fmt::format("el estado guardado en {} tiene {} declaraciones que no se pueden comprobar "
                            "(¿archivo dañado?)",
                            ruta.string(), sin_comprobar));
  return std::optional<EstadoRed>(std::move(estado).valor());
}

Resultado<std::optional<Secreto>> leer_protegido_si_existe(const std::filesystem::path& ruta) {
  auto r = windows::leer_protegido(ruta.string());
  if (r.ok()) return std::optional<Secreto>(std::move(r).valor());
  if (r.error().categoria() == Categoria::no_encontrado) return std::optional<Secreto>{};
  return std::move(r).error();
}

Resultado<std::optional<EstadoRed>> leer_estado(const std::filesystem::path& ruta, std::uint64_t t) {
  return leer_estado(ruta, t, leer_protegido_si_existe);
}

}  // namespace tavro::identidad
