// `redes`: las redes guardadas de este equipo, la activa marcada con «*», y
// para el panel la misma lista en una trama.

#include <fmt/format.h>

#include "configuracion/configuracion.hpp"
#include "consola/panel.hpp"
#include "consola/salida.hpp"
#include "identidad/firma.hpp"
#include "identidad/tiempo.hpp"
#include "llave/archivos.hpp"
#include "ordenes/comunes.hpp"
#include "ordenes/membresia.hpp"
#include "redes/carpeta.hpp"
#include "redes/listado.hpp"
#include "tavro/hex.hpp"

namespace tavro::ordenes {

namespace {

// El nombre del certificado vigente de este equipo en esa red, si lo tiene.
std::optional<std::string> nombre_propio(const Configuracion& c, const redes::EntradaRed& red, std::uint64_t t) {
  // A key that cannot be read is no error here: the network is still listed, with the text for a
  // missing certificate.
  const auto semilla = llave::leer_llave_plana(redes::ruta_de_red(c, red.carpeta) / "llave");
  if (!semilla) return std::nullopt;
  const auto propia = identidad::publica_de_semilla(std::span<const std::uint8_t, 32>(semilla->data(), 32));
  // `red.estado` is dereferenced without a check, so the caller must first set aside the networks
  // that have no state.
  if (const auto* cert = red.estado->miembro_vigente(propia, t)) return cert->nombre;
  return std::nullopt;
}

}  // namespace

Hecho orden_redes(const proto::Argumentos& a) {
  TAVRO_COMPROBAR(sin_posicionales(a));
  TAVRO_PROBAR(const auto c, Configuracion::cargar(a));
  // If the marker of the active network cannot be read, it stops before listing, because no line
  // could be given its «*».
  if (c.activa_ilegible) return marca_ilegible(c);
  const std::uint64_t t = identidad::ahora_unix();
  const auto lista = redes::listar(c, t);
  // Filled in step with the console text and sent once at the end, also when the list is empty.
  proto::ListaRedes panel;
  if (lista.empty()) consola::escribir_salida("Este equipo no está en ninguna red («tavro red crear» o «tavro unirse»).\n");
  for (const auto& red : lista) {
    proto::RedEquipo entrada;
    entrada.nombre = red.carpeta;
    entrada.activa = c.red && *c.red == red.carpeta;
    // Without a state there is no document, id or certificate to show, so only the folder's name
    // goes out, and `continue` keeps the code below from touching the empty state.
    if (!red.estado) {
      entrada.fuera = true;
      consola::escribir_salida(fmt::format("  {:<20} (fuera: salió o lo revocaron)\n", red.carpeta));
      panel.redes.push_back(std::move(entrada));
      continue;
    }
    const auto& documento = red.estado->documento();
    const auto equipo = nombre_propio(c, red, t);
    const auto& id = red.estado->id_red();
    // Twelve hexadecimal digits are the first six bytes of the id; the panel gets it whole. A
    // missing document shows as "?" here and as an empty text in the panel.
    consola::escribir_salida(fmt::format("{} {:<20} red «{}» ({}…) · este equipo: {}\n", entrada.activa ? "*" : " ",
                                         red.carpeta, documento ? documento->nombre : "?",
                                         a_hex(id).substr(0, 12), equipo.value_or("(sin certificado vigente)")));
    entrada.red = documento ? documento->nombre : "";
    entrada.equipo = equipo.value_or("");
    entrada.id_red.assign(id.begin(), id.end());
    panel.redes.push_back(std::move(entrada));
  }
  proto::SalidaPanel salida;
  salida.salida.poner<proto::TipoSalida::Redes>(std::move(panel));
  consola::escribir_salida_panel(salida);
  return {};
}

}  // namespace tavro::ordenes
