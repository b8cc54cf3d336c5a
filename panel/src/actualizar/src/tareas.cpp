/*
 * Coroutines behind the panel's elevated commands, each ending in a single Respuesta. They build
 * the command words, await the runner passed as ejecutar and turn its first error into the answer.
 * Editing and tagging may need several runs, made strictly one after another.
 */
#include "panel/tareas.hpp"

#include "tavro/ejecutar_elevado.hpp"
#include "tavro/unicode.hpp"

namespace panel {
namespace {

// No passphrase stays as nullopt, which is distinct from an empty one.
std::optional<std::string> copia(const std::optional<TextoSecreto>& f) {
  if (!f) return std::nullopt;
  return f->texto();
}

}  // namespace

// Wraps the real runner in a function value; the tasks take it as a parameter, so another can
// stand in for it.
EjecucionElevada ejecucion_elevada() {
  return [](ClienteServicio c, Palabras p, std::optional<std::string> f) {
    return tavro::ejecutar_elevado(std::move(c), std::move(p), std::move(f));
  };
}

kit::Tarea<Respuesta<std::string>> tarea_orden(ClienteServicio cliente, Palabras palabras,
                                               std::optional<TextoSecreto> frase, std::string texto_exito,
                                               EjecucionElevada ejecutar) {
  auto r = co_await ejecutar(std::move(cliente), std::move(palabras), copia(frase));
  if (!r.ok()) co_return Respuesta<std::string>::mal(std::move(r).error());
  // The output of the run is dropped: success shows the text the caller prepared.
  co_return Respuesta<std::string>::bien(std::move(texto_exito));
}

kit::Tarea<Respuesta<PalabrasSecretas>> tarea_respaldo(ClienteServicio cliente, TextoSecreto frase,
                                                       EjecucionElevada ejecutar) {
  auto r = co_await ejecutar(std::move(cliente), palabras_de(proto::Comando::RedRespaldo), frase.texto());
  if (!r.ok()) co_return Respuesta<PalabrasSecretas>::mal(std::move(r).error());
  std::optional<PalabrasSecretas> hallado;
  // Se toma la primera; las palabras de todas se borran.
  for (auto& t : r.valor())
    if (auto* p = t.salida.si<proto::TipoSalida::Palabras>()) {
      // Must come before the wipe on the next line, or the kept words would be built from erased
      // text. With two outputs, the first is kept and both are wiped.
      if (!hallado) hallado.emplace(p->palabras, p->comprobar);
      borrar_textos(p->palabras);
    }
  // A run that succeeds but yields no words still counts as a failure.
  if (!hallado) co_return Respuesta<PalabrasSecretas>::mal("tavro no devolvió el respaldo.");
  co_return Respuesta<PalabrasSecretas>::bien(std::move(*hallado));
}

kit::Tarea<Respuesta<std::string>> tarea_editar_equipo(ClienteServicio cliente, std::string nombre,
                                                       CambiosEquipo cambios, TextoSecreto frase,
                                                       std::string texto_exito, EjecucionElevada ejecutar) {
  if (cambios.nombre) {
    auto r = co_await ejecutar(cliente.clone(), palabras_de_renombrar(nombre, *cambios.nombre), frase.texto());
    if (!r.ok()) co_return Respuesta<std::string>::mal(std::move(r).error());
    // Later steps must address the device by its new name. Renaming "a" to "b" with new tags runs
    // the tag command on "b".
    nombre = *cambios.nombre;
  }
  if (cambios.etiquetas) {
    // Un texto de solo blancos quita todas: va como argumento vacío.
    const std::string_view t = *cambios.etiquetas;
    // Trimming only decides whether the text is blank: "  " becomes empty, while " x " is passed
    // with its spaces.
    const std::string_view arg = ::tavro::unicode::recortar(t).empty() ? std::string_view{} : t;
    auto r = co_await ejecutar(cliente.clone(), palabras_de_etiquetas(nombre, arg), frase.texto());
    if (!r.ok()) co_return Respuesta<std::string>::mal(std::move(r).error());
  }
  if (cambios.ipv4) {
    auto r = co_await ejecutar(cliente.clone(), palabras_de_ipv4(nombre, *cambios.ipv4), frase.texto());
    if (!r.ok()) co_return Respuesta<std::string>::mal(std::move(r).error());
  }
  co_return Respuesta<std::string>::bien(std::move(texto_exito));
}

kit::Tarea<Respuesta<std::string>> tarea_etiquetar(ClienteServicio cliente,
                                                   std::vector<std::pair<std::string, std::string>> pares,
                                                   TextoSecreto frase, std::string texto_exito,
                                                   EjecucionElevada ejecutar) {
  // Stops at the first failure, and pairs already applied stay applied. An empty list runs nothing
  // and reports success.
  for (const auto& [equipo, etiquetas] : pares) {
    auto r = co_await ejecutar(cliente.clone(), palabras_de_etiquetas(equipo, etiquetas), frase.texto());
    if (!r.ok()) co_return Respuesta<std::string>::mal(std::move(r).error());
  }
  co_return Respuesta<std::string>::bien(std::move(texto_exito));
}

}  // namespace panel
