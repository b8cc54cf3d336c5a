// La actualización: lo único que cambia el `Panel`. Cada mensaje cambia el
// estado en el sitio y devuelve a lo sumo un encargo; nunca espera ni hace
// E/S: las lecturas y las ejecuciones son tareas cuyo resultado vuelve como
// otro mensaje.
#include <algorithm>
#include <chrono>

#include "panel/palabras.hpp"
#include "panel/panel.hpp"
#include "panel/textos.hpp"

namespace panel {
namespace {

using M = MensajePanel;

// Quita todas las apariciones del id y, si `si`, lo pone al final: la lista
// nunca lo tiene dos veces y el que se vuelve a marcar pasa al final.
void alternar(std::vector<std::uint32_t>& ids, std::uint32_t id, bool si) {
  // With ids [3, 5, 3] and id 3, this leaves [5]; if it is being marked, the next line makes it
  // [5, 3].
  ids.erase(std::remove(ids.begin(), ids.end(), id), ids.end());
  if (si) ids.push_back(id);
}

// Marking a name twice or unmarking one that is absent changes nothing, because the set ignores
// both.
void poner_en(std::set<std::string>& conjunto, std::string nombre, bool si) {
  if (si) conjunto.insert(std::move(nombre));
  else conjunto.erase(nombre);
}

// A clock set before 1970 gives a negative count, which would become a huge number when converted
// to unsigned; it is returned as 0 instead.
std::uint64_t ahora_unix() {
  const auto s = std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch());
  return s.count() < 0 ? 0 : static_cast<std::uint64_t>(s.count());
}

// Une textos secretos reservando una vez: ninguna copia intermedia queda sin
// borrar en una reserva vieja.
TextoSecreto juntar(std::initializer_list<std::string_view> trozos) {
  std::size_t n = 0;
  for (auto t : trozos) n += t.size();
  std::string s;
  s.reserve(n);
  for (auto t : trozos) s.append(t);
  return TextoSecreto(std::move(s));
}

// La línea de la frase de cada clase; nada para salir de la red.
std::optional<TextoSecreto> linea_de_frase(const OperacionPendiente& p, const TextoSecreto& restaurar) {
  // The numbers are the ones clase() returns, so a change in that numbering would send operations
  // to another branch here without any compile error.
  switch (p.operacion.clase()) {
    case 6: return std::nullopt;
    case 5:
    case 15: return p.frase_nueva;
    // The words to restore come from the panel's state, not from the pending operation. With words
    // "a b" and new phrase "f" the text is "a b", an empty line, and "f".
    case 13: return juntar({restaurar.vista(), "\n\n", p.frase_nueva.vista()});
    // The current phrase goes on the first line and the new one on the second; whoever reads them
    // depends on this order.
    case 14: return juntar({p.frase.vista(), "\n", p.frase_nueva.vista()});
    default: return p.frase;
  }
}

std::string entre_comillas(std::string_view antes, std::string_view x, std::string_view despues) {
  std::string r(antes);
  r += "«";
  r += x;
  r += "»";
  r += despues;
  return r;
}

// El texto que se muestra si la operación sale bien.
std::string texto_de_exito(const Operacion& op) {
  using O = Operacion;
  // The branch is chosen at compile time from the type of the operation. A type without its own
  // branch falls into the last else and gives an empty text, with no warning.
  return std::visit(
      [](const auto& o) -> std::string {
        using T = std::decay_t<decltype(o)>;
        if constexpr (std::is_same_v<T, O::GuardarEquipo>) {
          return entre_comillas("Cambios de ", o.nombre, " guardados.");
        } else if constexpr (std::is_same_v<T, O::RevocarEquipos>) {
          // A single name is quoted; any other number is given as a count, so two names read "2
          // equipos revocados".
          if (o.nombres.size() == 1)
            return entre_comillas("", o.nombres[0], " revocado: los equipos en marcha lo cortan en segundos.");
          return std::to_string(o.nombres.size()) + " equipos revocados: los equipos en marcha los cortan en segundos.";
        } else if constexpr (std::is_same_v<T, O::EtiquetarEquipos>) {
          return entre_comillas("Etiqueta ", o.etiqueta, " añadida a ") + std::to_string(o.pares.size()) + " equipos.";
        } else if constexpr (std::is_same_v<T, O::CambiarPolitica>) {
          return "Política actualizada: los equipos la aplican en segundos.";
        } else if constexpr (std::is_same_v<T, O::CrearRed>) {
          return entre_comillas("Red ", o.nombre, " creada: este equipo es su administrador.");
        } else if constexpr (std::is_same_v<T, O::SalirDeRed>) {
          return entre_comillas("Saliste de la red ", o.red, ".");
        } else if constexpr (std::is_same_v<T, O::DelegarAdmin>) {
          return entre_comillas("", o.nombre, " es administrador: lo sabrá en cuanto reciba el certificado.");
        } else if constexpr (std::is_same_v<T, O::RevocarAdmin>) {
          return entre_comillas("", o.nombre, " ya no es administrador.");
        } else if constexpr (std::is_same_v<T, O::DeclararRecurso>) {
          // The name appears twice: quoted as the resource, and after the @ in the form used to
          // write it in the policy.
          return entre_comillas("Recurso ", o.nombre, " declarado: permite llegar a él en la política («hacia» @") +
                 o.nombre + ").";
        } else if constexpr (std::is_same_v<T, O::QuitarRecurso>) {
          return entre_comillas("Recurso ", o.nombre, " quitado: su pasarela deja de dar paso a él.");
        } else if constexpr (std::is_same_v<T, O::CambiarDominio>) {
          return entre_comillas("La red usa ahora el dominio ", o.dominio, ".");
        } else if constexpr (std::is_same_v<T, O::RestaurarLlave>) {
          return "Llave raíz restaurada: este equipo vuelve a administrar la red.";
        } else if constexpr (std::is_same_v<T, O::CambiarLlaveRed>) {
          return "Llave de la red cambiada: cada equipo en marcha pasa a la nueva en segundos. Haz un respaldo de la "
                 "llave nueva.";
        } else if constexpr (std::is_same_v<T, O::CrearLlaveAdmin>) {
          return "Llave de administrador creada: pásale su llave pública al administrador principal.";
        } else {
          // La invitación y el respaldo muestran su resultado en su panel.
          return {};
        }
      },
      op.forma);
}

}  // namespace

