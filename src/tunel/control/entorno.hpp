#pragma once
// Lo que el plano de control usa del proceso de red: el almacén del estado,
// los relojes, la llave del equipo, las vistas de los pares, los enlaces y la
// cola de avisos al monitor. El proceso de red lo da sobre su contexto; las
// pruebas, sobre un estado en memoria.

#include <cstdint>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "kit/cancelable.hpp"
#include "kit/ranura.hpp"
#include "merkle/hojas.hpp"
#include "proto/interno.hpp"
#include "tunel/control/conexion.hpp"
#include "tunel/control/pedir.hpp"

namespace tavro::control {

// De dónde vino un lote que se aplica.
struct Procedencia {
  enum class Tipo : std::uint8_t { de_equipo = 1, de_reconciliacion = 2 };
  Tipo tipo = Tipo::de_equipo;
  Id equipo{};
  bool operator==(const Procedencia&) const = default;
};

// Los ajustes firmados de la política que mira el plano de control.
struct AjustesDeControl {
  std::optional<proto::Version> version_minima;
  bool excluir_viejas = false;
  std::optional<Id> control;  // el nodo de control
};

// Una consulta de eco a la tarea del enlace de un miembro: la tarea la
// contesta corriendo `pedir` por su conexión viva (llamando antes si hace falta).
using Consulta = kit::RanuraEmisor<Resultado<Eco>>;

// La cola de consultas del enlace de un miembro.
class ColaDeConsultas {
 public:
  virtual ~ColaDeConsultas() = default;
  // Espera hueco, sin plazo; false si la tarea del enlace ya acabó.
  virtual kit::Tarea<kit::Cancelable<bool>> encolar(Consulta consulta) = 0;
};

class Entorno {
 public:
  virtual ~Entorno() = default;

  // --- Fijos ---
  virtual Id equipo() const = 0;
  virtual Id id_red() const = 0;
  // La de esta ejecución del proceso de red.
  virtual std::uint64_t epoca() const = 0;
  virtual kit::Ejecutor ejecutor() = 0;

  // --- El almacén ---
  virtual std::shared_ptr<const merkle::Hojas> hojas_merkle() = 0;
  // Aplica con el motor de estado; true si aceptó al menos una declaración.
  virtual bool aplicar_lote(std::vector<proto::Firmado> lote, const Procedencia& de) = 0;
  // Tras un lote que cambió el estado: la tabla de equipos se rehace.
  virtual void actualizar_tabla_equipos() = 0;
  virtual AjustesDeControl ajustes_de_control() = 0;
  // Un evento una sola vez (los repetidos exactos se sueltan).
  virtual void anotar_evento(const proto::Evento& evento) = 0;
  // Un evento al canal de eventos sin esperar ni mirar repetidos.
  virtual void ofrecer_evento(proto::Evento evento) = 0;
  virtual proto::Info info_propia() = 0;
  // Un número del generador compartido del proceso.
  virtual std::uint64_t azar() = 0;

  // --- Relojes ---
  virtual std::uint64_t segundos_unix() = 0;
  virtual kit::Instante monotono() = 0;

  // Firma un cuerpo con la llave de este equipo.
  virtual proto::Firmado firmar(std::uint32_t tipo, proto::Bytes cuerpo) = 0;

  // --- Pares ---
  // Guarda la última `Info` de un par; false si el par no tiene vista.
  virtual bool guardar_info(const Id& par, const proto::Info& info) = 0;
  virtual bool tiene_vista(const Id& par) = 0;
  // Los pares con una conexión que el transporte no ha cerrado.
  virtual std::vector<std::pair<Id, Conexion>> conexiones_vivas() = 0;

  // --- Enlaces ---
  // Que el miembro tenga la tarea de su enlace (se arranca si no la tiene).
  virtual void asegurar_enlace(const Id& par) = 0;
  // Un mensaje a la cola del enlace del miembro, sin esperar; false si no cupo.
  virtual bool enviar_por_enlace(const Id& par, proto::Mensaje mensaje) = 0;
  // La cola de consultas del enlace del miembro (se arranca su tarea si no
  // la tiene); nada si no está en la tabla de equipos.
  virtual std::unique_ptr<ColaDeConsultas> consultas_de(const Id& par) = 0;

  // --- Monitor ---
  // Un aviso al monitor, esperando hueco; false si la cola se cerró.
  virtual kit::Tarea<bool> avisar(proto::Aviso aviso) = 0;
  // El latido aceptado o la falta avisada, para la situación que se da al
  // monitor y para las conexiones que se adopten.
  virtual void publicar_latido(std::uint64_t fecha, bool avisado, const std::optional<proto::Firmado>& ultimo) {
    (void)fecha;
    (void)avisado;
    (void)ultimo;
  }
};

}  // namespace tavro::control
