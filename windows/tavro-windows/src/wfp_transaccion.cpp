// La máquina de estados de las transacciones de un motor de filtrado, la misma
// para WFP, nftables y el motor en memoria (la tabla está en wfp.hpp).

#include <limits>

#include "tavro_windows/wfp.hpp"
#include "tavro_windows/wfp_errores.hpp"

namespace tavro::windows {

Resultado<std::uint64_t> MotorWfp::anadir_filtro(const FiltroWfp& filtro) {
  // WFP cuenta las condiciones con 32 bits.
  if (filtro.condiciones.size() > std::numeric_limits<std::uint32_t>::max())
    return Error::mensaje("buffer demasiado grande", Categoria::entrada_invalida);
  TAVRO_COMPROBAR(validar_filtro(filtro));
  std::lock_guard g(candado_);
  return anadir(filtro, estado_);
}

Hecho MotorWfp::borrar_filtro(std::uint64_t id) {
  std::lock_guard g(candado_);
  return borrar(id, estado_);
}

Hecho MotorWfp::empezar_transaccion() {
  std::lock_guard g(candado_);
  if (estado_ == EstadoTransaccion::en_transaccion) return error_transaccion_en_curso();
  TAVRO_COMPROBAR(empezar());
  estado_ = EstadoTransaccion::en_transaccion;
  return {};
}

Hecho MotorWfp::confirmar_transaccion() {
  std::lock_guard g(candado_);
  if (estado_ == EstadoTransaccion::sin_transaccion) return error_sin_transaccion();
  TAVRO_COMPROBAR(confirmar());
  estado_ = EstadoTransaccion::sin_transaccion;
  return {};
}

Hecho MotorWfp::abortar_transaccion() {
  std::lock_guard g(candado_);
  if (estado_ == EstadoTransaccion::sin_transaccion) return error_sin_transaccion();
  TAVRO_COMPROBAR(abortar());
  estado_ = EstadoTransaccion::sin_transaccion;
  return {};
}

EstadoTransaccion MotorWfp::estado_transaccion() const {
  std::lock_guard g(candado_);
  return estado_;
}

}  // namespace tavro::windows
