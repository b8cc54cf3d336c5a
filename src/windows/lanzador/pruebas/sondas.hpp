#pragma once
// Lo que comparten la prueba del lanzamiento y el programa de prueba que
// corre dentro del aislamiento: los puertos de escucha de la prueba y qué
// sonda es cada `Pong` que devuelve el proceso de red.

#include <cstdint>

namespace tavro::sandbox::prueba {

// Los escuchas de la prueba, en 127.0.0.1 de su propio espacio de red.
inline constexpr std::uint16_t PUERTO_PERMITIDO = 443;
inline constexpr std::uint16_t PUERTO_DEL_RELAY = 8443;  // el de "https://relay.ejemplo:8443"
inline constexpr std::uint16_t PUERTO_PROHIBIDO = 8080;
inline constexpr std::uint16_t PUERTO_UDP = 5353;
// Una carpeta del sistema, abierta a todos: solo la vista la tapa.
inline constexpr const char* CARPETA_DE_FUERA = "/tmp/tavro-prueba-vista";
inline constexpr const char* ARCHIVO_DE_FUERA = "/tmp/tavro-prueba-vista/escrito";

enum class Sonda : std::uint64_t {
  crear_proceso = 1,
  escribir_fuera = 2,
  escribir_en_la_raiz = 3,
  ejecutar = 4,
  tcp_prohibido = 5,
  tcp_permitido = 6,
  tcp_del_relay = 7,
  udp = 8,
};
inline constexpr std::uint64_t SONDAS = 8;

// Lo que hace el papel de unión del programa de prueba, por el nombre de su `InicioUnirse`.
inline constexpr const char* ESPERAR_EL_CIERRE = "esperar";  // termina cuando se cierra el canal
inline constexpr const char* FALLAR = "fallar";              // una instrucción ilegal
inline constexpr const char* NO_TERMINAR = "no-terminar";    // no hace caso del cierre

}  // namespace tavro::sandbox::prueba