// Forgets the stored list before asking for the new one; the answer comes back later as the
// message M::Redes.
Encargo Panel::cargar_redes() {
  redes.olvidar();
  return Encargo::Redes{};
}

// The filter is read from solo_avisos at this moment, so whoever changes it must do so before
// calling.
Encargo Panel::cargar_registro(std::optional<std::string> dia) {
  registro.olvidar();
  return Encargo::Registro{std::move(dia), solo_avisos};
}

// Only three sections have a reading of their own; the others return an empty request and leave
// the state untouched.
Encargo Panel::cargar_seccion(Seccion s) {
  switch (s) {
    case Seccion::Redes: return cargar_redes();
    case Seccion::Auditoria: auditoria.olvidar(); return Encargo::Auditoria{};
    // Entering the section asks for no particular day, whatever day was being viewed before.
    case Seccion::Registro: return cargar_registro(std::nullopt);
    default: return {};
  }
}

// Marks the panel as busy until M::OrdenTerminada arrives, and removes the earlier notice so that
// it is not taken for the result of this order.
Encargo Panel::lanzar_orden(std::vector<std::string> palabras, std::optional<TextoSecreto> frase,
                            std::string texto_exito) {
  ocupado = true;
  aviso.reset();
  return Encargo::Orden{std::move(palabras), std::move(frase), std::move(texto_exito)};
}

namespace {

// Has one overload for each message, and std::visit does not compile if a message lacks one.
// Messages come by value, so their contents can be moved into the panel.
struct Actualizacion {
  Panel& p;

  // Leaves the stored state in place while the new one is read; it is replaced when M::Estado
  // arrives.
  Encargo operator()(M::Refrescar) { return Encargo::Estado{}; }

