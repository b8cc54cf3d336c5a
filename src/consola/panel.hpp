#pragma once
// El modo del panel: cuando el panel arranca el programa elevado, le da tres
// tuberías para la entrada, la salida y los errores, y con `--panel` la
// salida estándar queda reservada para tramas `SalidaPanel`; el texto para
// personas va al dispositivo nulo. El estado se fija una vez al arrancar, en
// el hilo principal y antes que ningún otro hilo, y después solo se lee.

#include <string_view>

#include "proto/api.hpp"
#include "tavro/resultado.hpp"
#include "tavro_windows/handle.hpp"
#include "tavro_windows/tuberia.hpp"

namespace tavro::consola {

inline constexpr std::string_view PREFIJO_TUBERIAS = "--tuberias=";

// Con el argumento "--tuberias=" y 32 dígitos hexadecimales en minúscula,
// abre las tres tuberías del panel (e, s, r) y las pone como entrada, salida
// y error estándar. Todo fallo va bajo "no se pudo conectar con el panel".
Hecho conectar_tuberias_del_panel(std::string_view argumento);
// Las tuberías del panel son la entrada, la salida y el error estándar.
bool panel_conectado();

// Guarda un duplicado de la salida estándar para las tramas y pone el
// dispositivo nulo en su lugar. Una segunda vez no cambia la reservada.
Hecho apartar_salida_estandar();
// Hay salida reservada: el proceso está en modo panel.
bool en_modo_panel();

// En modo panel escribe la salida como una trama en la salida reservada, de
// una vez y sin mezclarse con las de otros hilos; fuera de él no hace nada.
// Un fallo abandona la trama en silencio: la orden sigue.
void escribir_salida_panel(const proto::SalidaPanel& salida);

namespace detalle {
// Lo da cada sistema.
Hecho fijar_estandar(windows::Estandar cual, const windows::Handle& handle);
Resultado<windows::Handle> duplicar_salida_estandar();
Resultado<windows::Handle> abrir_dispositivo_nulo();
Hecho vaciar_salida_estandar();
// Una escritura, repetida si el sistema la interrumpe; cuántos bytes entraron.
Resultado<std::size_t> escribir_en(const windows::Handle& handle, std::span<const std::uint8_t> datos);
}  // namespace detalle

}  // namespace tavro::consola
