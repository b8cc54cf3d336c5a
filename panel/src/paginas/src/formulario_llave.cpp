// El formulario de cambiar la llave de la red: los equipos que no pasan a la
// llave nueva.
#include "paginas/formularios.hpp"

namespace panel {

// Lists the network's other devices as checkboxes and sends the ticked names as those left out of
// the new key. Without loaded state there is no form at all.
std::optional<PartesDeFormulario> formulario_llave(const Panel& p) {
  const auto* r = p.estado.valor();
  if (!r) return std::nullopt;
  using telar::Longitud;
  telar::Columna casillas;
  casillas.espacio(6);
  // This device is left out, so it cannot be excluded from here. The callback copies the name
  // because it runs after the loop has ended.
  for (const auto& e : r->equipos)
    if (!e.yo)
      casillas.con(telar::casilla(e.nombre, p.excluidos.count(e.nombre) > 0).al_cambiar([n = e.nombre](bool si) {
        return mensaje(MensajePanel::ExcluirEquipo{n, si});
      }));
  auto cambiar = boton_de("Cambiar la llave…", kLetraTitulo, estilo_boton);
  // While busy the button gets no press message. An empty selection is accepted and excludes
  // nobody.
  if (!p.ocupado)
    cambiar.al_pulsar(mensaje(MensajePanel::Pedir{
        Operacion::CambiarLlaveRed{std::vector<std::string>(p.excluidos.begin(), p.excluidos.end())}}));
  return PartesDeFormulario{
      "Cambiar la llave de la red",
      telar::columna(texto_tenue("Se crea una llave nueva para los mismos equipos y la vieja deja de valer. Marca los que no "
                                 "deben pasar (p. ej. el equipo robado).",
                                 kLetraCuerpo),
                     texto_tenue("No pasan a la red nueva:", kLetraPequena), std::move(casillas))
          .espacio(12)
          .ancho(Longitud::llenar()),
      botones_de_formulario(std::move(cambiar))};
}

}  // namespace panel
