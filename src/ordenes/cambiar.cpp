// `cambiar RED`: otra de las redes de este equipo pasa a ser la activa. Solo
// cambia la marca; el servicio lee la red nueva al arrancar.

#include <fmt/format.h>

#include "auditoria/auditoria.hpp"
#include "configuracion/configuracion.hpp"
#include "consola/salida.hpp"
#include "llave/archivos.hpp"
#include "ordenes/activar_servicio.hpp"
#include "ordenes/comunes.hpp"
#include "ordenes/membresia.hpp"
#include "proto/nombres.hpp"
#include "redes/alcance.hpp"
#include "redes/carpeta.hpp"
#include "tavro_windows/escritura.hpp"

namespace tavro::ordenes {

namespace {
constexpr std::uint32_t CODIGO_NO_EXISTE = 4;
}  // namespace

Hecho orden_cambiar(const proto::Argumentos& a) {
  TAVRO_PROBAR(const std::string red, una_posicional(a, "el nombre de la red (ver «tavro redes»)"));
  TAVRO_PROBAR(const auto c, Configuracion::cargar(a));
  TAVRO_COMPROBAR(redes::comprobar_red_gestionada(c));
  // Solo un nombre de carpeta válido: cualquier otro texto podría salir de
  // la carpeta de las redes («..», una ruta absoluta).
  if (!proto::nombre_valido(red, redes::LARGO_MAXIMO_CARPETA) ||
      !llave::es_archivo_normal(redes::ruta_de_red(c, red) / "estado"))
    return Error::con_codigo(fmt::format("este equipo no está en una red «{}» (ver «tavro redes»)", red),
                             CODIGO_NO_EXISTE);
  if (c.red && *c.red == red) return Error::mensaje(fmt::format("«{}» ya es la red activa", red), Categoria::otra);
  const auto bytes = std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(red.data()), red.size());
  TAVRO_COMPROBAR(windows::guardar_archivo(c.marca_activa(), bytes, true));
  auditoria::anotar(c.auditoria, fmt::format("red activa: «{}»", red));
  consola::escribir_salida(fmt::format("✓ Red activa: «{}».\n", red));
  activar_servicio(c.archivo_por_omision);
  return {};
}

}  // namespace tavro::ordenes
