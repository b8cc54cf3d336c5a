#pragma once
// La primera trama del canal, el `Inicio`, tal como la lee el proceso de red:
// antes de que exista el runtime, de forma bloqueante y con su propio tope
// (512 MiB; las demás tramas, 16 MiB). El cuerpo lleva la llave del equipo.

#include <cstdint>

#include "proto/interno.hpp"
#include "proto/trama.hpp"
#include "tavro/resultado.hpp"
#include "tavro/secreto.hpp"
#include "tavro_windows/handle.hpp"

namespace tavro::canal {

inline constexpr std::uint64_t TOPE_INICIO = proto::TOPE_INICIO;

// Un lector bloqueante sobre un handle de tubería; el final del otro lado es 0.
class LectorDeHandle final : public proto::Lector {
 public:
  explicit LectorDeHandle(const windows::Handle& handle) : handle_(handle) {}
  Resultado<std::size_t> leer(std::span<std::uint8_t> destino) override;

 private:
  const windows::Handle& handle_;
};

// Lee y decodifica el `Inicio`. `cuerpo` es el búfer de la trama: queda del
// largo leído y lleno de ceros en todo camino, también si la decodificación
// falla. Errores: "el canal interno se cerró antes del inicio" (sobre la causa)
// si no llegan los 4 bytes del largo, `TramaGrande` por encima del tope, el
// error de la lectura del cuerpo tal cual, "inicio mal codificado".
Resultado<proto::Inicio> leer_inicio(proto::Lector& lector, Secreto& cuerpo);

}  // namespace tavro::canal
