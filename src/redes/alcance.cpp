/*
 * Works out what authority this machine holds over its network and uses it to decide whether a
 * managed network may be left or changed. Possession of the root file wins; otherwise the local
 * administrator public key must match an administrator in force at `t` in the network state.
 */
#include "redes/alcance.hpp"

#include <fmt/format.h>

#include "identidad/codificacion.hpp"
#include "identidad/tiempo.hpp"
#include "llave/archivos.hpp"
#include "tavro_windows/escritura.hpp"
#include "tavro/ruta.hpp"

namespace tavro::redes {

AlcancePropio alcance_admin_propio(const CarpetaDeDatos& configuracion, const identidad::EstadoRed& estado,
                                   std::uint64_t t) {
  // Basta con que exista: abrirla pediría la frase.
  if (llave::es_archivo_normal(configuracion.raiz)) return {Autoridad::raiz, {}, {}};
  // Both a failed read and an absent key fall through to no authority.
  if (const auto publica = llave::leer_llave_publica(configuracion.admin); publica && *publica) {
    if (const auto* admin = estado.admin_vigente(**publica, t))
      return {Autoridad::delegada, admin->etiquetas, admin->acciones};
  }
  return {};
}

Hecho comprobar_red_gestionada(const CarpetaDeDatos& configuracion, std::uint64_t t) {
  // Checked before `red`: an unreadable marker must not pass for having no active network.
  if (configuracion.activa_ilegible)
    return windows::sistema::acceso_denegado().contexto(
        fmt::format("no se pudo leer {}", texto_de_ruta(configuracion.directorio)));
  if (!configuracion.red) return {};
  // A state that cannot be read is an error and blocks the operation; an absent one lets it go
  // ahead.
  TAVRO_PROBAR(const auto estado, identidad::leer_estado(configuracion.estado, t));
  if (!estado) return {};
  const auto& politica = estado->politica();
  if (!politica || !politica->ajustes.gestionada) return {};
  if (alcance_admin_propio(configuracion, *estado, t).autoridad != Autoridad::ninguna) return {};
  // The state may carry no document, and the message still needs a name.
  const std::string nombre = estado->documento() ? estado->documento()->nombre : "?";
  return Error::con_codigo(
      fmt::format("la red «{}» la gestiona su administrador: este equipo no puede salir de ella, cambiar de red, "
                  "unirse a otra ni crear una (si debe dejarla, que el administrador lo revoque)",
                  nombre),
      7);
}

Hecho comprobar_red_gestionada(const CarpetaDeDatos& configuracion) {
  return comprobar_red_gestionada(configuracion, identidad::ahora_unix());
}

}  // namespace tavro::redes