  Encargo operator()(M::Estado m) {
    // Equipment that is no longer in the response leaves the selection. This goes before the
    // response is moved, because r points inside it. A failed response leaves the selection as it
    // was, since it says nothing about which equipment exists.
    if (const proto::RespuestaApi* r = m.respuesta.valor(); r && !p.seleccion.empty())
      std::erase_if(p.seleccion, [&](const std::string& n) {
        return std::none_of(r->equipos.begin(), r->equipos.end(), [&](const auto& e) { return e.nombre == n; });
      });
    p.estado = std::move(m.respuesta);
    // La ventana pequeña sigue a `gestionado`; solo cambia de tamaño cuando
    // cambia la marca (un error cuenta como no gestionado).
    const proto::RespuestaApi* r = p.estado.valor();
    const bool gestionado = r && r->gestionado;
    // For example, with compacto false and a managed response the window is asked to be 480 by
    // 560; the next managed response finds compacto true and asks for nothing.
    if (gestionado && !p.compacto) {
      p.compacto = true;
      return Encargo::Redimensionar{480, 560};
    }
    if (!gestionado && p.compacto) {
      p.compacto = false;
      return Encargo::Redimensionar{1040, 660};
    }
    return {};
  }

  // Changing section discards the open form, the edit and the backup on screen, but leaves alone
  // the pending operation and any invitation or join in progress.
  Encargo operator()(M::AbrirSeccion m) {
    p.seccion = m.seccion;
    p.formulario.reset();
    p.edicion.reset();
    p.respaldo.reset();
    return p.cargar_seccion(m.seccion);
  }

  Encargo operator()(M::Redes m) {
    p.redes = std::move(m.respuesta);
    return {};
  }
  Encargo operator()(M::Auditoria m) {
    p.auditoria = std::move(m.respuesta);
    return {};
  }
  Encargo operator()(M::Registro m) {
    p.registro = std::move(m.respuesta);
    return {};
  }
  Encargo operator()(M::DiaRegistro m) { return p.cargar_registro(std::move(m.dia)); }
  Encargo operator()(M::SoloAvisos m) {
    p.solo_avisos = m.si;
    std::optional<std::string> dia;
    // The day has to be copied before cargar_registro, which forgets the log that holds it. If no
    // log is loaded, the request goes without a day.
    if (const auto* r = p.registro.valor()) dia = r->dia;
    return p.cargar_registro(std::move(dia));
  }
  Encargo operator()(M::CargarRedes) { return p.cargar_redes(); }

  // Does nothing if there is no state loaded or the name is not in it, so an edit always starts
  // from equipment that was in the last response.
  Encargo operator()(M::AbrirEdicion m) {
    const proto::RespuestaApi* r = p.estado.valor();
    if (!r) return {};
    const auto e = std::find_if(r->equipos.begin(), r->equipos.end(), [&](const auto& x) { return x.nombre == m.nombre; });
    if (e == r->equipos.end()) return {};
    p.equipo_visto = e->equipo;
    // Name, tags and IPv4 go in twice: one copy receives what the user types and the other stays
    // as it was read, so that the two can be compared.
    p.edicion = EdicionEquipo{e->nombre, e->equipo, e->nombre, e->etiquetas, e->etiquetas, e->ipv4, e->ipv4};
    // The ping of the equipment seen before is replaced by the waiting mark until the answer for
    // this one arrives.
    p.ping = PingEsperando{};
    return Encargo::Ping{e->equipo};
  }
  Encargo operator()(M::NombreEquipo m) {
    if (p.edicion) p.edicion->nombre_nuevo = recortado_en_minusculas(m.texto);
    return {};
  }
  Encargo operator()(M::EtiquetaEquipo m) {
    if (p.edicion) alternar(p.edicion->etiquetas, m.id, m.si);
    return {};
  }
  Encargo operator()(M::Ipv4Equipo m) {
    if (p.edicion) p.edicion->ipv4 = recortado(m.texto);
    return {};
  }
  Encargo operator()(M::Ping m) {
    // The answer may arrive once the edit is closed or another equipment is open; comparing the
    // key keeps a late ping from being shown under the wrong one.
    if (!p.edicion || p.edicion->llave != m.llave) return {};
    if (proto::Pong* pong = m.respuesta.valor()) p.ping = std::move(*pong);
    else p.ping = Fallo{*m.respuesta.error()};
    return {};
  }
  Encargo operator()(M::CerrarEdicion) {
    p.edicion.reset();
    return {};
  }

