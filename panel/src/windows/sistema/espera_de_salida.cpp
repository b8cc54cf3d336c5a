#include <fmt/format.h>

#include "windows/sistema/sistema.hpp"

namespace panel::sistema {

std::string texto_de_estado(std::uint32_t codigo) {
  if (codigo & 0x80000000u) return fmt::format("exit code: 0x{:x}", codigo);
  return fmt::format("exit code: {}", codigo);
}

std::pair<EscritorDeSalida, LectorDeSalida> espera_de_salida() { return CanalEntreHilos<ValorDeSalida>::crear(1); }

kit::Tarea<::tavro::Resultado<std::uint32_t>> esperar_proceso(LectorDeSalida& espera) {
  auto valor = co_await espera.recibir_async();
  if (valor.cancelada()) co_return ::tavro::Error::mensaje("la espera se canceló");
  // Vacío: el hilo se fue sin dejar nada, o el valor ya se leyó antes.
  if (!*valor) co_return ::tavro::Error::mensaje("se perdió la espera");
  const ValorDeSalida& v = **valor;
  if (!v.ok()) co_return ::tavro::Error::mensaje("no se pudo leer el código de salida", v.error());
  co_return v.valor();
}

}  // namespace panel::sistema
