// El formulario de una regla: quiénes, hacia quiénes y para qué servicio, la
// frase de la regla que saldría y las tres plantillas que reemplazan todas
// las reglas.
#include "paginas/formularios.hpp"
#include "paginas/listas.hpp"
#include "paginas/textos_de_reglas.hpp"
#include "proto/puertos.hpp"

namespace panel {

namespace {

using telar::Alineacion;
using telar::Longitud;
using telar::Relleno;
using C = proto::CambioPolitica;

}  // namespace

// Builds the form for adding a policy rule and the templates that replace the existing ones. A
// single function derives the service from the fields, and both the preview sentence and the add
// button rely on it, so the sentence appears only when the service could be sent. The templates
// follow a separate path and do not read the rule's endpoints or ports. The central server
// template also needs a label that exists in the loaded catalogue.
std::optional<proto::ServicioRegla> servicio_del_formulario(const Panel& p) {
  if (p.regla_servicio != static_cast<std::uint8_t>(PlantillaServicio::OtroPuerto))
    return servicio_de_plantilla(p.regla_servicio);
  // Ports are read only for the "other port" choice; text left in the field is ignored under a
  // template. Unreadable text, an empty list or more than MAXIMO_RANGOS ranges gives no service.
  auto puertos = proto::analizar_puertos(p.regla_puertos);
  if (!puertos || puertos->empty() || puertos->size() > proto::MAXIMO_RANGOS) return std::nullopt;
  // Only the value 1 means UDP; 0 or any other number gives TCP.
  return p.regla_protocolo == 1 ? proto::ServicioRegla::udp(std::move(*puertos))
                                : proto::ServicioRegla::tcp(std::move(*puertos));
}

// The endpoints are not checked here, so an invalid service is the only thing besides a busy panel
// that disables the button.
AccionBoton accion_anadir_regla(const Panel& p) {
  if (p.ocupado) return AccionBoton::inactiva();
  auto servicio = servicio_del_formulario(p);
  if (!servicio) return AccionBoton::inactiva("Escribe los puertos (1-65535); un rango, con guion.");
  return AccionBoton::activa(MensajePanel::Pedir{Operacion::CambiarPolitica{
      C{C::Permitir{extremo_escrito(p.regla_desde), extremo_escrito(p.regla_hacia), std::move(*servicio)}}}});
}

AccionBoton accion_servidor_central(const Panel& p) {
  if (p.ocupado) return AccionBoton::inactiva();
  const auto* r = p.estado.valor();
  // The chosen label is looked up again by id, because the catalogue may have changed since it was
  // picked. A vanished label, no choice and no loaded state all end in the same request to choose
  // one. The name sent is the one stored with the choice.
  if (p.regla_servidores && r)
    for (const auto& e : r->catalogo)
      if (e.id == p.regla_servidores->id)
        return AccionBoton::activa(
            MensajePanel::Pedir{Operacion::CambiarPolitica{C{C::ServidorCentral{p.regla_servidores->nombre}}}});
  return AccionBoton::inactiva("Elige la etiqueta de los servidores.");
}

PartesDeFormulario formulario_regla(const Panel& p) {
  const auto lados = opciones_de_lado(p);
  telar::Columna c;
  c.espacio(14).ancho(Longitud::llenar());
  c.con(telar::fila(campo("Quiénes", lista_lado_desde(p, lados)), campo("pueden conectar con", lista_lado_hacia(p, lados)))
            .espacio(12));
  c.con(campo("para", lista_servicio(p)));
  // Uses the same condition as servicio_del_formulario, so the protocol and port fields are
  // visible exactly when their values count.
  if (p.regla_servicio == static_cast<std::uint8_t>(PlantillaServicio::OtroPuerto))
    c.con(telar::fila(campo("Protocolo", lista_protocolo(p)),
                      campo("Puertos", telar::entrada_texto("8080, 8000-8100", p.regla_puertos).al_escribir([](std::string s) {
                        return mensaje(MensajePanel::PuertosRegla{std::move(s)});
                      })))
              .espacio(12)
              .ancho(Longitud::llenar()));
  // While the ports are incomplete the box disappears instead of showing a stale sentence. Being
  // busy does not hide it, since only the button looks at that.
  if (auto servicio = servicio_del_formulario(p))
    c.con(telar::contenedor(Elemento(texto_de(frase_de_regla({*servicio, p.regla_desde, p.regla_hacia}), kLetraCuerpo)
                                         .ancho(Longitud::llenar())))
              .ancho(Longitud::llenar())
              .relleno(Relleno(10, 12))
              .estilo(estilo_caja_suave));
  c.con(separador());
  telar::Columna plantillas;
  plantillas.espacio(10).ancho(Longitud::llenar());
  plantillas.con(telar::fila(texto_seminegrita("O empieza con una plantilla", kLetraCuerpo),
                             insignia_ayuda("Una plantilla reemplaza todas las reglas que haya."))
                     .espacio(8)
                     .alinear(Alineacion::Centro));
  // These two need no further input, so their change is built on the spot; pedir_cambio_si_libre
  // also receives the panel.
  plantillas.con(telar::fila(boton_simple("Todos se ven", estilo_boton_secundario, pedir_cambio_si_libre(p, C{C::Abierta{}})),
                             boton_simple("Solo SSH y ping", estilo_boton_secundario, pedir_cambio_si_libre(p, C{C::SoloSsh{}})))
                     .espacio(10));
  const auto* r = p.estado.valor();
  // With no labels there would be nothing to select, so a hint replaces the selector and its
  // button. Missing state is handled the same way, and the test on r must come first to avoid
  // dereferencing null.
  if (!r || r->catalogo.empty()) {
    plantillas.con(texto_tenue(
        "Servidor central (todos llegan a los servidores, pero no entre ellos): antes, crea su etiqueta en Avanzado.",
        kLetraCuerpo));
  } else {
    plantillas.con(
        telar::columna(telar::fila(con_color_tenue(texto_de("Servidor central: todos llegan a", kLetraCuerpo)),
                                   lista_servidores(p), con_color_tenue(texto_de("pero no entre ellos.", kLetraCuerpo)))
                           .espacio(8)
                           .alinear(Alineacion::Centro),
                       telar::fila(telar::espacio_horizontal(),
                                   boton_con_motivo(boton_de("Aplicar", kLetraCuerpo, estilo_boton_secundario),
                                                    accion_servidor_central(p)))
                           .ancho(Longitud::llenar()))
            .espacio(8)
            .ancho(Longitud::llenar()));
  }
  // The templates are added last, once both branches have finished filling the column, because it
  // is moved from here.
  c.con(std::move(plantillas));
  return {"Añadir una regla", std::move(c),
          botones_de_formulario(
              boton_con_motivo(boton_de("Añadir", kLetraTitulo, estilo_boton_principal), accion_anadir_regla(p)))};
}

}  // namespace panel
