#pragma once
// Los formularios modales: la tarjeta de cada uno (título, cuerpo y fila de
// acciones) y la acción principal de los que pueden negarse, con su motivo.
// Su acción principal solo pide una `Operacion`; la confirma el panel de
// confirmación.

#include <string>
#include <vector>

#include "paginas/piezas.hpp"
#include "panel/panel.hpp"

namespace panel {

struct PartesDeFormulario {
  std::string titulo;
  Elemento cuerpo;
  Elemento acciones;
};

PartesDeFormulario formulario_invitacion(const Panel& p);
PartesDeFormulario formulario_regla(const Panel& p);
PartesDeFormulario formulario_delegar(const Panel& p);
PartesDeFormulario formulario_recurso(const Panel& p);
// Sin respuesta de estado no hay tarjeta: nada.
std::optional<PartesDeFormulario> formulario_llave(const Panel& p);

// Las acciones principales.
AccionBoton accion_crear_invitacion(const Panel& p);
// El servicio de la regla del formulario: la plantilla o, con "Otro
// puerto…", el protocolo y los puertos escritos; nada si no se leen.
std::optional<proto::ServicioRegla> servicio_del_formulario(const Panel& p);
AccionBoton accion_anadir_regla(const Panel& p);
AccionBoton accion_servidor_central(const Panel& p);
AccionBoton accion_delegar(const Panel& p);
AccionBoton accion_declarar(const Panel& p);
// Una llave pública en hexadecimal: 64 cifras.
bool llave_valida(std::string_view texto);

// Las fichas de etiquetas de un formulario: una por opción, marcada si su id
// está en `marcadas`; pulsarla manda `al_pulsar` con la id y lo contrario de
// su marca (nada con el panel ocupado). Se parten en líneas.
Elemento fichas_de_etiquetas(const std::vector<OpcionEtiqueta>& opciones, const std::vector<std::uint32_t>& marcadas,
                             bool ocupado, std::function<MensajePanel(std::uint32_t, bool)> al_pulsar);
// "La red aún no tiene etiquetas: …" cuando no hay ninguna que ofrecer.
Elemento fichas_o_aviso(const std::vector<OpcionEtiqueta>& opciones, const std::vector<std::uint32_t>& marcadas,
                        bool ocupado, std::function<MensajePanel(std::uint32_t, bool)> al_pulsar);

}  // namespace panel
