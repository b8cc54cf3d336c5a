#pragma once
// Un proceso de red lanzado, en manos de su lanzador (el bucle de
// supervisión, o `invitar` y `unirse`): la vigía de su salida, su proceso, su
// Job y el extremo del lanzador del canal interno.

#include <chrono>
#include <cstdint>

#include "canal/canal.hpp"
#include "kit/asio.hpp"
#include "windows/sandbox/mecanismos.hpp"
#include "windows/sandbox/vigia.hpp"

namespace tavro::sandbox {

// Lo que `terminar` deja al proceso para acabar solo tras cerrarle el canal.
inline constexpr std::chrono::seconds PLAZO_PARA_TERMINAR{5};

class ProcesoRed {
 public:
  ProcesoRed(VigiaDeSalida salida, windows::Handle proceso, Trabajo trabajo, canal::Canal canal, std::uint32_t id)
      : canal_(std::move(canal)),
        salida_(std::move(salida)),
        trabajo_(std::move(trabajo)),
        proceso_(std::move(proceso)),
        id_(id) {}
  ProcesoRed(ProcesoRed&&) noexcept = default;
  ProcesoRed& operator=(ProcesoRed&&) noexcept = default;

  // Espera a que termine; se puede abandonar y volver a llamar. Tras dar un
  // resultado, la siguiente da "se perdió la espera".
  kit::Tarea<ResultadoDeEspera> esperar() { return salida_.esperar(); }

  // Cierra el canal (el proceso de red ve el final y termina solo), le da
  // `PLAZO_PARA_TERMINAR` y, si sigue, termina su Job con el código 1 y espera
  // sin límite. No falla ni registra nada.
  static kit::Tarea<void> terminar(ProcesoRed proceso);
  // Lo mismo con otro plazo (`invitar` da 10 s a su proceso de red).
  static kit::Tarea<void> terminar(ProcesoRed proceso, std::chrono::seconds plazo);

  // Termina su Job con ese código sin cerrar el canal (un proceso que no
  // debe seguir); luego hay que esperar su salida con `esperar`.
  Hecho matar(std::uint32_t codigo) { return trabajo_.terminar(codigo); }

  canal::Canal& canal() { return canal_; }
  // El id del proceso en el sistema, para los registros.
  std::uint32_t id() const { return id_; }

 private:
  // En este orden para que, al soltarlo sin `terminar`, se cierren primero
  // el proceso y el Job (lo que acaba con el hijo) y luego la vigía y el canal.
  canal::Canal canal_;
  VigiaDeSalida salida_;
  Trabajo trabajo_;
  windows::Handle proceso_;
  std::uint32_t id_ = 0;
};

}  // namespace tavro::sandbox
