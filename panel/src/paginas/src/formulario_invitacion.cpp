// El formulario de invitación: lo que se rellena para crearla y, una vez en
// marcha, el código, los que entraron, los intentos fallidos, la aprobación
// pendiente y cómo terminó.
#include "paginas/cabecera.hpp"
#include "paginas/formularios.hpp"

namespace panel {

namespace {

using telar::Alineacion;
using telar::Longitud;

// Shows an invitation in one of two views: the fields to create it, or its progress once the panel
// holds one. The presence of p.invitacion alone picks the view, so creating and closing an
// invitation switch it without a separate flag. In the progress view, a missing result means the
// invitation is still running, and that decides the closing text and the buttons. Field edits,
// approvals and closing all leave as messages; nothing is changed in place.
std::vector<OpcionEtiqueta> alcance_de(const Panel& p) {
  std::vector<OpcionEtiqueta> r;
  for (const proto::EtiquetaRed* e : p.etiquetas_de_alcance()) r.push_back({e->nombre, e->id});
  return r;
}

// Lets the callers' functions return a plain MensajePanel and wraps the result in the
// telar::Mensaje the toolkit expects. The function is moved into the lambda because the widget
// calls it after this helper has returned.
Elemento entrada(std::string marcador, std::string valor, std::function<MensajePanel(std::string)> al_escribir,
                 Longitud ancho = Longitud::llenar()) {
  return telar::entrada_texto(std::move(marcador), std::move(valor))
      .al_escribir([f = std::move(al_escribir)](std::string s) { return telar::Mensaje(f(std::move(s))); })
      .ancho(ancho);
}

PartesDeFormulario creacion(const Panel& p) {
  telar::Columna c;
  c.espacio(16).ancho(Longitud::llenar());
  c.con(texto_tenue("Crea un código de un solo uso. En el equipo nuevo basta con «tavro unirse CÓDIGO».", kLetraCuerpo));
  // The note needs both conditions: a delegated administrator with an empty scope gets no note,
  // since there would be no labels to name.
  if (const auto* r = p.estado.valor(); r && r->rol == proto::RolDeEquipo::AdminDelegado && !r->alcance.empty())
    c.con(texto_tenue(formato("Como administrador delegado, con etiquetas de tu alcance: {}.",
                              {texto_de_etiquetas(p, r->alcance)}),
                      kLetraPequena));
  c.con(campo("Nombre (opcional)", entrada("el de su sistema", p.invitacion_nombre,
                                           [](std::string s) { return MensajePanel::NombreInvitacion{std::move(s)}; })));
  // The choices are limited to the labels from etiquetas_de_alcance, not the whole catalogue.
  // accion_crear_invitacion still checks the selection, because the stored ids are separate from
  // the options drawn here.
  c.con(campo("Etiquetas (opcional)",
              fichas_o_aviso(alcance_de(p), p.invitacion_etiquetas, p.ocupado,
                             [](std::uint32_t id, bool si) { return MensajePanel::EtiquetaInvitacion{id, si}; })));
  c.con(telar::fila(campo("Caduca en", entrada("10m", p.invitacion_caduca,
                                               [](std::string s) { return MensajePanel::CaducaInvitacion{std::move(s)}; },
                                               Longitud::fija(100))),
                    campo("Usos", entrada("1", p.invitacion_usos,
                                          [](std::string s) { return MensajePanel::UsosInvitacion{std::move(s)}; },
                                          Longitud::fija(80))),
                    campo("Días de validez", entrada("los de la red", p.invitacion_dias,
                                                     [](std::string s) { return MensajePanel::DiasInvitacion{std::move(s)}; },
                                                     Longitud::fija(140))))
            .espacio(14));
  c.con(telar::fila(telar::casilla("Aprobar cada equipo aquí", p.invitacion_aprobar)
                        .al_cambiar([](bool si) { return mensaje(MensajePanel::AprobarCadaEquipo{si}); }),
                    insignia_ayuda("El código no lleva secreto: cada equipo que lo use aparece aquí con su huella, y entra "
                                   "solo si lo apruebas. Sirve para dictar el código en voz alta o pasarlo por un medio no "
                                   "seguro."))
            .espacio(8)
            .alinear(Alineacion::Centro));
  return {"Añadir un equipo", std::move(c),
          botones_de_formulario(boton_con_motivo(boton_de("Crear invitación", kLetraTitulo, estilo_boton_principal),
                                                 accion_crear_invitacion(p)))};
}

// Turns the numeric end reason into a sentence. No reason at all gives a neutral text, while a
// number without its own case, such as 2, reads as cancelled.
std::string texto_de_fin(const std::optional<std::uint8_t>& motivo) {
  if (!motivo) return "La invitación terminó.";
  switch (*motivo) {
    case 0: return "La invitación se usó por completo.";
    case 1: return "La invitación caducó.";
    case 3: return "Se anuló por demasiados intentos fallidos.";
    default: return "Invitación cancelada.";
  }
}

PartesDeFormulario en_curso(const InvitacionEnCurso& inv) {
  telar::Columna c;
  c.espacio(14).ancho(Longitud::llenar());
  // A result, whether success or error, is what ends the invitation. The code may still be absent
  // while it runs, which is the "Preparando…" phase; if it ends before getting a code, neither
  // that text nor the command appears.
  const bool corriendo = !inv.resultado;
  if (!inv.codigo && corriendo) c.con(texto_tenue("Preparando…", kLetraCuerpo));
  if (inv.codigo) {
    // The same string is displayed and copied, so what reaches the clipboard is exactly the
    // command on screen.
    const std::string linea = "tavro unirse " + *inv.codigo;
    c.con(texto_tenue("En el equipo nuevo:", kLetraCuerpo));
    c.con(telar::fila(texto_mono(linea, kLetraCuerpo).ancho(Longitud::llenar()),
                      boton_de("Copiar", kLetraTitulo, estilo_boton_secundario)
                          .al_pulsar(mensaje(MensajePanel::Copiar{linea})))
              .espacio(10)
              .alinear(Alineacion::Centro)
              .ancho(Longitud::llenar()));
  }
  // Joined devices and failed attempts stay listed after the end, since these loops do not look at
  // corriendo.
  for (const auto& n : inv.unidos) c.con(punto_con_texto(Tono::Bien, formato("«{}» se unió a la red.", {n})));
  for (const auto& h : inv.fallidos)
    c.con(punto_con_texto(Tono::Mal, formato("Intento con un código incorrecto (huella: {}).", {h})));
  // The block appears only while a device is waiting. Both buttons send the same message with a
  // different boolean and no device identity, so the answer refers to whichever request is pending
  // when it is handled.
  if (inv.por_aprobar) {
    c.con(separador());
    c.con(telar::columna(
              texto_seminegrita(formato("«{}» pide unirse", {inv.por_aprobar->nombre}), kLetraTitulo),
              telar::fila(con_color_tenue(texto_de("Huella:", kLetraCuerpo)), texto_mono(inv.por_aprobar->huella, kLetraTitulo))
                  .espacio(8)
                  .alinear(Alineacion::Centro),
              texto_tenue("Apruébalo solo si coincide con la que muestra ese equipo.", kLetraPequena),
              telar::fila(telar::espacio_horizontal(),
                          boton_de("Rechazar", kLetraTitulo, estilo_boton_secundario)
                              .al_pulsar(mensaje(MensajePanel::ResponderAprobacion{false})),
                          boton_de("Aprobar", kLetraTitulo, estilo_boton_principal)
                              .al_pulsar(mensaje(MensajePanel::ResponderAprobacion{true})))
                  .espacio(10)
                  .ancho(Longitud::llenar()))
              .espacio(10)
              .ancho(Longitud::llenar()));
  }
  // The order matters: resultado is dereferenced only once corriendo is false, which guarantees it
  // has a value. An error takes precedence over the end reason, so terminada is read only when the
  // result carries no error.
  if (corriendo) c.con(texto_tenue("Esperando a que la canjeen…", kLetraCuerpo));
  else if (inv.resultado->error) c.con(texto_error(*inv.resultado->error, kLetraCuerpo));
  else c.con(texto_de(texto_de_fin(inv.terminada), kLetraCuerpo).ancho(Longitud::llenar()));
  telar::Fila acciones;
  // The stretching space goes in first and pushes the buttons added later to the right.
  acciones.espacio(10).ancho(Longitud::llenar()).con(telar::espacio_horizontal());
  if (corriendo) {
    // CerrarInvitacion is sent both here, to cancel a running invitation, and by "Otra invitación"
    // after it ends, so its handler must cope with both states. CerrarFormulario is likewise
    // shared by "Ocultar" and "Listo".
    acciones.con(boton_de("Cancelar la invitación", kLetraTitulo, estilo_boton_secundario)
                     .al_pulsar(mensaje(MensajePanel::CerrarInvitacion{})));
    acciones.con(
        boton_de("Ocultar", kLetraTitulo, estilo_boton_secundario).al_pulsar(mensaje(MensajePanel::CerrarFormulario{})));
  } else {
    acciones.con(boton_de("Otra invitación", kLetraTitulo, estilo_boton_secundario)
                     .al_pulsar(mensaje(MensajePanel::CerrarInvitacion{})));
    acciones.con(
        boton_de("Listo", kLetraTitulo, estilo_boton_principal).al_pulsar(mensaje(MensajePanel::CerrarFormulario{})));
  }
  return {"Invitación", std::move(c), std::move(acciones)};
}

}  // namespace

// The request carries none of the form's fields, so whoever handles it must take the name, labels,
// expiry and uses from the panel. Only the busy flag and the label scope are checked here; the
// expiry, uses and days texts are not.
AccionBoton accion_crear_invitacion(const Panel& p) {
  if (p.ocupado) return AccionBoton::inactiva();
  if (auto aviso = aviso_de_alcance(p, p.invitacion_etiquetas)) return AccionBoton::inactiva(*aviso);
  return AccionBoton::activa(MensajePanel::Pedir{Operacion::Invitar{}});
}

// As long as p.invitacion is set, reopening the form shows the progress view, so a hidden
// invitation can be found again.
PartesDeFormulario formulario_invitacion(const Panel& p) {
  if (p.invitacion) return en_curso(*p.invitacion);
  return creacion(p);
}

}  // namespace panel
