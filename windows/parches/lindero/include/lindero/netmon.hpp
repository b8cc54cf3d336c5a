#pragma once
// El vigilante de cambios de red: pide al sistema los avisos de direcciones,
// enlaces y rutas, junta cada ráfaga de avisos en una sola relectura del
// estado de las interfaces 250 ms después del último, nota los sueños del
// equipo con un tic periódico y publica el estado nuevo solo cuando difiere
// del último.
//
//   auto m = lindero::netmon::crear(ejecutor);   // una vez, al abrir el endpoint
//   auto lector = m->estado();
//   for (;;) {
//     auto nuevo = co_await lector.cambio();      // cada versión más nueva
//     if (nuevo.cancelada()) break;
//     if (interfaces::es_cambio_mayor(viejo, *nuevo)) ...renovar los sockets...
//   }
//
// Soltar la última copia del `MonitorRed` termina el vigilante y anula los
// avisos. Todo corre en el hilo del runtime que lo creó; los avisos de
// Windows llegan en sus propios hilos y solo pasan un aviso al runtime.
// Registros: "lindero::netmon::actor" (el actor), "lindero::netmon::windows"
// y "lindero::netmon::linux" (los avisos del sistema).

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <shared_mutex>
#include <utility>

#include "kit/asio.hpp"
#include "kit/cancelable.hpp"
#include "kit/cola.hpp"
#include "kit/espera.hpp"
#include "kit/reloj.hpp"
#include "lindero/interfaces.hpp"
#include "tavro/resultado.hpp"

namespace lindero::netmon {

inline constexpr std::size_t CAPACIDAD_CANAL = 16;
inline constexpr kit::Duracion TIC = std::chrono::seconds(15);
// Más que esto entre dos tics: el equipo durmió.
inline constexpr kit::Duracion UMBRAL_SUENO = std::chrono::milliseconds(22500);
inline constexpr kit::Duracion REBOTE = std::chrono::milliseconds(250);

// ¿Tanto tiempo entre dos tics es un sueño? (Un reloj que va hacia atrás no lo es.)
inline bool es_salto(kit::Duracion transcurrido) { return transcurrido > UMBRAL_SUENO; }

// Los errores: "channel closed" (el actor terminó) y "actor error" (no se
// pudo montar), con su causa "win32" o "IO" y el error del sistema debajo.
tavro::Error error_canal_cerrado();
bool es_canal_cerrado(const tavro::Error& error);

// La celda del último estado y su versión (1 el primero). Poner uno igual
// no cambia nada; uno distinto sube la versión y despierta a los lectores.
class CeldaEstado {
 public:
  explicit CeldaEstado(interfaces::State inicial) : valor_(std::move(inicial)) {}
  std::pair<std::uint64_t, interfaces::State> actual() const;
  std::uint64_t version() const;
  // true si lo publicó.
  bool poner(interfaces::State nuevo);
  kit::ListaEsperas& esperas() { return esperas_; }

 private:
  mutable std::shared_mutex cerrojo_;
  interfaces::State valor_;
  std::uint64_t version_ = 1;
  kit::ListaEsperas esperas_;
};

// Un lector de la celda: sabe la última versión que vio. También es una
// fuente de `kit::elegir`.
class LectorEstado {
 public:
  using Elemento = interfaces::State;
  explicit LectorEstado(std::shared_ptr<CeldaEstado> celda);

  interfaces::State actual() const { return celda_->actual().second; }
  std::uint64_t version_vista() const { return vista_; }
  // El estado de una versión más nueva que la última vista; nada si no la hay.
  std::optional<interfaces::State> intentar();
  kit::Tarea<kit::Cancelable<interfaces::State>> cambio();
  void apuntar(kit::Espera* e) { celda_->esperas().apuntar(e); }
  void quitar(kit::Espera* e) { celda_->esperas().quitar(e); }

 private:
  std::shared_ptr<CeldaEstado> celda_;
  std::uint64_t vista_;
};

struct Aviso {};  // un aviso del sistema, sin contenido
struct Peticion {};  // el dueño pide releer

// Los avisos registrados en el sistema; irse los anula.
class RegistroAvisos {
 public:
  virtual ~RegistroAvisos() = default;
};

// Cómo se registran los avisos y cómo se lee el estado: los del sistema en
// `crear`; las pruebas del actor ponen los suyos.
using Registrar = std::function<tavro::Resultado<std::unique_ptr<RegistroAvisos>>(const kit::Ejecutor&, kit::Emisor<Aviso>)>;
using LeerEstado = std::function<interfaces::State()>;

tavro::Resultado<std::unique_ptr<RegistroAvisos>> registrar_avisos(const kit::Ejecutor& ejecutor,
                                                                   kit::Emisor<Aviso> emisor);

class MonitorRed {
 public:
  LectorEstado estado() const { return LectorEstado(celda_); }
  // Pide una relectura; espera hueco si la cola está llena. "channel closed"
  // si el actor ya terminó.
  kit::Tarea<tavro::Hecho> avisar_cambio();

 private:
  friend tavro::Resultado<MonitorRed> crear_con(const kit::Ejecutor&, LeerEstado, Registrar);
  MonitorRed(kit::Emisor<Peticion> e, std::shared_ptr<CeldaEstado> c) : mensajes_(std::move(e)), celda_(std::move(c)) {}
  kit::Emisor<Peticion> mensajes_;
  std::shared_ptr<CeldaEstado> celda_;
};

tavro::Resultado<MonitorRed> crear(const kit::Ejecutor& ejecutor);
tavro::Resultado<MonitorRed> crear_con(const kit::Ejecutor& ejecutor, LeerEstado leer, Registrar registrar);

}  // namespace lindero::netmon
