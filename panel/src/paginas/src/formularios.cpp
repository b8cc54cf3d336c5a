// La tarjeta de cada formulario modal y las fichas de etiquetas que comparten.
#include "paginas/formularios.hpp"

#include <algorithm>

#include "paginas/secciones.hpp"

namespace panel {

using telar::Longitud;
using telar::Relleno;

// The callback runs here, while the row is being built, and not on the click: each chip stores the
// finished message with its own id and the opposite of its current state. For an id present in
// marcadas the message carries false, for an absent one true, so a click toggles it.
Elemento fichas_de_etiquetas(const std::vector<OpcionEtiqueta>& opciones, const std::vector<std::uint32_t>& marcadas,
                             bool ocupado, std::function<MensajePanel(std::uint32_t, bool)> al_pulsar) {
  telar::FilaPartida fila;
  fila.espacio(6).espacio_lineas(6).ancho(Longitud::llenar());
  for (const auto& o : opciones) {
    const bool marcada = std::find(marcadas.begin(), marcadas.end(), o.id) != marcadas.end();
    auto b = telar::boton(Elemento(texto_de(o.nombre, kLetraPequena)))
                 .relleno(Relleno(3, 10))
                 .estilo(marcada ? telar::EstiloBoton(estilo_boton_principal) : telar::EstiloBoton(estilo_boton_secundario));
    // While busy the chips keep their colours but carry no message, so the selection stays
    // readable and a click sends nothing.
    if (!ocupado) b.al_pulsar(telar::Mensaje(al_pulsar(o.id, !marcada)));
    fila.con(std::move(b));
  }
  return fila;
}

Elemento fichas_o_aviso(const std::vector<OpcionEtiqueta>& opciones, const std::vector<std::uint32_t>& marcadas,
                        bool ocupado, std::function<MensajePanel(std::uint32_t, bool)> al_pulsar) {
  if (opciones.empty())
    return texto_tenue("La red aún no tiene etiquetas: las define el administrador principal, en Política → Avanzado.",
                       kLetraPequena);
  return fichas_de_etiquetas(opciones, marcadas, ocupado, std::move(al_pulsar));
}

Elemento vista_formulario(const Panel& p, Formulario f) {
  auto tarjeta = [](PartesDeFormulario partes) {
    return tarjeta_formulario(std::move(partes.titulo), std::move(partes.cuerpo), std::move(partes.acciones));
  };
  switch (f) {
    case Formulario::Invitar: return tarjeta(formulario_invitacion(p));
    case Formulario::Regla: return tarjeta(formulario_regla(p));
    case Formulario::Delegar: return tarjeta(formulario_delegar(p));
    case Formulario::Recurso: return tarjeta(formulario_recurso(p));
    case Formulario::CambiarLlave:
      // The key form may have no parts to give; a zero-sized element then takes its place instead
      // of a card.
      if (auto partes = formulario_llave(p)) return tarjeta(std::move(*partes));
      return telar::espacio(0, 0);
    case Formulario::CrearRed:
      return tarjeta({"Crear una red", vista_crear_red(p), botones_de_formulario(validar_red_nueva(p))});
    case Formulario::Unirse: {
      // With a join in progress the action stands alone at the right, without the Cancelar button
      // that botones_de_formulario would add.
      Elemento acciones = p.union_ ? Elemento(telar::fila(telar::espacio_horizontal(), vista_uniendose(p)).ancho(Longitud::llenar()))
                                   : botones_de_formulario(vista_uniendose(p));
      return tarjeta({"Unirse a una red", vista_unirse(p), std::move(acciones)});
    }
  }
  // Reached only when f holds a value outside the cases above, since each case returns.
  return telar::espacio(0, 0);
}

}  // namespace panel
