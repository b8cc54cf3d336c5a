#pragma once
// El estado de un enlace, que solo cambia su tarea, y las operaciones que lo
// tocan: empezar una llamada, adoptar una conexión y enviar un paquete.

#include <deque>
#include <optional>
#include <vector>

#include "kit/ranura.hpp"
#include "kit/semaforo.hpp"
#include "tunel/red/enlace/tarea_enlace.hpp"

namespace tavro::enlace {

inline constexpr std::size_t MAX_PAQUETES_EN_ESPERA = 128;
inline constexpr std::size_t MAX_MENSAJES_EN_ESPERA = 16;
inline constexpr std::size_t MAX_CONSULTAS_EN_ESPERA = 16;
inline constexpr std::size_t MAX_STREAMS_DE_PAQUETES = 64;

struct Llamada {
  kit::RanuraReceptor<Resultado<red::ConexionEnlace>> resultado;
  bool forzada = false;
};

struct Enlace {
  std::deque<red::Paquete> cola_paquetes;
  std::vector<proto::Mensaje> cola_mensajes;
  std::vector<red::Consulta> cola_consultas;
  std::optional<red::ConexionEnlace> conexion;
  kit::Duracion espera{};
  kit::Instante proximo_intento{};
  std::optional<kit::Instante> ultimo_aviso_grande;
  std::optional<Llamada> llamada;
  kit::Semaforo permisos_stream{MAX_STREAMS_DE_PAQUETES};
  std::uint64_t generaciones = 0;

  bool conexion_viva() const { return conexion && conexion->viva(); }
};

// Empieza una llamada salvo que ya haya una, haya una conexión viva o (sin
// `forzada`) la espera entre intentos no haya pasado.
void iniciar_llamada(Enlace& e, const red::Contexto& ctx, const DatosEnlace& d, bool forzada);

// Adopta una conexión nueva (o la retira si pierde contra la que hay).
void registrar_conexion(Enlace& e, const red::Contexto& ctx, const DatosEnlace& d, red::ConexionEnlace nueva);

// Envía un paquete: datagrama si cabe, stream propio si no, a la cola si no
// hay conexión.
void enviar_paquete(Enlace& e, const red::Contexto& ctx, const DatosEnlace& d, red::Paquete paquete);

// Cuenta una conexión de un miembro como abierta o cerrada.
void contar_conexiones(const red::Contexto& ctx, const red::IdEquipo& id, bool abierta);

// Avisa a los vecinos de control de que un miembro se alcanza o no.
void marcar_conectado(const red::Contexto& ctx, const red::IdEquipo& id, bool conectado);

}  // namespace tavro::enlace
