#pragma once
// `Panel`: el registro con todo lo que el panel muestra. Solo lo cambia
// `Panel::actualizar`; la vista lo lee y las tareas reciben copias de lo que
// necesitan. Nada de él se guarda al cerrar.

#include <array>
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "panel/encargo.hpp"
#include "panel/flujo.hpp"
#include "panel/mensajes.hpp"
#include "panel/opciones.hpp"
#include "panel/operacion.hpp"
#include "panel/resultado.hpp"
#include "panel/secreto.hpp"
#include "proto/api.hpp"
#include "tavro/cliente_servicio.hpp"
#include "tavro/flujo_elevado.hpp"
#include "telar/widget.hpp"

namespace panel {

// La ficha abierta de un equipo.
struct EdicionEquipo {
  std::string nombre;  // como en el estado
  Bytes llave;         // identifica la ficha
  std::string nombre_nuevo;
  std::vector<std::uint32_t> etiquetas;
  std::vector<std::uint32_t> etiquetas_al_abrir;
  std::string ipv4;
  std::string ipv4_al_abrir;
  bool operator==(const EdicionEquipo&) const = default;
};

// El ping del equipo de la ficha: sin pedir, esperando, la respuesta o un
// texto de error.
struct PingEsperando {
  bool operator==(const PingEsperando&) const = default;
};
using EstadoPing = std::variant<std::monostate, PingEsperando, proto::Pong, Fallo>;

// El respaldo en palabras de la llave raíz en pantalla. Todo es secreto.
struct RespaldoEnPantalla {
  PalabrasSecretas palabras;
  std::array<TextoSecreto, 2> comprobacion;
};

// Cómo acabó una ejecución interactiva: sin texto, bien; con él, el error.
struct FinDeEjecucion {
  std::optional<std::string> error;
  bool operator==(const FinDeEjecucion&) const = default;
};

struct InvitacionEnCurso {
  AsaFlujo tarea;
  std::vector<std::string> unidos;
  std::vector<std::string> fallidos;
  std::optional<std::string> codigo;
  std::optional<proto::PorAprobar> por_aprobar;
  std::optional<FinDeEjecucion> resultado;
  tavro::EmisorRespuestas respuestas;
  std::optional<std::uint8_t> terminada;
};

struct UnionEnCurso {
  AsaFlujo tarea;
  std::optional<std::string> huella;
  std::optional<FinDeEjecucion> resultado;
};

struct Panel {
  // Lecturas.
  Lectura<proto::RespuestaApi> estado;
  Lectura<std::vector<proto::RedEquipo>> redes;
  Lectura<std::vector<proto::EntradaAuditoria>> auditoria;
  Lectura<proto::ListaRegistro> registro;
  // Ejecuciones.
  std::optional<InvitacionEnCurso> invitacion;
  std::optional<UnionEnCurso> union_;
  std::optional<OperacionPendiente> pendiente;
  std::optional<RespaldoEnPantalla> respaldo;
  bool ocupado = false;
  std::optional<Aviso> aviso;
  // Servicio.
  ClienteServicio cliente;
  // Navegación.
  Seccion seccion = Seccion::Equipos;
  std::optional<Formulario> formulario;
  // Formulario de invitación.
  std::string invitacion_nombre;
  std::vector<std::uint32_t> invitacion_etiquetas;
  std::string invitacion_caduca = "10m";
  std::string invitacion_usos = "1";
  std::string invitacion_dias;
  bool invitacion_aprobar = false;
  // Formulario de regla.
  std::string regla_puertos;
  LadoMostrado regla_desde;
  LadoMostrado regla_hacia;
  std::uint8_t regla_protocolo = 0;
  std::uint8_t regla_servicio = 2;
  std::optional<OpcionEtiqueta> regla_servidores;
  // Formulario de unión.
  std::string union_codigo;
  std::string union_nombre;
  std::string union_pista;
  // Formulario de delegación.
  std::string delegado_llave;
  std::string delegado_nombre;
  std::vector<std::uint32_t> delegado_etiquetas;
  std::string delegado_dias = "30";
  bool puede_alta = true;
  bool puede_revocar = false;
  bool puede_recursos = false;
  // Formulario de recurso.
  std::string recurso_nombre;
  std::string recurso_ipv4;
  std::vector<std::uint32_t> recurso_etiquetas;
  std::optional<std::string> recurso_pasarela;
  // Página de la red.
  std::string dominio_nuevo;
  std::string relays_propios;
  std::string version_minima;
  bool excluir_viejas = false;
  bool ver_ordenes = false;
  std::set<std::string> excluidos;
  // Este equipo.
  TextoSecreto palabras_restaurar;
  // Crear una red.
  std::string red_nueva_nombre;
  std::string red_nueva_dominio;
  // Página de la política.
  std::string consulta;
  std::array<std::optional<OpcionEquipo>, 2> consulta_equipos;
  bool politica_avanzada = false;
  std::uint8_t pestana_politica = 0;
  std::string etiqueta_nueva;
  // Página de los equipos.
  std::string busqueda;
  std::uint8_t filtro_estado = 0;
  std::optional<std::uint32_t> filtro_etiqueta;
  std::set<std::string> seleccion;
  std::optional<OpcionEtiqueta> etiqueta_seleccion;
  std::optional<Bytes> equipo_visto;
  std::optional<EdicionEquipo> edicion;
  EstadoPing ping;
  // Página del registro.
  bool solo_avisos = false;
  // Ventana.
  bool compacto = false;
  bool oscuro = false;

  explicit Panel(ClienteServicio c) : cliente(std::move(c)) {}
  Panel(Panel&&) = default;
  Panel& operator=(Panel&&) = default;

  // Lo único que cambia el panel: un mensaje, a lo sumo un encargo (un lote
  // cuenta como uno). No espera ni hace E/S.
  Encargo actualizar(MensajePanel m);

  // Las lecturas que piden varios mensajes.
  Encargo cargar_redes();
  Encargo cargar_registro(std::optional<std::string> dia);
  Encargo cargar_seccion(Seccion s);
  Encargo lanzar_orden(std::vector<std::string> palabras, std::optional<TextoSecreto> frase, std::string texto_exito);

  // Los nombres de los equipos de la última respuesta que pasan el filtro de
  // la página de equipos (`coincide_con_filtros`, a esa hora), que no son
  // este equipo y que este administrador puede editar o revocar; en el orden
  // de la lista.
  std::vector<std::string> equipos_filtrados(std::uint64_t ahora) const;
  // Si este equipo puede hacer la acción (1 miembros, 2 revocar, 3 recursos)
  // sobre algo con esas etiquetas.
  bool puede(std::uint32_t accion, const std::vector<std::uint32_t>& etiquetas) const;
  // Las etiquetas del catálogo que este equipo puede poner, en su orden.
  std::vector<const proto::EtiquetaRed*> etiquetas_de_alcance() const;

  // Las páginas (módulo tavro-panel-paginas). La ventana entera: lee el
  // registro y no cambia nada.
  telar::Elemento vista() const;
};

}  // namespace panel
