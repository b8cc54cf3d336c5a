#pragma once
// Lo que el socket UDP pide al sistema, una llamada por función: crear,
// ajustar, asociar, leer y escribir datagramas (con GSO y GRO donde los hay).
// Cada sistema lo da en su archivo (sistema_linux.cpp, sistema_win.cpp); la
// lógica del socket (estados, reasociación, clases de error) es común.

#include <cstddef>
#include <cstdint>
#include <span>

#include "lindero/udp.hpp"
#include "tavro/resultado.hpp"

namespace lindero::udp::detalle {

using Nativo = std::intptr_t;
inline constexpr Nativo NATIVO_INVALIDO = -1;

// El estado de datagramas que va con cada socket del sistema: cuántos
// segmentos puede partir un envío (GSO) y juntar una recepción (GRO), y si
// los datagramas pueden fragmentarse.
struct EstadoDatagramas {
  std::size_t max_gso = 1;
  std::size_t gro = 1;
  bool fragmentar = true;
};

// El error del sistema de código `codigo` (errno o WSA), con su texto.
tavro::Error error_de_codigo(std::int64_t codigo);
ClaseIo clase_de_codigo(std::int64_t codigo);
// El código de «broken pipe» del sistema, para "socket closed".
std::int64_t codigo_tuberia_rota();

tavro::Resultado<Nativo> crear_nativo(bool ipv6);
// Pide `bytes` de búfer (y lo fuerza donde hay privilegio); error si el
// sistema lo rechaza.
tavro::Hecho pedir_bufer(Nativo s, bool recepcion, int bytes);
tavro::Hecho solo_ipv6(Nativo s);
tavro::Hecho asociar_nativo(Nativo s, const Direccion& local);
tavro::Hecho no_bloqueante(Nativo s);
// Activa lo que la recepción necesita (GRO, que un ICMP no rompa la
// recepción) y prueba GSO.
tavro::Resultado<EstadoDatagramas> preparar_datagramas(Nativo s, bool ipv6);
tavro::Resultado<Direccion> direccion_nativa(Nativo s);
tavro::Hecho conectar_nativo(Nativo s, const Direccion& remoto);
void cerrar_nativo(Nativo s);

// Lo que da una llamada de datos: hecho (con los bytes), o el código del fallo.
struct Llamada {
  bool ok = false;
  std::size_t bytes = 0;
  std::int64_t codigo = 0;
};
// Hasta `r.size()` lotes, el i-ésimo en la ranura i de `ranura` bytes de
// `bufer`: ok con cuántos en `bytes` (al menos 1). Un fallo tras el primero
// no se da aquí: corta la tanda y lo da la llamada siguiente. Sin ninguno, el
// fallo del primero (sin datagramas, «would block»).
Llamada recibir_varios_nativo(Nativo s, std::span<std::uint8_t> bufer, std::size_t ranura, std::span<Recepcion> r);
// Un envío: con GSO si `t.segmento` parte el contenido y el estado lo admite;
// si el sistema no sabe partir, apaga GSO en `estado` y lo manda uno a uno.
Llamada enviar_nativo(Nativo s, const Transmision& t, EstadoDatagramas& estado);
Llamada recibir_conectado_nativo(Nativo s, std::span<std::uint8_t> bufer);
Llamada enviar_conectado_nativo(Nativo s, std::span<const std::uint8_t> datos);
// ¿Es un fallo del destino (no llega, lo rechaza) y no del socket?
bool es_fallo_de_destino(std::int64_t codigo);
// ¿Un recv conectado que falla con este código es un socket apagado (0 bytes)?
bool es_apagado(std::int64_t codigo);

}  // namespace lindero::udp::detalle

namespace lindero::udp::detalle {
// ¿Se apagó el socket por debajo? Un socket apagado se presenta siempre listo
// para leer sin nada que leer: se mira solo tras un despertar en vano.
bool apagado_nativo(Nativo s);
}  // namespace lindero::udp::detalle

namespace lindero::udp::detalle {
// El código de «mensaje demasiado largo» (EMSGSIZE, WSAEMSGSIZE).
std::int64_t codigo_mensaje_largo();
// El código de «dirección en uso» (EADDRINUSE, WSAEADDRINUSE).
std::int64_t codigo_direccion_en_uso();
}  // namespace lindero::udp::detalle