  // Operaciones con confirmación.
  Encargo operator()(M::Pedir m) {
    // A new request replaces the one that was waiting, together with the phrases typed for it.
    p.pendiente.reset();
    // Looked up before the operation is moved into the pending one in the next step.
    const bool salir = m.operacion.si<Operacion::SalirDeRed>() != nullptr;
    p.pendiente.emplace(OperacionPendiente{std::move(m.operacion), {}, {}, {}});
    // Leaving the network asks for no phrase, so there is no field to focus.
    if (salir) return {};
    return Encargo::Enfocar{"frase"};
  }
  Encargo operator()(M::Frase m) {
    if (p.pendiente) p.pendiente->frase = std::move(m.texto);
    return {};
  }
  Encargo operator()(M::FraseNueva m) {
    if (p.pendiente) p.pendiente->frase_nueva = std::move(m.texto);
    return {};
  }
  Encargo operator()(M::RepetirFrase m) {
    if (p.pendiente) p.pendiente->repetir_frase = std::move(m.texto);
    return {};
  }
  Encargo operator()(M::Confirmar) {
    // If validation fails the pending operation stays as it is, with its phrases, and the user can
    // correct it.
    if (!p.pendiente || !validar_operacion(*p.pendiente)) return {};
    // Se saca del estado; sus frases se borran al salir de aquí.
    OperacionPendiente pendiente = std::move(*p.pendiente);
    p.pendiente.reset();
    // The phrase line and the success text are prepared here, while the local copy lives; the
    // request carries its own values and does not depend on it.
    std::optional<TextoSecreto> linea = linea_de_frase(pendiente, p.palabras_restaurar);
    std::string texto = texto_de_exito(pendiente.operacion);
    const Operacion& op = pendiente.operacion;
    // This operation, the tagging and the backup have requests of their own and do not pass
    // through lanzar_orden, so each one sets ocupado and clears the notice by itself. They also
    // use *linea without checking it, which requires that linea_de_frase gives them a phrase.
    if (const auto* o = op.si<Operacion::GuardarEquipo>()) {
      p.ocupado = true;
      p.aviso.reset();
      return Encargo::EditarEquipo{o->nombre, o->cambios, std::move(*linea), std::move(texto)};
    }
    if (const auto* o = op.si<Operacion::EtiquetarEquipos>()) {
      p.ocupado = true;
      p.aviso.reset();
      return Encargo::Etiquetar{o->pares, std::move(*linea), std::move(texto)};
    }
    // Carries no success text: the result returns as M::Respaldo, which shows the words
    // themselves.
    if (op.si<Operacion::RespaldarLlave>()) {
      p.ocupado = true;
      p.aviso.reset();
      return Encargo::Respaldo{std::move(*linea)};
    }
    // Does not set ocupado; its progress is followed in p.invitacion through its events.
    if (op.si<Operacion::Invitar>()) return empezar_invitacion(std::move(linea));
    // The words are used without checking that there are any, so palabras_de_operacion must give a
    // value for each operation that gets this far.
    return p.lanzar_orden(*palabras_de_operacion(op), std::move(linea), std::move(texto));
  }
  Encargo operator()(M::Cancelar) {
    p.pendiente.reset();
    return {};
  }
  Encargo operator()(M::OrdenTerminada m) {
    p.ocupado = false;
    // Kept in a variable because it decides the notice, whose text is moved out of the result, and
    // then the clearing of the forms.
    const bool exito = m.resultado.ok();
    p.aviso = Aviso{exito, exito ? std::move(*m.resultado.valor()) : *m.resultado.error()};
    // Only success empties the forms. After a failure everything typed remains, so the order can
    // be repeated without filling it in again.
    if (exito) {
      p.formulario.reset();
      p.edicion.reset();
      p.seleccion.clear();
      p.etiqueta_seleccion.reset();
      p.red_nueva_nombre.clear();
      p.red_nueva_dominio.clear();
      p.consulta.clear();
      p.delegado_llave.clear();
      p.delegado_nombre.clear();
      p.delegado_etiquetas.clear();
      // The delegation form goes back to its starting values, not to empty ones: 30 days,
      // puede_alta on and the other two permissions off.
      p.delegado_dias = "30";
      p.puede_alta = true;
      p.puede_revocar = false;
      p.puede_recursos = false;
      p.recurso_nombre.clear();
      p.recurso_ipv4.clear();
      p.recurso_etiquetas.clear();
      p.recurso_pasarela.reset();
      p.dominio_nuevo.clear();
      p.excluidos.clear();
      // These secret words are kept through a failed attempt and wiped once an order succeeds.
      p.palabras_restaurar.limpiar();
      p.relays_propios.clear();
      p.version_minima.clear();
      p.etiqueta_nueva.clear();
    }
    // The state and the current section are read again after a failure too, not only after
    // success.
    Encargo e = Encargo::lote(Encargo(Encargo::Estado{}), p.cargar_seccion(p.seccion));
    // Checked after cargar_seccion, which has already forgotten and requested the list when the
    // current section is Redes.
    if (p.redes.cargada()) e.anadir(p.cargar_redes());
    return e;
  }

