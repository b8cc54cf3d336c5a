/*
 * Carries what happens in the panel as one value type, so that state changes go through
 * Panel::actualizar. A control, a timer or a finished task builds one of the nested structs,
 * MensajePanel wraps it in its variant, and actualizar takes it by value and returns an Encargo;
 * the results of that work come back as further messages. Many fields hold text as typed or a
 * chosen option, in the same types Panel stores.
 */
#pragma once
// `MensajePanel`: un valor por suceso (un control, un temporizador, el
// resultado de una tarea). Los textos y las listas que lleva son suyos y pasan
// al estado. Sus variantes van en su orden declarado; las dos últimas
// (`EtiquetaNueva`, `PestanaPolitica`) son campos de las páginas que la
// actualización solo guarda.

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "panel/opciones.hpp"
#include "panel/operacion.hpp"
#include "panel/resultado.hpp"
#include "panel/secreto.hpp"
#include "proto/api.hpp"
#include "tavro/flujo_elevado.hpp"

namespace panel {

using tavro::EventoElevado;

enum class Seccion : std::uint8_t {
  Equipos = 0,
  Recursos = 1,
  Politica = 2,
  Administradores = 3,
  EstaRed = 4,
  Redes = 5,
  Auditoria = 6,
  Registro = 7,
};

// There is no enumerator for "closed": Panel keeps an optional of this type, so 0 is already the
// invitation form and at most one form is open.
enum class Formulario : std::uint8_t {
  Invitar = 0,
  Regla = 1,
  Delegar = 2,
  Recurso = 3,
  CambiarLlave = 4,
  CrearRed = 5,
  Unirse = 6,
};

// Distinct structs separate events with equal contents: NombreEquipo and Ipv4Equipo both hold one
// string, and only the type tells which field changed.
struct MensajePanel {
  struct Refrescar {};
  struct Estado { Respuesta<proto::RespuestaApi> respuesta; };
  struct AbrirSeccion { Seccion seccion; };
  struct Redes { Respuesta<std::vector<proto::RedEquipo>> respuesta; };
  struct Auditoria { Respuesta<std::vector<proto::EntradaAuditoria>> respuesta; };
  struct Registro { Respuesta<proto::ListaRegistro> respuesta; };
  struct DiaRegistro { std::string dia; };
  struct SoloAvisos { bool si; };
  struct CargarRedes {};
  struct AbrirEdicion { std::string nombre; };
  struct NombreEquipo { std::string texto; };
  struct EtiquetaEquipo { std::uint32_t id; bool si; };
  struct Ipv4Equipo { std::string texto; };
  // The llave travels with the answer because the open ficha may have changed meanwhile; it tells
  // which equipo the Pong belongs to.
  struct Ping { Bytes llave; Respuesta<proto::Pong> respuesta; };
  struct CerrarEdicion {};
  struct Pedir { Operacion operacion; };
  // Phrases travel as TextoSecreto, the type OperacionPendiente stores, and not as a plain string.
  struct Frase { TextoSecreto texto; };
  struct FraseNueva { TextoSecreto texto; };
  struct RepetirFrase { TextoSecreto texto; };
  struct Confirmar {};
  struct Cancelar {};
  // El texto de éxito o el de error.
  struct OrdenTerminada { Respuesta<std::string> resultado; };
  struct NombreInvitacion { std::string texto; };
  struct EtiquetaInvitacion { std::uint32_t id; bool si; };
  // Durations and counts travel as text, so an empty or half-typed entry can be kept; Panel starts
  // this one at "10m".
  struct CaducaInvitacion { std::string texto; };
  struct UsosInvitacion { std::string texto; };
  struct DiasInvitacion { std::string texto; };
  struct AprobarCadaEquipo { bool si; };
  struct EventoInvitacion { EventoElevado evento; };
  struct ResponderAprobacion { bool si; };
  struct CerrarInvitacion {};
  struct CodigoUnion { std::string texto; };
  struct NombreUnion { std::string texto; };
  struct PistaUnion { std::string texto; };
  struct Unirse {};
  struct EventoUnion { EventoElevado evento; };
  struct CerrarUnion {};
  struct LlaveDelegado { std::string texto; };
  struct NombreDelegado { std::string texto; };
  struct EtiquetaDelegado { std::uint32_t id; bool si; };
  struct PuedeAlta { bool si; };
  struct PuedeRevocar { bool si; };
  struct PuedeRecursos { bool si; };
  struct NombreRecurso { std::string texto; };
  struct Ipv4Recurso { std::string texto; };
  struct PasarelaRecurso { std::optional<std::string> pasarela; };
  struct EtiquetaRecurso { std::uint32_t id; bool si; };
  struct DiasDelegado { std::string texto; };
  struct DominioNuevo { std::string texto; };
  struct ExcluirEquipo { std::string nombre; bool si; };
  struct Respaldo { Respuesta<PalabrasSecretas> respuesta; };
  struct PalabraComprobar { std::size_t indice; TextoSecreto texto; };
  struct ConfirmarRespaldo {};
  struct CerrarRespaldo {};
  struct PalabrasRestaurar { TextoSecreto texto; };
  struct RelaysPropios { std::string texto; };
  struct VersionMinima { std::string texto; };
  struct ExcluirViejas { bool si; };
  struct Copiar { std::string texto; };
  struct VerEquipo { std::optional<Bytes> llave; };
  struct DesdeRegla { LadoMostrado lado; };
  struct HaciaRegla { LadoMostrado lado; };
  struct ServicioRegla { std::uint8_t servicio; };
  struct ProtocoloRegla { std::uint8_t protocolo; };
  struct PuertosRegla { std::string texto; };
  struct EtiquetaServidores { std::optional<OpcionEtiqueta> etiqueta; };
  // hueco picks one of the two entries of Panel::consulta_equipos, so only 0 and 1 are valid; an
  // empty equipo stands for no choice.
  struct EquipoConsulta { std::size_t hueco; std::optional<OpcionEquipo> equipo; };
  struct NombreRedNueva { std::string texto; };
  struct DominioRedNueva { std::string texto; };
  struct ConsultaPolitica { std::string texto; };
  // There is no field for a phrase here, unlike in Encargo::Orden, and palabras must not carry
  // one.
  struct Ejecutar { std::vector<std::string> palabras; std::string texto_exito; };
  struct CerrarAviso {};
  struct BuscarEquipo { std::string texto; };
  struct FiltroEstado { std::uint8_t filtro; };
  // The option brings name and id, but Panel::filtro_etiqueta keeps only the id.
  struct FiltroEtiqueta { std::optional<OpcionEtiqueta> etiqueta; };
  struct SeleccionarEquipo { std::string nombre; bool si; };
  // No names travel with it; Panel::equipos_filtrados derives them from the last answer and the
  // current filter.
  struct SeleccionarTodos { bool si; };
  struct EtiquetaSeleccion { std::optional<OpcionEtiqueta> etiqueta; };
  struct AbrirFormulario { Formulario formulario; };
  struct CerrarFormulario {};
  struct PoliticaAvanzada { bool si; };
  struct MostrarOrdenes { bool si; };
  // El modo de color del sistema: 2 es el oscuro; cualquier otro, el claro.
  struct TemaDelSistema { std::uint8_t modo; };
  struct TeclaEscape {};
  struct EtiquetaNueva { std::string texto; };
  struct PestanaPolitica { std::uint8_t pestana; };

