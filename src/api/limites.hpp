#pragma once
// Los límites del servidor de la API local y sus textos propios. Los plazos
// corren sobre el reloj del runtime (el virtual en las pruebas).

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "proto/trama.hpp"

namespace tavro::api {

// La petición entera (largo, cuerpo y decodificación) desde que se toma la conexión.
inline constexpr std::chrono::seconds PLAZO_DE_LA_PETICION{5};
// Lo que tiene el monitor para contestar desde que se le entrega la petición.
inline constexpr std::chrono::seconds PLAZO_DEL_MONITOR{25};
// Lo que espera la petición a un hueco en la cola, dentro de los 25 s del
// monitor: una cola llena es un monitor que no saca, y quien llama se entera
// con tiempo de sobra antes de sus 30 s de lectura.
inline constexpr std::chrono::seconds PLAZO_DE_LA_COLA{5};
// Escribir la respuesta: un cliente que no lee no se queda con la conexión.
inline constexpr std::chrono::seconds PLAZO_DE_LA_ESCRITURA{5};
// La pausa del bucle de aceptar tras un fallo, para no girar en vacío.
inline constexpr std::chrono::milliseconds PAUSA_TRAS_UN_FALLO{100};

// Conexiones atendidas a la vez.
inline constexpr std::size_t CONEXIONES_A_LA_VEZ = 16;
// Las que puede tener a la vez una misma cuenta que no es administradora.
inline constexpr std::size_t CONEXIONES_POR_CUENTA = 4;
// Las últimas libres, que solo toma un administrador.
inline constexpr std::size_t RESERVADAS_A_ADMINISTRADORES = 1;
// El cuerpo más largo de una petición (se admite justo el tope).
inline constexpr std::uint64_t TOPE_DE_LA_PETICION = proto::TOPE_PETICION_API;

namespace textos {
// Las dos respuestas de error que escribe el propio servidor.
inline constexpr std::string_view PETICION_VACIA = "petición vacía";
inline constexpr std::string_view SIN_RESPUESTA = "sin respuesta";
// La negativa a quien no es administrador.
inline constexpr std::string_view SOLO_ROOT_RECARGA = "solo root puede recargar el servicio";
// Por qué se cierra una conexión sin respuesta (solo al registro).
inline constexpr std::string_view PETICION_LENTA = "petición lenta";
inline constexpr std::string_view SE_APAGA = "el servicio se está apagando";
inline constexpr std::string_view RESPUESTA_SIN_LEER = "el cliente no leyó la respuesta a tiempo";
}  // namespace textos

}  // namespace tavro::api