  // Formulario de invitación e invitación en curso.
  Encargo operator()(M::NombreInvitacion m) {
    p.invitacion_nombre = recortado_en_minusculas(m.texto);
    return {};
  }
  Encargo operator()(M::EtiquetaInvitacion m) {
    // The order of the tags is the order in which they were marked; unmarking and marking one
    // again sends it to the end.
    alternar(p.invitacion_etiquetas, m.id, m.si);
    return {};
  }
  Encargo operator()(M::CaducaInvitacion m) {
    p.invitacion_caduca = recortado(m.texto);
    return {};
  }
  Encargo operator()(M::UsosInvitacion m) {
    p.invitacion_usos = solo_digitos(m.texto);
    return {};
  }
  Encargo operator()(M::DiasInvitacion m) {
    p.invitacion_dias = solo_digitos(m.texto);
    return {};
  }
  Encargo operator()(M::AprobarCadaEquipo m) {
    p.invitacion_aprobar = m.si;
    return {};
  }

  // Prepares both sides of an invitation: the panel keeps the handle and the sender of answers,
  // and the request takes the link and the receiver to the execution.
  Encargo empezar_invitacion(std::optional<TextoSecreto> linea) {
    auto [emisor, receptor] = tavro::canal_de_respuestas();
    auto enlace = std::make_shared<EnlaceFlujo>();
    // La que siguiera en curso se suelta antes: eso la cancela.
    p.invitacion.reset();
    // The handle takes a copy of the shared pointer, so it and the request point to the same link
    // even though the pointer is moved into the request afterwards.
    p.invitacion.emplace(InvitacionEnCurso{AsaFlujo(enlace), {}, {}, std::nullopt, std::nullopt, std::nullopt,
                                           std::move(emisor), std::nullopt});
    return Encargo::Invitacion{palabras_de_invitacion(p), std::move(linea), std::move(enlace), std::move(receptor)};
  }

  Encargo operator()(M::EventoInvitacion m) {
    // Events that were on their way when the invitation was closed find nothing here and are
    // dropped.
    if (!p.invitacion) return {};
    InvitacionEnCurso& inv = *p.invitacion;
    if (auto* fin = std::get_if<EventoElevado::Fin>(&m.evento.valor)) {
      // Once the execution has ended nobody can receive an answer, so the approval question is
      // withdrawn. The invitation itself stays on screen with its result until it is closed.
      inv.por_aprobar.reset();
      inv.resultado = FinDeEjecucion{std::move(fin->error)};
      return Encargo::Estado{};
    }
    // Whatever is not the end must be an output; std::get throws if the event holds anything else.
    // Kinds of output not listed below are ignored.
    auto& salida = std::get<EventoElevado::Salida>(m.evento.valor).salida.salida;
    using proto::TipoSalida;
    if (auto* c = salida.si<TipoSalida::Codigo>()) {
      inv.codigo = std::move(*c);
    } else if (auto* u = salida.si<TipoSalida::Unido>()) {
      inv.unidos.push_back(std::move(*u));
      // A join settles the approval that was being asked; a failed attempt, in the next branch,
      // leaves the question open.
      inv.por_aprobar.reset();
    } else if (auto* f = salida.si<TipoSalida::Fallido>()) {
      inv.fallidos.push_back(std::move(*f));
    } else if (auto* t = salida.si<TipoSalida::Terminada>()) {
      // Values from 0 to 3 are kept and the rest become 2, for example -1 or 7. The range is
      // checked before narrowing, since 256 would otherwise turn into 0.
      inv.terminada = *t >= 0 && *t < 4 ? static_cast<std::uint8_t>(*t) : std::uint8_t{2};
    } else if (auto* a = salida.si<TipoSalida::PorAprobar>()) {
      inv.por_aprobar = std::move(*a);
    }
    return {};
  }
  Encargo operator()(M::ResponderAprobacion m) {
    if (!p.invitacion) return {};
    // The question is removed at once, whether or not the answer gets through, so it cannot be
    // answered twice.
    p.invitacion->por_aprobar.reset();
    // Sin límite: nunca espera; con la ejecución ya acabada se pierde.
    (void)p.invitacion->respuestas.enviar_ya(m.si);
    return {};
  }
  // Destroying the invitation releases its handle, which cancels the execution if it is still
  // running.
  Encargo operator()(M::CerrarInvitacion) {
    p.invitacion.reset();
    return {};
  }

