#pragma once
// Los mensajes del canal interno entre el proceso de red y quien lo arrancó:
// primero un `Inicio`, luego `Orden` hacia el proceso de red y `Aviso` desde él.

#include <cstdint>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "proto/campos.hpp"
#include "proto/documentos.hpp"
#include "proto/enlace.hpp"

namespace proto {

// Una dirección de socket.
struct Direccion {
  Bytes ip;  // 4 bytes IPv4, 16 IPv6
  std::uint32_t puerto = 0;
  TAVRO_PROTO_MENSAJE(Direccion);
  static constexpr auto campos() {
    return std::tuple{campo<1, &Direccion::ip>("ip"), campo<2, &Direccion::puerto>("puerto")};
  }
};

// Direcciones conocidas de un equipo.
struct PistaRed {
  Bytes equipo;
  std::vector<Direccion> direcciones;
  TAVRO_PROTO_MENSAJE(PistaRed);
  static constexpr auto campos() {
    return std::tuple{campo<1, &PistaRed::equipo>("equipo"),
                      campo<2, &PistaRed::direcciones>("direcciones")};
  }
};

// Los ajustes del punto de conexión.
struct ConfigRed {
  std::string interfaz;
  std::uint32_t puerto = 0;
  ModoRelayRed relay = ModoRelayRed::Local;  // un número sin nombre cuenta como `Local`
  std::vector<std::string> relays;
  bool descubrimiento = false;
  std::vector<PistaRed> pistas;
  TAVRO_PROTO_MENSAJE(ConfigRed);
  static constexpr auto campos() {
    return std::tuple{campo<1, &ConfigRed::interfaz>("interfaz"), campo<2, &ConfigRed::puerto>("puerto"),
                      campo<3, &ConfigRed::relay>("relay"), campo<4, &ConfigRed::relays>("relays"),
                      campo<5, &ConfigRed::descubrimiento>("descubrimiento"),
                      campo<6, &ConfigRed::pistas>("pistas")};
  }
};

struct InicioRed {
  std::optional<Estado> estado;
  bool ipv4 = false;  // la dirección IPv4 del equipo está en uso en su interfaz
  TAVRO_PROTO_MENSAJE(InicioRed);
  static constexpr auto campos() {
    return std::tuple{campo<1, &InicioRed::estado>("estado"), campo<2, &InicioRed::ipv4>("ipv4")};
  }
};

struct InicioInvitar {
  Bytes secreto;  // 4 bytes; vacío si la invitación pide aprobación
  std::uint32_t puerto = 0;
  TAVRO_PROTO_MENSAJE(InicioInvitar);
  static constexpr auto campos() {
    return std::tuple{campo<1, &InicioInvitar::secreto>("secreto"),
                      campo<2, &InicioInvitar::puerto>("puerto")};
  }
};

struct InicioUnirse {
  Bytes admin;    // id del equipo que invita, del código
  Bytes secreto;  // 4 bytes; vacío si la invitación pide aprobación
  std::string nombre;
  std::string pista;  // "IP:PUERTO" del equipo que invita, o vacío
  TAVRO_PROTO_MENSAJE(InicioUnirse);
  static constexpr auto campos() {
    return std::tuple{campo<1, &InicioUnirse::admin>("admin"), campo<2, &InicioUnirse::secreto>("secreto"),
                      campo<3, &InicioUnirse::nombre>("nombre"), campo<4, &InicioUnirse::pista>("pista")};
  }
};

enum class TipoRol : std::uint8_t { Ninguno, Red, Invitar, Unirse };

// Los datos de arranque de un proceso de red. Lleva la llave secreta del
// equipo: quien lo tenga lo borra con `borrar_secretos` al terminar, y los
// búferes de su trama con `tavro::borrar`.
struct Inicio {
  std::optional<ConfigRed> config;
  Bytes llave;  // llave secreta del equipo, 32 bytes
  Uno<TipoRol, InicioRed, InicioInvitar, InicioUnirse> rol;
  TAVRO_PROTO_MENSAJE(Inicio);
  static constexpr auto campos() {
    return std::tuple{campo<1, &Inicio::config>("config"), campo<2, &Inicio::llave>("llave"),
                      uno<&Inicio::rol, 3, 4, 5>("rol")};
  }
};

// Pone a cero la llave de un `Inicio` y la vacía.
void borrar_secretos(Inicio& inicio) noexcept;

struct PingOrden {
  std::uint64_t id = 0;
  Bytes equipo;
  TAVRO_PROTO_MENSAJE(PingOrden);
  static constexpr auto campos() {
    return std::tuple{campo<1, &PingOrden::id>("id"), campo<2, &PingOrden::equipo>("equipo")};
  }
};

struct RecursosVistos {
  std::vector<RecursoVisto> recursos;
  TAVRO_PROTO_MENSAJE(RecursosVistos);
  static constexpr auto campos() { return std::tuple{campo<1, &RecursosVistos::recursos>("recursos")}; }
};

// Cómo ve este equipo a otro.
struct Vista {
  Bytes equipo;
  bool conectado = false;
  bool relay = false;
  std::uint64_t rtt_us = 0;
  std::uint64_t visto = 0;  // segundos Unix; 0 nunca
  std::optional<Info> info;
  std::string camino;
  TAVRO_PROTO_MENSAJE(Vista);
  static constexpr auto campos() {
    return std::tuple{campo<1, &Vista::equipo>("equipo"), campo<2, &Vista::conectado>("conectado"),
                      campo<3, &Vista::relay>("relay"), campo<4, &Vista::rtt_us>("rtt_us"),
                      campo<5, &Vista::visto>("visto"), campo<6, &Vista::info>("info"),
                      campo<7, &Vista::camino>("camino")};
  }
};

// Lo que el proceso de red ve de la red.
struct Situacion {
  std::uint64_t id = 0;  // el de la `PideSituacion` que contesta
  std::vector<Vista> vistas;
  std::uint64_t latido = 0;  // segundos Unix del último latido; 0 ninguno
  bool sin_latido = false;
  TAVRO_PROTO_MENSAJE(Situacion);
  static constexpr auto campos() {
    return std::tuple{campo<1, &Situacion::id>("id"), campo<2, &Situacion::vistas>("vistas"),
                      campo<3, &Situacion::latido>("latido"),
                      campo<4, &Situacion::sin_latido>("sin_latido")};
  }
};

// El resultado de un ping.
struct Pong {
  std::uint64_t id = 0;
  std::optional<std::string> error;  // presente si el ping falló
  std::uint64_t rtt_us = 0;
  bool relay = false;
  std::optional<Info> info;
  TAVRO_PROTO_MENSAJE(Pong);
  static constexpr auto campos() {
    return std::tuple{campo<1, &Pong::id>("id"), campo<2, &Pong::error>("error"),
                      campo<3, &Pong::rtt_us>("rtt_us"), campo<4, &Pong::relay>("relay"),
                      campo<5, &Pong::info>("info")};
  }
};

enum class TipoOrden : std::uint8_t { Ninguno, Lote, Respuesta, PideSituacion, Ping, Recursos };

// Del que arrancó al proceso de red.
struct Orden {
  Uno<TipoOrden, Lote, Respuesta, std::uint64_t, PingOrden, RecursosVistos> orden;
  TAVRO_PROTO_MENSAJE(Orden);
  static constexpr auto campos() { return std::tuple{uno<&Orden::orden, 1, 2, 3, 4, 5>("orden")}; }
};

enum class TipoAviso : std::uint8_t {
  Ninguno,
  Lote,
  Peticion,
  Fallido,
  Respuesta,
  Valor,
  Evento,
  Situacion,
  Pong,
};

// Del proceso de red al que lo arrancó.
struct Aviso {
  Uno<TipoAviso, Lote, Peticion, Bytes, Respuesta, bool, Evento, Situacion, Pong> aviso;
  TAVRO_PROTO_MENSAJE(Aviso);
  static constexpr auto campos() {
    return std::tuple{uno<&Aviso::aviso, 1, 2, 3, 4, 5, 6, 7, 8>("aviso")};
  }
};

}  // namespace proto
