#pragma once
// `AlmacenRed`: el estado validado de la red dentro del proceso de red y lo
// que el protocolo saca de él. Toda tarea llega al estado solo por aquí. Cada
// parte tiene su cerrojo y ninguno se tiene durante una espera de red.

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "identidad/estado.hpp"
#include "identidad/modo_relay.hpp"
#include "kit/cola.hpp"
#include "kit/difusion.hpp"
#include "kit/splitmix.hpp"
#include "merkle/hojas.hpp"
#include "proto/enlace.hpp"
#include "tavro/reloj_de_pared.hpp"
#include "tunel/red/tipos.hpp"

namespace tavro::red {

// De dónde vino un lote de declaraciones.
struct OrigenLote {
  enum class Tipo : std::uint8_t { del_monitor = 0, de_equipo = 1, de_reconciliacion = 2 };
  Tipo tipo = Tipo::del_monitor;
  IdEquipo equipo{};  // sin uso en `del_monitor`

  static OrigenLote del_monitor() { return {}; }
  static OrigenLote de_equipo(const IdEquipo& id) { return {Tipo::de_equipo, id}; }
  static OrigenLote de_reconciliacion(const IdEquipo& id) { return {Tipo::de_reconciliacion, id}; }
  // Lo que muestra el campo `de`: "el monitor" o el id corto.
  std::string mostrar() const;
  bool operator==(const OrigenLote&) const = default;
};

// Un lote que cambió el estado, tal como se anuncia. Inmutable una vez enviado.
struct NovedadLote {
  std::vector<std::vector<proto::Firmado>> lotes;
  bool propagar = false;
  OrigenLote origen;
};
using Novedad = std::shared_ptr<const NovedadLote>;

// Las hojas del árbol merkle: los ids de las declaraciones vivas, ordenados
// (`merkle::Hojas`: el plano de control las recorre tal cual).
using HojasMerkle = merkle::Hojas;

// Los ajustes firmados de la política que el proceso de red usa.
struct DatosDeControl {
  enum class Descubrimiento : std::uint8_t { no = 0, si = 1, cada_equipo = 2 };
  std::optional<ModoRelay> relays;
  std::optional<proto::Version> version_minima;
  bool excluir_viejas = false;
  std::optional<IdEquipo> control;
  bool ocultar_equipos = false;
  bool gestionada = false;
  Descubrimiento descubrimiento = Descubrimiento::cada_equipo;
};

// La versión de este programa, como la llevan `Info` y los eventos.
proto::Version version_propia();

class AlmacenRed {
 public:
  static constexpr std::size_t CAPACIDAD_NOVEDADES = 256;
  static constexpr std::size_t CAPACIDAD_EVENTOS = 64;
  static constexpr std::size_t MAX_VISTOS = 1024;

  // `epoca` y `semilla`: 8 bytes del generador del sistema cada uno. `reloj`
  // da la hora con que se juzga todo; debe vivir lo que viva el almacén.
  AlmacenRed(identidad::EstadoRed estado, std::uint64_t epoca, std::uint64_t semilla,
             const RelojDePared& reloj = reloj_de_pared());
  AlmacenRed(const AlmacenRed&) = delete;
  AlmacenRed& operator=(const AlmacenRed&) = delete;

  std::uint64_t ahora() const { return ahora_unix(reloj_); }
  std::uint64_t epoca() const { return epoca_; }
  // El generador compartido de los retrasos al azar.
  kit::SplitMix64& semilla() { return semilla_; }
  // El número de la siguiente llamada saliente (la primera es 1).
  std::uint64_t siguiente_conexion() { return conexiones_.fetch_add(1) + 1; }

  // El receptor de los eventos, una sola vez (el bucle principal).
  std::optional<kit::Receptor<proto::Evento>> tomar_eventos();
  kit::Suscriptor<Novedad> suscribir() { return novedades_.suscribir(); }

  // El estado bajo su cerrojo, para una sección corta sin esperas.
  template <class F>
  decltype(auto) con_estado(F&& f) {
    std::lock_guard cerrojo(m_estado_);
    return std::forward<F>(f)(estado_);
  }

  bool es_miembro_vigente(const IdEquipo& id);
  // Aplica un lote; true si se aceptó al menos una declaración (entonces hay
  // que renovar la tabla de equipos).
  bool aplicar_lote(std::vector<proto::Firmado> lote, const OrigenLote& origen);
  // Anota un evento una sola vez y lo ofrece sin esperar.
  void anotar_evento(const proto::Evento& evento);
  // Ofrece un evento sin esperar y sin mirar si ya se vio.
  void ofrecer_evento(proto::Evento evento);
  proto::Info info_propia();
  std::shared_ptr<const HojasMerkle> hojas_merkle();
  void vaciar_hojas();
  DatosDeControl datos_de_control();
  // El saludo de este equipo (`numero`: el de la llamada, 0 al aceptar).
  proto::Saludo preparar_saludo(const IdEquipo& propio, std::uint64_t numero);

  void poner_ipv4(proto::EstadoIpv4 ipv4);
  proto::EstadoIpv4 ipv4();
  void poner_recursos_vistos(std::vector<proto::RecursoVisto> recursos);

  // La raíz merkle de las hojas, para el resumen del registro; la pone el
  // plano de control. Sin ella el registro no lleva `resumen`.
  std::function<identidad::Bytes32(std::span<const identidad::Bytes32>)> raiz_merkle;

 private:
  std::vector<std::vector<proto::Firmado>> completar_lotes(const std::vector<proto::Firmado>& aceptadas);

  kit::Difusor<Novedad> novedades_{CAPACIDAD_NOVEDADES};
  kit::Emisor<proto::Evento> eventos_;
  std::optional<kit::Receptor<proto::Evento>> receptor_eventos_;

  std::mutex m_estado_;
  identidad::EstadoRed estado_;

  std::mutex m_hojas_;
  std::shared_ptr<const HojasMerkle> cache_de_hojas_;

  std::mutex m_vistos_;
  std::unordered_set<std::string> vistos_;  // la codificación de cada evento

  std::uint64_t epoca_;
  kit::SplitMix64 semilla_;
  std::atomic<std::uint64_t> conexiones_{0};

  std::mutex m_ipv4_;
  proto::EstadoIpv4 ipv4_;
  std::mutex m_recursos_;
  std::vector<proto::RecursoVisto> recursos_vistos_;

  const RelojDePared& reloj_;
};

}  // namespace tavro::red
