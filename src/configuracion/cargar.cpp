// La carga de la configuración: el archivo, las reglas del final, la marca
// de la red activa, y el estado de esa red para las órdenes que lo usan.

#include <fmt/format.h>

#include "configuracion/configuracion.hpp"
#include "configuracion/lectura.hpp"
#include "identidad/codificacion.hpp"
#include "identidad/tiempo.hpp"
#include "proto/nombres.hpp"
#include "registro/nivel.hpp"
#include "tavro/ruta.hpp"
#include "tavro/unicode.hpp"
#include "tavro_windows/escritura.hpp"
#include "tavro_windows/seguridad.hpp"

namespace tavro {

namespace {

std::string texto(const std::filesystem::path& ruta) { return texto_de_ruta(ruta); }

// Lo más largo que puede ser el nombre de una red en la marca.
constexpr std::size_t LARGO_MAXIMO_RED = 63;

}  // namespace

Exigencia exigencia_del_proceso() {
  if (registro::clase_de_proceso() == registro::ClaseDeProceso::monitor) return Exigencia::de_administracion;
  return windows::es_administrador() ? Exigencia::de_administracion : Exigencia::ninguna;
}

Hecho leer_marca_activa(Configuracion& c) {
  const auto marca = c.marca_activa();
  auto leida = leer_texto_de_archivo(marca, Exigencia::ninguna);
  std::optional<std::string> red;
  if (leida.ok()) {
    const auto nombre = unicode::recortar(*leida);
    if (!proto::nombre_valido(nombre, LARGO_MAXIMO_RED))
      return Error::mensaje(fmt::format("{} no contiene un nombre de red válido", texto(marca)),
                            Categoria::datos_invalidos);
    red = std::string(nombre);
  } else if (leida.error().externo().categoria == Categoria::permiso_denegado) {
    // Un usuario sin permisos en la carpeta de datos: las órdenes que no
    // necesitan la red siguen, y `red_activa` lo dirá si hace falta.
    c.activa_ilegible = true;
  } else if (!es_archivo_ausente(leida.error())) {
    return std::move(leida).error().contexto("no se pudo leer " + texto(marca));
  }
  c.fijar_red_activa(std::move(red));
  return {};
}

Resultado<Configuracion> Configuracion::cargar(const proto::Argumentos& argumentos) {
  return cargar(argumentos, exigencia_del_proceso());
}

Resultado<Configuracion> Configuracion::cargar(const proto::Argumentos& argumentos, Exigencia exigencia) {
  const auto dada = argumentos.valor(proto::Opcion::Config);
  const std::filesystem::path ruta = dada ? ruta_utf8(*dada) : rutas_por_omision().archivo;
  std::string contenido;
  auto leido = leer_texto_de_archivo(ruta, exigencia);
  if (leido.ok()) {
    contenido = std::move(leido).valor();
  } else if (dada || !es_archivo_ausente(leido.error())) {
    // Sin archivo por omisión se sigue como con uno vacío; cualquier otro fallo para.
    return std::move(leido).error().contexto("no se pudo leer " + texto(ruta));
  }
  Configuracion c = por_omision();
  c.archivo_por_omision = !dada;
  auto aplicado = aplicar_texto_de_configuracion(c, contenido);
  if (!aplicado.ok()) return std::move(aplicado).error().contexto("configuración inválida en " + texto(ruta));
  TAVRO_COMPROBAR(leer_marca_activa(c));
  return c;
}

Error marca_ilegible(const Configuracion& c) {
  // El acceso denegado se hace a propósito: así un proceso que no es
  // administrador recibe el código 6 y la línea que lo dice.
  return windows::sistema::acceso_denegado().contexto("no se pudo leer " + texto(c.directorio));
}

Resultado<identidad::EstadoRed> red_activa(const Configuracion& c) {
  if (c.activa_ilegible) return marca_ilegible(c);
  TAVRO_PROBAR(auto estado, identidad::leer_estado(c.estado, identidad::ahora_unix()));
  if (!estado)
    return Error::mensaje("este equipo no está en ninguna red («tavro red crear» o «tavro red importar»)",
                          Categoria::no_encontrado);
  return std::move(*estado);
}

}  // namespace tavro
