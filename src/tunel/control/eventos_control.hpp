#pragma once
// Los dos lados del paso de eventos al nodo de control: cada equipo encola
// los suyos y los lleva hasta que se confirman; el nodo de control los toma
// por la ventana de cada par, los pasa a su monitor marcados con el par y
// contesta con lo recibido.

#include <memory>

#include "tunel/control/conexion.hpp"

namespace tavro::control {

class PlanoControl;

// Un evento nuevo de este equipo (el bucle principal, para cada evento del
// almacén): si el nodo de control es otro equipo, a la cola y hacia él.
void encolar_para_control(PlanoControl& plano, const proto::Evento& evento);

// Lleva la cola entera a la cola de mensajes del enlace del nodo de control;
// si no cabe, los eventos siguen en la cola para la próxima vez.
void enlazar_nodo_de_control(PlanoControl& plano, const Id& control);

// Al adoptar una conexión con el nodo de control: la cola, por ella.
void enviar_eventos_por(PlanoControl& plano, ConexionControl& conexion);

// `Eventos` de un par, en el nodo de control. "eventos con números fuera de
// rango" si no se pueden colocar; un par sin vista se ignora.
kit::Tarea<Hecho> recibir_eventos(std::shared_ptr<PlanoControl> plano, Id par, Conexion conexion, proto::Eventos mensaje);

// `Recibidos` del nodo de control: suelta de la cola lo confirmado.
void recibir_recibidos(PlanoControl& plano, const Id& par, const proto::Recibidos& recibidos);

}  // namespace tavro::control