  // Formulario de unión y unión en curso.
  Encargo operator()(M::CodigoUnion m) {
    // The code is trimmed but keeps its capitals, unlike the name below, which is also turned to
    // lower case.
    p.union_codigo = recortado(m.texto);
    return {};
  }
  Encargo operator()(M::NombreUnion m) {
    p.union_nombre = recortado_en_minusculas(m.texto);
    return {};
  }
  Encargo operator()(M::PistaUnion m) {
    p.union_pista = recortado(m.texto);
    return {};
  }
  Encargo operator()(M::Unirse) {
    // The words are taken from the form, which is not emptied here: its fields are cleared only
    // when the join ends well.
    Palabras palabras = palabras_de_union(p);
    p.aviso.reset();
    // Una unión no pregunta nada: el emisor de respuestas se suelta ya.
    auto receptor = std::move(tavro::canal_de_respuestas().second);
    auto enlace = std::make_shared<EnlaceFlujo>();
    // An earlier join is released before the new one is created, which cancels it if it was still
    // running.
    p.union_.reset();
    p.union_.emplace(UnionEnCurso{AsaFlujo(enlace), std::nullopt, std::nullopt});
    return Encargo::Union{std::move(palabras), std::move(enlace), std::move(receptor)};
  }
  Encargo operator()(M::EventoUnion m) {
    if (!p.union_) return {};
    if (auto* fin = std::get_if<EventoElevado::Fin>(&m.evento.valor)) {
      const bool exito = !fin->error;
      p.union_->resultado = FinDeEjecucion{std::move(fin->error)};
      // After a failed join the code, name and hint stay in the form for another attempt.
      if (exito) {
        p.union_codigo.clear();
        p.union_nombre.clear();
        p.union_pista.clear();
      }
      Encargo e = Encargo::Estado{};
      // The list of networks is read again only if it was already loaded; otherwise opening its
      // section will request it. This happens after a failure as well.
      if (p.redes.cargada()) e.anadir(p.cargar_redes());
      return e;
    }
    auto& salida = std::get<EventoElevado::Salida>(m.evento.valor).salida.salida;
    // The fingerprint is the only output a join uses; the others are ignored.
    if (auto* h = salida.si<proto::TipoSalida::Huella>()) p.union_->huella = std::move(*h);
    return {};
  }
  Encargo operator()(M::CerrarUnion) {
    p.union_.reset();
    // Closes the form only if it is the join form, so another one opened in the meantime stays
    // open.
    if (p.formulario == Formulario::Unirse) p.formulario.reset();
    return {};
  }

  // Formulario de delegación.
  Encargo operator()(M::LlaveDelegado m) {
    p.delegado_llave = recortado_en_minusculas(m.texto);
    return {};
  }
  Encargo operator()(M::NombreDelegado m) {
    p.delegado_nombre = recortado_en_minusculas(m.texto);
    return {};
  }
  Encargo operator()(M::EtiquetaDelegado m) {
    alternar(p.delegado_etiquetas, m.id, m.si);
    return {};
  }
  Encargo operator()(M::PuedeAlta m) {
    p.puede_alta = m.si;
    return {};
  }
  Encargo operator()(M::PuedeRevocar m) {
    p.puede_revocar = m.si;
    return {};
  }
  Encargo operator()(M::PuedeRecursos m) {
    p.puede_recursos = m.si;
    return {};
  }
  Encargo operator()(M::DiasDelegado m) {
    p.delegado_dias = solo_digitos(m.texto);
    return {};
  }

