#pragma once
// Los mensajes de los enlaces entre equipos y del protocolo de unión. No van
// en tramas: cada mensaje es todo el contenido de su flujo QUIC.

#include <cstdint>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "proto/campos.hpp"
#include "proto/documentos.hpp"

namespace proto {

// Una red local que se solapa con el rango IPv4 de la red.
struct Choque {
  std::uint32_t red = 0;  // primer octeto en el byte más significativo
  std::uint32_t prefijo = 0;
  std::string interfaz;
  TAVRO_PROTO_MENSAJE(Choque);
  static constexpr auto campos() {
    return std::tuple{campo<1, &Choque::red>("red"), campo<2, &Choque::prefijo>("prefijo"),
                      campo<3, &Choque::interfaz>("interfaz")};
  }
};

struct EstadoIpv4 {
  bool instalada = false;
  std::vector<Choque> choques;
  TAVRO_PROTO_MENSAJE(EstadoIpv4);
  static constexpr auto campos() {
    return std::tuple{campo<1, &EstadoIpv4::instalada>("instalada"),
                      campo<2, &EstadoIpv4::choques>("choques")};
  }
};

// Cómo está un recurso según su pasarela, campo `estado` de `RecursoVisto`.
// Abierto: un número sin nombre se muestra como sin comprobar.
enum class EstadoRecurso : std::int32_t {
  SinComprobar = 0,
  Responde = 1,
  NoResponde = 2,
  SinRuta = 3,          // la pasarela no tiene ruta a él
  SinIpv4 = 4,          // la pasarela no tiene IPv4 de la red
  NoPuedeSerlo = 5,     // la pasarela no puede serlo (solo Linux)
};

// Cómo ve una pasarela uno de sus recursos.
struct RecursoVisto {
  Bytes id;
  EstadoRecurso estado = EstadoRecurso::SinComprobar;
  std::vector<Bytes> ipv6;
  TAVRO_PROTO_MENSAJE(RecursoVisto);
  static constexpr auto campos() {
    return std::tuple{campo<1, &RecursoVisto::id>("id"), campo<2, &RecursoVisto::estado>("estado"),
                      campo<3, &RecursoVisto::ipv6>("ipv6")};
  }
};

// La descripción que un equipo da de sí mismo.
struct Info {
  std::optional<Version> version;
  std::uint64_t politica = 0;  // versión de la política que tiene
  std::optional<EstadoIpv4> ipv4;
  std::vector<RecursoVisto> recursos;
  TAVRO_PROTO_MENSAJE(Info);
  static constexpr auto campos() {
    return std::tuple{campo<1, &Info::version>("version"), campo<2, &Info::politica>("politica"),
                      campo<3, &Info::ipv4>("ipv4"), campo<4, &Info::recursos>("recursos")};
  }
};

struct Lote {
  std::vector<Firmado> declaraciones;
  TAVRO_PROTO_MENSAJE(Lote);
  static constexpr auto campos() { return std::tuple{campo<1, &Lote::declaraciones>("declaraciones")}; }
};

struct Ramas {
  std::vector<Bytes> prefijos;  // prefijos merkle
  TAVRO_PROTO_MENSAJE(Ramas);
  static constexpr auto campos() { return std::tuple{campo<1, &Ramas::prefijos>("prefijos")}; }
};

struct Eco {
  std::uint64_t ping = 0;
  std::optional<Info> info;
  TAVRO_PROTO_MENSAJE(Eco);
  static constexpr auto campos() {
    return std::tuple{campo<1, &Eco::ping>("ping"), campo<2, &Eco::info>("info")};
  }
};

// La clase de un `Evento`, su campo `tipo`. Abierto: un número que este
// programa no conoce llega tal cual y la auditoría lo da por desconocido.
enum class TipoEvento : std::int32_t {
  Ninguno = 0,
  Conectado = 1,             // se adoptó una conexión con un par
  CambioDeCamino = 2,        // cambió el camino de una conexión
  VersionPropiaBaja = 3,     // este equipo está por debajo de la mínima de la red
  VersionBaja = 4,           // un par por debajo de la mínima: solo se informa
  VersionCortada = 5,        // un par por debajo de la mínima: se le corta
  DeclaracionRechazada = 6,  // con el tipo de declaración en `declaracion`
  Perdidos = 7,              // eventos de un par que no llegaron al nodo de control
  SinLatido = 8,             // no llega un latido nuevo del nodo de control
  VuelveLatido = 9,          // vuelven a llegar latidos
};

// El camino de un enlace en un `Evento`, su campo `camino`.
enum class Camino : std::int32_t {
  Ninguno = 0,  // aún sin camino, o un evento que no habla de caminos
  Directo = 1,
  Relay = 2,
};

// Un evento para la auditoría del nodo de control.
struct Evento {
  TipoEvento tipo = TipoEvento::Ninguno;
  Bytes equipo;
  Camino camino = Camino::Ninguno;
  std::optional<Version> version;
  std::optional<Version> minima;
  std::uint32_t declaracion = 0;     // tipo de declaración
  Bytes firmante;
  std::string detalle;
  Bytes origen;                      // el equipo que informó del evento
  std::uint64_t perdidos = 0;        // eventos perdidos antes de este
  TAVRO_PROTO_MENSAJE(Evento);
  static constexpr auto campos() {
    return std::tuple{campo<1, &Evento::tipo>("tipo"), campo<2, &Evento::equipo>("equipo"),
                      campo<3, &Evento::camino>("camino"), campo<4, &Evento::version>("version"),
                      campo<5, &Evento::minima>("minima"),
                      campo<6, &Evento::declaracion>("declaracion"),
                      campo<7, &Evento::firmante>("firmante"), campo<8, &Evento::detalle>("detalle"),
                      campo<9, &Evento::origen>("origen"), campo<10, &Evento::perdidos>("perdidos")};
  }
};

struct Eventos {
  std::uint64_t epoca = 0;
  std::uint64_t primero = 0;  // número del primer evento de la lista
  std::vector<Evento> eventos;
  TAVRO_PROTO_MENSAJE(Eventos);
  static constexpr auto campos() {
    return std::tuple{campo<1, &Eventos::epoca>("epoca"), campo<2, &Eventos::primero>("primero"),
                      campo<3, &Eventos::eventos>("eventos")};
  }
};

struct Recibidos {
  std::uint64_t epoca = 0;
  std::uint64_t siguiente = 0;  // todo evento anterior a este llegó
  TAVRO_PROTO_MENSAJE(Recibidos);
  static constexpr auto campos() {
    return std::tuple{campo<1, &Recibidos::epoca>("epoca"), campo<2, &Recibidos::siguiente>("siguiente")};
  }
};

enum class TipoMensaje : std::uint8_t {
  Ninguno,
  Info,
  PideInfo,
  Lote,
  Ramas,
  PideDeclaraciones,
  Eco,
  Eventos,
  Recibidos,
  Firmado,
};

// Un mensaje de control de un enlace.
struct Mensaje {
  Uno<TipoMensaje, Info, std::uint64_t, Lote, Ramas, Bytes, Eco, Eventos, Recibidos, Firmado> mensaje;
  TAVRO_PROTO_MENSAJE(Mensaje);
  static constexpr auto campos() {
    return std::tuple{uno<&Mensaje::mensaje, 2, 4, 5, 6, 7, 8, 9, 10, 11>("mensaje")};
  }
};

// El saludo con que cada lado abre un enlace.
struct Saludo {
  Bytes raiz;                    // llave raíz de la red del remitente
  std::vector<Firmado> cadena;   // su certificado y, si lo emitió un delegado, la delegación
  std::uint64_t epoca = 0;
  std::uint64_t conexion = 0;
  TAVRO_PROTO_MENSAJE(Saludo);
  static constexpr auto campos() {
    return std::tuple{campo<1, &Saludo::raiz>("raiz"), campo<2, &Saludo::cadena>("cadena"),
                      campo<3, &Saludo::epoca>("epoca"), campo<4, &Saludo::conexion>("conexion")};
  }
};

enum class TipoNodo : std::uint8_t { Ninguno, Hoja, Interno };

// Un nodo merkle. Una hoja vacía es distinta de un nodo sin tipo.
struct Nodo {
  Uno<TipoNodo, Bytes, Bytes> tipo;
  TAVRO_PROTO_MENSAJE(Nodo);
  static constexpr auto campos() { return std::tuple{uno<&Nodo::tipo, 1, 2>("tipo")}; }
};

// La respuesta a `Ramas`.
struct Nodos {
  std::vector<Nodo> nodos;
  TAVRO_PROTO_MENSAJE(Nodos);
  static constexpr auto campos() { return std::tuple{campo<1, &Nodos::nodos>("nodos")}; }
};

// La petición del equipo que se une.
struct Solicitud {
  Bytes secreto;  // 4 bytes; vacío si la invitación pide aprobación
  std::string nombre;
  TAVRO_PROTO_MENSAJE(Solicitud);
  static constexpr auto campos() {
    return std::tuple{campo<1, &Solicitud::secreto>("secreto"), campo<2, &Solicitud::nombre>("nombre")};
  }
};

// La respuesta del equipo que invita.
struct Respuesta {
  bool aceptada = false;
  std::string motivo;
  std::optional<Estado> estado;  // con la aceptación: el estado con el certificado nuevo
  TAVRO_PROTO_MENSAJE(Respuesta);
  static constexpr auto campos() {
    return std::tuple{campo<1, &Respuesta::aceptada>("aceptada"), campo<2, &Respuesta::motivo>("motivo"),
                      campo<3, &Respuesta::estado>("estado")};
  }
};

// Una unión que espera la aprobación del administrador.
struct Peticion {
  Bytes equipo;
  std::string nombre;
  TAVRO_PROTO_MENSAJE(Peticion);
  static constexpr auto campos() {
    return std::tuple{campo<1, &Peticion::equipo>("equipo"), campo<2, &Peticion::nombre>("nombre")};
  }
};

}  // namespace proto
