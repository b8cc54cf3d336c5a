#pragma once
// Lo que comparten la parte portable de las señales y los motores de cada
// sistema, que traen los eventos de la consola.

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>

#include "kit/espera.hpp"
#include "windows/sistema/senales.hpp"

namespace tavro::sistema {

enum class EventoDeConsola : std::uint8_t { ctrl_c = 0, cierre = 1, apagado = 2 };

struct OyentesDeParada::Buzon {
  explicit Buzon(kit::Ejecutor e) : ejecutor(std::move(e)) {}
  virtual ~Buzon() = default;

  kit::Ejecutor ejecutor;
  kit::ListaEsperas esperas;  // solo en el hilo del runtime
  std::array<std::atomic<std::uint64_t>, 3> eventos{};  // desde otros hilos
  std::array<std::uint64_t, 3> vistos{};
};

// Apunta un buzón para los avisos de todo el proceso, y lo da de baja.
void apuntar_buzon(const std::shared_ptr<OyentesDeParada::Buzon>& buzon);
void quitar_buzon(const OyentesDeParada::Buzon* buzon);

// Un evento de la consola a todos los buzones apuntados; desde cualquier hilo.
// Devuelve si había alguno que lo oyera.
bool avisar_evento_de_consola(EventoDeConsola evento);

// Despierta, en su runtime, a quien espera en un buzón; desde cualquier hilo,
// con el buzón apuntado.
void despertar(const std::shared_ptr<OyentesDeParada::Buzon>& buzon);

// Lo que añade cada sistema: el buzón con sus fuentes de la consola.
Resultado<std::shared_ptr<OyentesDeParada::Buzon>> crear_buzon(const kit::Ejecutor& ejecutor);

}  // namespace tavro::sistema