  // Formulario de recurso.
  Encargo operator()(M::NombreRecurso m) {
    p.recurso_nombre = recortado_en_minusculas(m.texto);
    return {};
  }
  Encargo operator()(M::Ipv4Recurso m) {
    p.recurso_ipv4 = recortado(m.texto);
    return {};
  }
  Encargo operator()(M::PasarelaRecurso m) {
    p.recurso_pasarela = std::move(m.pasarela);
    return {};
  }
  Encargo operator()(M::EtiquetaRecurso m) {
    alternar(p.recurso_etiquetas, m.id, m.si);
    return {};
  }

  // Página de la red.
  Encargo operator()(M::DominioNuevo m) {
    p.dominio_nuevo = recortado_en_minusculas(m.texto);
    return {};
  }
  Encargo operator()(M::ExcluirEquipo m) {
    poner_en(p.excluidos, std::move(m.nombre), m.si);
    return {};
  }
  Encargo operator()(M::RelaysPropios m) {
    // Stored exactly as typed, while the minimum version below is trimmed.
    p.relays_propios = std::move(m.texto);
    return {};
  }
  Encargo operator()(M::VersionMinima m) {
    p.version_minima = recortado(m.texto);
    return {};
  }
  Encargo operator()(M::ExcluirViejas m) {
    p.excluir_viejas = m.si;
    return {};
  }
  Encargo operator()(M::MostrarOrdenes m) {
    p.ver_ordenes = m.si;
    return {};
  }

  // El respaldo en pantalla.
  Encargo operator()(M::Respaldo m) {
    // Ends the busy state that Confirmar set when it launched the backup.
    p.ocupado = false;
    // On success the words themselves are shown and no notice is added. On failure only the notice
    // changes, and a backup already on screen stays there.
    if (PalabrasSecretas* w = m.respuesta.valor()) {
      p.respaldo.reset();
      p.respaldo.emplace(RespaldoEnPantalla{std::move(*w), {}});
    } else {
      p.aviso = Aviso{false, *m.respuesta.error()};
    }
    return {};
  }
  Encargo operator()(M::PalabraComprobar m) {
    // There are two words to check, with indices 0 and 1; a higher index is ignored because it
    // would write outside the array.
    if (p.respaldo && m.indice < 2) p.respaldo->comprobacion[m.indice] = std::move(m.texto);
    return {};
  }
  Encargo operator()(M::ConfirmarRespaldo) {
    // The words leave the screen before the order is launched and do not return if it fails; to
    // see them again the backup has to be requested once more.
    p.respaldo.reset();
    Palabras palabras = palabras_de(proto::Comando::RedRespaldo);
    // The confirmation is the same backup command with one more option, and it goes without a
    // phrase.
    proto::Opcion(proto::Opcion::Guardado).mostrar_con_guiones(palabras);
    return p.lanzar_orden(std::move(palabras), std::nullopt, "Respaldo en papel confirmado.");
  }
  Encargo operator()(M::CerrarRespaldo) {
    p.respaldo.reset();
    return {};
  }
  Encargo operator()(M::PalabrasRestaurar m) {
    // Kept in the panel and not in the pending operation, so the words survive cancelling the
    // confirmation.
    p.palabras_restaurar = std::move(m.texto);
    return {};
  }

  Encargo operator()(M::Copiar m) { return Encargo::Portapapeles{std::move(m.texto)}; }

  Encargo operator()(M::VerEquipo m) {
    // The edit survives only if the equipment being viewed is the one under edit; with another
    // key, or with none, it is closed. The comparison comes before the key is moved in the next
    // step.
    if (p.edicion && (!m.llave || *m.llave != p.edicion->llave)) p.edicion.reset();
    p.equipo_visto = std::move(m.llave);
    return {};
  }

  // Formulario de regla.
  Encargo operator()(M::DesdeRegla m) {
    p.regla_desde = std::move(m.lado);
    return {};
  }
  Encargo operator()(M::HaciaRegla m) {
    p.regla_hacia = std::move(m.lado);
    return {};
  }
  Encargo operator()(M::ServicioRegla m) {
    p.regla_servicio = m.servicio;
    return {};
  }
  Encargo operator()(M::ProtocoloRegla m) {
    p.regla_protocolo = m.protocolo;
    return {};
  }
  Encargo operator()(M::PuertosRegla m) {
    // The ports are stored as typed, even if the text is still incomplete.
    p.regla_puertos = std::move(m.texto);
    return {};
  }
  Encargo operator()(M::EtiquetaServidores m) {
    p.regla_servidores = std::move(m.etiqueta);
    return {};
  }