  using Forma = std::variant<
      Refrescar, Estado, AbrirSeccion, Redes, Auditoria, Registro, DiaRegistro, SoloAvisos, CargarRedes, AbrirEdicion,
      NombreEquipo, EtiquetaEquipo, Ipv4Equipo, Ping, CerrarEdicion, Pedir, Frase, FraseNueva, RepetirFrase, Confirmar,
      Cancelar, OrdenTerminada, NombreInvitacion, EtiquetaInvitacion, CaducaInvitacion, UsosInvitacion, DiasInvitacion,
      AprobarCadaEquipo, EventoInvitacion, ResponderAprobacion, CerrarInvitacion, CodigoUnion, NombreUnion, PistaUnion,
      Unirse, EventoUnion, CerrarUnion, LlaveDelegado, NombreDelegado, EtiquetaDelegado, PuedeAlta, PuedeRevocar,
      PuedeRecursos, NombreRecurso, Ipv4Recurso, PasarelaRecurso, EtiquetaRecurso, DiasDelegado, DominioNuevo,
      ExcluirEquipo, Respaldo, PalabraComprobar, ConfirmarRespaldo, CerrarRespaldo, PalabrasRestaurar, RelaysPropios,
      VersionMinima, ExcluirViejas, Copiar, VerEquipo, DesdeRegla, HaciaRegla, ServicioRegla, ProtocoloRegla,
      PuertosRegla, EtiquetaServidores, EquipoConsulta, NombreRedNueva, DominioRedNueva, ConsultaPolitica, Ejecutar,
      CerrarAviso, BuscarEquipo, FiltroEstado, FiltroEtiqueta, SeleccionarEquipo, SeleccionarTodos, EtiquetaSeleccion,
      AbrirFormulario, CerrarFormulario, PoliticaAvanzada, MostrarOrdenes, TemaDelSistema, TeclaEscape, EtiquetaNueva,
      PestanaPolitica>;
  // A new struct must also be listed in Forma, or the constructor below will not accept it.
  Forma forma;

  // The constraint keeps this template from capturing a MensajePanel, so copies and moves use the
  // ordinary constructors. It is implicit, so a nested struct converts wherever a message is
  // expected.
  template <class T>
    requires std::is_constructible_v<Forma, T&&>
  MensajePanel(T&& t) : forma(std::forward<T>(t)) {}

  // Returns null when another alternative is held. The pointer aims inside forma, so it is valid
  // only while this message lives and is not reassigned.
  template <class T>
  const T* si() const { return std::get_if<T>(&forma); }
};

}  // namespace panel
