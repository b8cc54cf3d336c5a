// `red respaldo`: la semilla raíz en 34 palabras para el papel y, si hay
// alguien delante, la prueba de que las escribió; `--guardado` solo anota
// esa prueba. La marca de respaldo guarda la llave pública de la raíz.

#include <fmt/format.h>

#include "configuracion/configuracion.hpp"
#include "consola/entrada.hpp"
#include "consola/panel.hpp"
#include "consola/salida.hpp"
#include "gestion/palabras.hpp"
#include "identidad/codificacion.hpp"
#include "identidad/tiempo.hpp"
#include "llave/archivos.hpp"
#include "ordenes/comunes.hpp"
#include "ordenes/llave_raiz.hpp"
#include "ordenes/opciones.hpp"
#include "ordenes/red.hpp"
#include "ordenes/respaldo.hpp"
#include "tavro_windows/escritura.hpp"

namespace tavro::ordenes {

// Shows the root seed as words to copy onto paper, and records in a marker file that the copy was
// made. The marker is written on two paths: directly with the `Guardado` option, or after the user
// types back two of the words. The full path opens the encrypted root, compares it with the state
// if one can be read, and sends the words to the panel and the console. It asks for the two words
// only when there is a state, the panel is not in use and standard input is a terminal.
Hecho guardar_marca_de_respaldo(const Configuracion& c, const identidad::Bytes32& raiz) {
  return windows::guardar_archivo(c.respaldo, raiz, true);
}

// Positions count from zero: with `lo` 4 and `hi` 20 the answer must be the fifth and the
// twenty-first word. Both answers must hold a value before the lists are compared, so a word that
// was not recognised cannot count as a match.
bool confirma_respaldo(std::string_view respuesta, std::span<const std::string_view> palabras, std::uint8_t lo,
                       std::uint8_t hi) {
  const auto dadas = gestion::leer_palabras(respuesta);
  const std::uint8_t posiciones[] = {lo, hi};
  const auto pedidas = gestion::palabras_en_posiciones(posiciones, palabras);
  return dadas.size() == 2 && dadas[0] && dadas[1] && dadas == pedidas;
}

namespace {

// Neither opens the key nor asks for words: it requires the root file to be present and takes the
// public key from the state.
Hecho solo_guardado(const Configuracion& c) {
  TAVRO_PROBAR(const auto estado, red_activa(c));
  if (!llave::es_archivo_normal(c.raiz))
    return Error::con_codigo("este equipo no tiene la llave raíz de la red: no hay respaldo que confirmar", 3);
  TAVRO_COMPROBAR(guardar_marca_de_respaldo(c, estado.raiz()));
  consola::escribir_salida("✓ Respaldo en papel confirmado.\n");
  return {};
}

std::string palabras_en_lineas(std::span<const std::string_view> palabras) {
  std::string r;
  for (std::size_t i = 0; i < palabras.size(); i += 6) {
    std::string linea;
    for (std::size_t j = i; j < palabras.size() && j < i + 6; ++j) linea += (j == i ? "" : " ") + std::string(palabras[j]);
    r += fmt::format("  {:>2}. {}\n", i + 1, linea);
  }
  return r;
}

}  // namespace

Hecho orden_red_respaldo(const proto::Argumentos& a) {
  TAVRO_COMPROBAR(sin_posicionales(a));
  TAVRO_PROBAR(const auto c, Configuracion::cargar(a));
  if (a.tiene(proto::Opcion::Guardado)) return solo_guardado(c);
  TAVRO_PROBAR(const Secreto semilla, abrir_llave_cifrada(opcion_raiz(a, c)));
  // Sin estado legible no hay red con que comparar: se muestran igual.
  std::optional<identidad::EstadoRed> estado;
  if (auto leido = identidad::leer_estado(c.estado, identidad::ahora_unix()); leido.ok()) estado = std::move(*leido);
  // The marker will carry the state's root, so the words shown have to belong to that same root.
  if (estado && publica_de(semilla) != estado->raiz())
    return Error::mensaje("esa llave no es la raíz de la red de este equipo", Categoria::otra);
  consola::escribir_salida(
      "Respaldo de la llave raíz (34 palabras). Quien las tenga controla la red:\n"
      "escríbelas en papel y guárdalas fuera de la computadora.\n\n");
  const auto palabras = gestion::respaldo_en_palabras(semilla_de(semilla));
  const auto [lo, hi] = gestion::posiciones_a_confirmar();
  proto::Palabras panel;
  for (const auto p : palabras) panel.palabras.emplace_back(p);
  // The panel gets positions counted from one, like the question on the console: 4 and 20 travel
  // as 5 and 21.
  panel.comprobar = {std::uint32_t{lo} + 1, std::uint32_t{hi} + 1};
  proto::SalidaPanel salida;
  salida.salida.poner<proto::TipoSalida::Palabras>(std::move(panel));
  consola::escribir_salida_panel(salida);
  consola::escribir_salida(palabras_en_lineas(palabras));
  consola::escribir_salida("\nPara recuperarla, en un equipo de la red: tavro red restaurar (y escribir las palabras).\n");
  // Without a state there is no root to put in the marker; in panel mode the positions to check
  // have already gone out with the words.
  if (!estado || consola::en_modo_panel()) return {};
  if (!consola::entrada_es_terminal()) {
    consola::escribir_salida("Cuando estén en papel: tavro red respaldo --guardado\n");
    return {};
  }
  consola::escribir_error(fmt::format(
      "\nPara confirmar que las escribiste, escribe desde tu papel la palabra {} y la {}:\n", lo + 1, hi + 1));
  auto linea = consola::lector_stdin().siguiente();
  if (!linea) return std::move(linea).error().contexto("no se pudo leer la respuesta");
  // End of input becomes an empty answer, which gives no words and so falls into the mismatch
  // branch.
  const std::string_view respuesta =
      *linea ? std::string_view(reinterpret_cast<const char*>((*linea)->data()), (*linea)->size()) : std::string_view();
  if (confirma_respaldo(respuesta, palabras, lo, hi)) {
    TAVRO_COMPROBAR(guardar_marca_de_respaldo(c, estado->raiz()));
    consola::escribir_salida("✓ Respaldo confirmado.\n");
  } else {
    consola::escribir_salida("✗ No coinciden: revisa el papel y vuelve a «tavro red respaldo».\n");
  }
  return {};
}

}  // namespace tavro::ordenes
