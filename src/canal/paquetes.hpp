#pragma once
// El formato de la tubería de paquetes, el mismo en los dos sentidos: cada
// paquete IP va tras su largo en 2 bytes big-endian, uno tras otro, sin nada
// entre ellos. Los escritores juntan en un lote los paquetes que ya están
// listos y lo escriben de una vez; los lectores leen con un búfer de 256 KiB,
// así que una llamada al sistema mueve muchos paquetes.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "canal/tuberia_asincrona.hpp"
#include "kit/asio.hpp"
#include "tavro/resultado.hpp"

namespace tavro::canal {

inline constexpr std::size_t PAQUETE_MAXIMO = 65535;
inline constexpr std::size_t CAPACIDAD_DEL_LOTE = 262144;
// Un lote admite otro paquete mientras no pase de este tamaño (el lote menos
// un paquete máximo), así que nunca pasa de 196609 + 65537 = 262146 bytes.
inline constexpr std::size_t LOTE_ADMITE_HASTA = CAPACIDAD_DEL_LOTE - PAQUETE_MAXIMO;
inline constexpr std::size_t BUFER_DEL_LECTOR = 262144;

// "paquete demasiado grande": un paquete de más de 65535 bytes no cabe en su largo.
Error paquete_demasiado_grande();

// Los registros que un escritor junta para una sola escritura. El búfer se
// reserva una vez y se reutiliza de lote en lote.
class Lote {
 public:
  Lote() { bytes_.reserve(CAPACIDAD_DEL_LOTE); }

  bool vacio() const { return bytes_.empty(); }
  bool admite_otro() const { return bytes_.size() <= LOTE_ADMITE_HASTA; }
  Hecho anadir(std::span<const std::uint8_t> paquete);
  std::span<const std::uint8_t> bytes() const { return bytes_; }
  void vaciar() { bytes_.clear(); }

 private:
  std::vector<std::uint8_t> bytes_;
};

// Lee registros de una tubería a través de un búfer propio.
class LectorDeRegistros {
 public:
  explicit LectorDeRegistros(std::shared_ptr<TuberiaAsincrona> tuberia)
      : tuberia_(std::move(tuberia)), bufer_(BUFER_DEL_LECTOR) {}

  // El largo del siguiente registro.
  kit::Tarea<Resultado<std::uint16_t>> leer_largo();
  // Exactamente `destino.size()` bytes. El final de la tubería, también a
  // medio registro, es el error "fin inesperado de los datos".
  kit::Tarea<Hecho> leer(std::span<std::uint8_t> destino);
  // Si el búfer ya tiene un registro entero: leerlo no espera.
  bool hay_registro_entero() const {
    const std::size_t hay = hasta_ - desde_;
    return hay >= 2 && hay - 2 >= static_cast<std::size_t>(bufer_[desde_] << 8 | bufer_[desde_ + 1]);
  }

 private:
  std::shared_ptr<TuberiaAsincrona> tuberia_;
  std::vector<std::uint8_t> bufer_;
  std::size_t desde_ = 0, hasta_ = 0;
};

}  // namespace tavro::canal