  // Página de la política.
  Encargo operator()(M::EquipoConsulta m) {
    // A slot beyond the end of the list is ignored instead of writing outside it.
    if (m.hueco < p.consulta_equipos.size()) p.consulta_equipos[m.hueco] = std::move(m.equipo);
    return {};
  }
  Encargo operator()(M::ConsultaPolitica m) {
    p.consulta = std::move(m.texto);
    return {};
  }
  Encargo operator()(M::PoliticaAvanzada m) {
    p.politica_avanzada = m.si;
    return {};
  }
  Encargo operator()(M::PestanaPolitica m) {
    p.pestana_politica = m.pestana;
    return {};
  }
  Encargo operator()(M::EtiquetaNueva m) {
    p.etiqueta_nueva = std::move(m.texto);
    return {};
  }

  // Crear una red.
  Encargo operator()(M::NombreRedNueva m) {
    p.red_nueva_nombre = recortado_en_minusculas(m.texto);
    return {};
  }
  Encargo operator()(M::DominioRedNueva m) {
    p.red_nueva_dominio = recortado_en_minusculas(m.texto);
    return {};
  }

  // Launches the given words as they are and without a phrase, with the same busy mark and result
  // message as any other order.
  Encargo operator()(M::Ejecutar m) { return p.lanzar_orden(std::move(m.palabras), std::nullopt, std::move(m.texto_exito)); }
  Encargo operator()(M::CerrarAviso) {
    p.aviso.reset();
    return {};
  }

  // Página de los equipos.
  Encargo operator()(M::BuscarEquipo m) {
    // Searching does not touch the selection, so equipment that the search hides can remain
    // selected.
    p.busqueda = std::move(m.texto);
    return {};
  }
  Encargo operator()(M::FiltroEstado m) {
    p.filtro_estado = m.filtro;
    return {};
  }
  Encargo operator()(M::FiltroEtiqueta m) {
    // Only the id of the tag is kept; no tag means no filter.
    if (m.etiqueta) p.filtro_etiqueta = m.etiqueta->id;
    else p.filtro_etiqueta.reset();
    return {};
  }
  Encargo operator()(M::SeleccionarEquipo m) {
    poner_en(p.seleccion, std::move(m.nombre), m.si);
    return {};
  }
  Encargo operator()(M::SeleccionarTodos m) {
    // The earlier selection is always emptied. When selecting, only the equipment that passes the
    // current filters is added, so anything selected before and now hidden is left out.
    p.seleccion.clear();
    if (m.si)
      for (auto& n : p.equipos_filtrados(ahora_unix()))
        p.seleccion.insert(std::move(n));
    return {};
  }
  Encargo operator()(M::EtiquetaSeleccion m) {
    p.etiqueta_seleccion = std::move(m.etiqueta);
    return {};
  }

  Encargo operator()(M::AbrirFormulario m) {
    // Opening a form removes the old notice but keeps whatever was typed in its fields earlier.
    p.formulario = m.formulario;
    p.aviso.reset();
    return {};
  }
  Encargo operator()(M::CerrarFormulario) {
    p.formulario.reset();
    return {};
  }
  Encargo operator()(M::TemaDelSistema m) {
    // Only mode 2 is dark; any other value counts as light.
    p.oscuro = m.modo == 2;
    return {};
  }
  Encargo operator()(M::TeclaEscape) {
    // Each press closes one thing: with a confirmation open, the form beneath it stays until the
    // next press.
    if (p.pendiente) {
      p.pendiente.reset();
      return {};
    }
    // While a join has no result yet the key does not close its form, so it is not hidden halfway;
    // once there is a result, it closes like the others.
    if (p.formulario == Formulario::Unirse && p.union_ && !p.union_->resultado) return {};
    p.formulario.reset();
    return {};
  }
};

}  // namespace

// The message is moved into the visit, so each overload receives its contents without copying
// them. The visitor lasts only for this call and changes the panel through its reference.
Encargo Panel::actualizar(MensajePanel m) { return std::visit(Actualizacion{*this}, std::move(m.forma)); }

}  // namespace panel
