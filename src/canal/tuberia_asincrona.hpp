#pragma once
// Un extremo de tubería registrado en el runtime: el canal interno y la
// tubería de paquetes leen y escriben por él a la vez (una lectura y una
// escritura en curso como mucho). Lo comparten, cada uno con su referencia,
// el lado que lee y el que escribe; el extremo se cierra cuando los dos lo
// han soltado, o antes con `cerrar`.
//
// En Windows es una tubería con nombre abierta para E/S superpuesta; en Linux,
// un socket Unix de flujo (los pares de `crear_par_de_tuberias`).

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>

#include "kit/asio.hpp"
#include "tavro/resultado.hpp"
#include "tavro_windows/handle.hpp"

namespace tavro::canal {

class TuberiaAsincrona {
 public:
  struct Flujo;  // el objeto de Asio de cada sistema

  // Se queda con el handle. Si no es una tubería lo cierra y falla con
  // "no es una tubería"; si no se puede registrar, con el error del sistema.
  static Resultado<std::shared_ptr<TuberiaAsincrona>> registrar(const kit::Ejecutor& ejecutor,
                                                                windows::Handle handle);

  ~TuberiaAsincrona();
  TuberiaAsincrona(const TuberiaAsincrona&) = delete;
  TuberiaAsincrona& operator=(const TuberiaAsincrona&) = delete;

  // Lee lo que haya, hasta `destino.size()` bytes; 0 es el final: el otro
  // extremo se cerró (también si murió su proceso) o se llamó a `cerrar`.
  kit::Tarea<Resultado<std::size_t>> leer(std::span<std::uint8_t> destino);
  // Escribe todo: las escrituras parciales siguen donde quedaron; una que no
  // acepta nada es un error.
  kit::Tarea<Hecho> escribir_todo(std::span<const std::uint8_t> datos);
  // Cierra el extremo ya: lo que estaba en curso termina, y el otro lado ve
  // el final.
  void cerrar();

 private:
  explicit TuberiaAsincrona(std::unique_ptr<Flujo> flujo);
  std::unique_ptr<Flujo> flujo_;
};

// Lee exactamente `destino.size()` bytes. Devuelve cuántos llegaron antes del
// final (menos de los pedidos solo si el otro lado se cerró).
kit::Tarea<Resultado<std::size_t>> leer_exacto(TuberiaAsincrona& tuberia, std::span<std::uint8_t> destino);

// El error de una tubería cuyo otro lado ya no está (EPIPE, ERROR_BROKEN_PIPE).
Error error_de_tuberia_rota();
// Si un error de lectura es en realidad el final del otro lado: en Windows
// ERROR_BROKEN_PIPE; en Linux un cierre con datos sin leer (ECONNRESET).
bool es_final_de_tuberia(const Error& error);

}  // namespace tavro::canal
