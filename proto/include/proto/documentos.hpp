#pragma once
// Los mensajes de los documentos firmados: el sobre `Firmado`, los cuerpos de
// los ocho tipos de declaración, los registros de la política y `Estado`.
// Los anchos de ids, llaves y firmas los comprueban sus usuarios: aquí un
// campo de bytes acepta cualquier largo.

#include <cstdint>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "proto/campos.hpp"

namespace proto {

// Una declaración firmada.
struct Firmado {
  std::uint32_t tipo = 0;  // tipo de declaración, 1 a 8
  Bytes cuerpo;            // el cuerpo tal como se firmó
  Bytes firmante;          // llave pública Ed25519, 32 bytes
  Bytes firma;             // firma Ed25519, 64 bytes
  TAVRO_PROTO_MENSAJE(Firmado);
  static constexpr auto campos() {
    return std::tuple{campo<1, &Firmado::tipo>("tipo"), campo<2, &Firmado::cuerpo>("cuerpo"),
                      campo<3, &Firmado::firmante>("firmante"), campo<4, &Firmado::firma>("firma")};
  }
};

// Marca de un certificado de miembro podado.
struct Marca {
  Bytes equipo;
  std::uint64_t serie = 0;
  TAVRO_PROTO_MENSAJE(Marca);
  static constexpr auto campos() {
    return std::tuple{campo<1, &Marca::equipo>("equipo"), campo<2, &Marca::serie>("serie")};
  }
};

// Las declaraciones de una red, como se guardan y se exportan.
struct Estado {
  Bytes raiz;                          // llave pública raíz, 32 bytes
  std::vector<Firmado> declaraciones;
  std::optional<Firmado> origen;       // la rotación de la que viene la red
  std::vector<Marca> marcas;
  TAVRO_PROTO_MENSAJE(Estado);
  static constexpr auto campos() {
    return std::tuple{campo<1, &Estado::raiz>("raiz"),
                      campo<2, &Estado::declaraciones>("declaraciones"),
                      campo<3, &Estado::origen>("origen"), campo<4, &Estado::marcas>("marcas")};
  }
};

// El documento de la red (tipo 1).
struct Red {
  Bytes id_red;
  std::uint64_t version = 0;
  std::string nombre;
  std::string dominio;
  std::uint32_t ipv4_red = 0;      // primer octeto en el byte más significativo; 0 sin rango
  std::uint32_t ipv4_prefijo = 0;
  TAVRO_PROTO_MENSAJE(Red);
  static constexpr auto campos() {
    return std::tuple{campo<1, &Red::id_red>("id_red"), campo<2, &Red::version>("version"),
                      campo<3, &Red::nombre>("nombre"), campo<4, &Red::dominio>("dominio"),
                      fijo32<5, &Red::ipv4_red>("ipv4_red"),
                      campo<6, &Red::ipv4_prefijo>("ipv4_prefijo")};
  }
};

// El certificado de miembro de un equipo (tipo 2).
struct Miembro {
  Bytes id_red;
  Bytes equipo;                          // id del equipo (su llave pública)
  std::string nombre;
  std::uint32_t ipv4 = 0;                // 0 sin dirección
  std::vector<std::uint32_t> etiquetas;  // ids del catálogo
  std::uint64_t emitido = 0;
  std::uint64_t caduca = 0;
  std::uint64_t serie = 0;
  TAVRO_PROTO_MENSAJE(Miembro);
  static constexpr auto campos() {
    return std::tuple{campo<1, &Miembro::id_red>("id_red"), campo<2, &Miembro::equipo>("equipo"),
                      campo<3, &Miembro::nombre>("nombre"), fijo32<4, &Miembro::ipv4>("ipv4"),
                      campo<5, &Miembro::etiquetas>("etiquetas"),
                      campo<6, &Miembro::emitido>("emitido"), campo<7, &Miembro::caduca>("caduca"),
                      campo<8, &Miembro::serie>("serie")};
  }
};

// La delegación a un administrador (tipo 3).
struct Admin {
  Bytes id_red;
  Bytes llave;
  std::string nombre;
  std::vector<std::uint32_t> etiquetas;  // alcance; vacío para toda la red
  std::uint64_t emitido = 0;
  std::uint64_t caduca = 0;
  std::uint64_t serie = 0;
  std::vector<std::int32_t> acciones;    // enum abierto: 1 miembros, 2 revocar, 3 recursos
  TAVRO_PROTO_MENSAJE(Admin);
  static constexpr auto campos() {
    return std::tuple{campo<1, &Admin::id_red>("id_red"), campo<2, &Admin::llave>("llave"),
                      campo<3, &Admin::nombre>("nombre"), campo<4, &Admin::etiquetas>("etiquetas"),
                      campo<5, &Admin::emitido>("emitido"), campo<6, &Admin::caduca>("caduca"),
                      campo<7, &Admin::serie>("serie"), campo<9, &Admin::acciones>("acciones")};
  }
};

struct Rango {
  std::uint32_t desde = 0;
  std::uint32_t hasta = 0;  // incluido
  TAVRO_PROTO_MENSAJE(Rango);
  static constexpr auto campos() {
    return std::tuple{campo<1, &Rango::desde>("desde"), campo<2, &Rango::hasta>("hasta")};
  }
};

// Puertos de un servicio; sin rangos, todos.
struct Puertos {
  std::vector<Rango> rangos;
  TAVRO_PROTO_MENSAJE(Puertos);
  static constexpr auto campos() { return std::tuple{campo<1, &Puertos::rangos>("rangos")}; }
};

enum class TipoLado : std::uint8_t { Ninguno, Todos, Etiqueta, Equipo };

// Un lado de una regla.
struct Selector {
  Uno<TipoLado, Vacio, std::uint32_t, Bytes> lado;
  TAVRO_PROTO_MENSAJE(Selector);
  static constexpr auto campos() { return std::tuple{uno<&Selector::lado, 1, 2, 3>("lado")}; }
};

enum class TipoServicio : std::uint8_t { Ninguno, Todo, Icmp, Tcp, Udp };

// El servicio de una regla.
struct Servicio {
  Uno<TipoServicio, Vacio, Vacio, Puertos, Puertos> tipo;
  TAVRO_PROTO_MENSAJE(Servicio);
  static constexpr auto campos() { return std::tuple{uno<&Servicio::tipo, 1, 2, 3, 4>("tipo")}; }
};

// Una regla de acceso: de los equipos de un lado a los del otro, para un servicio.
struct Regla {
  std::optional<Selector> desde;
  std::optional<Selector> hacia;
  std::optional<Servicio> servicio;
  TAVRO_PROTO_MENSAJE(Regla);
  static constexpr auto campos() {
    return std::tuple{campo<4, &Regla::desde>("desde"), campo<5, &Regla::hacia>("hacia"),
                      campo<6, &Regla::servicio>("servicio")};
  }
};

// Una versión del programa, "X.Y.Z".
struct Version {
  std::uint32_t mayor = 0;
  std::uint32_t menor = 0;
  std::uint32_t parche = 0;
  TAVRO_PROTO_MENSAJE(Version);
  // Se comparan campo a campo: mayor, menor, parche.
  auto operator<=>(const Version&) const = default;
  static constexpr auto campos() {
    return std::tuple{campo<1, &Version::mayor>("mayor"), campo<2, &Version::menor>("menor"),
                      campo<3, &Version::parche>("parche")};
  }
};

// Una entrada del catálogo de etiquetas.
struct EtiquetaRed {
  std::uint32_t id = 0;
  std::string nombre;
  TAVRO_PROTO_MENSAJE(EtiquetaRed);
  static constexpr auto campos() {
    return std::tuple{campo<1, &EtiquetaRed::id>("id"), campo<2, &EtiquetaRed::nombre>("nombre")};
  }
};

// Los relays que impone la red (`Ajustes.relay_modo`, y el mismo código en
// `ConfigRed.relay`). Abiertos: la red rechaza un número sin nombre al
// aplicar su política.
enum class ModoRelayRed : std::int32_t {
  Local = 0,       // la red no impone nada: cada equipo sigue su configuración
  PorOmision = 1,  // los relays públicos del transporte
  Ninguno = 2,
  Propios = 3,     // la lista de URLs de la red
};

// El descubrimiento de direcciones; los números son los de `Ajustes.descubrimiento`.
enum class ModoDescubrimiento : std::int32_t { Local = 0, Si = 1, No = 2 };

// Los ajustes de la red dentro de la política.
struct Ajustes {
  std::vector<std::string> relays;
  ModoDescubrimiento descubrimiento = ModoDescubrimiento::Local;
  std::optional<Version> version_minima;
  bool excluir_viejas = false;
  Bytes control;                         // id del nodo de control; vacío sin él
  bool ocultar_equipos = false;
  ModoRelayRed relay_modo = ModoRelayRed::Local;  // con `Propios`, los de `relays`
  bool gestionada = false;
  TAVRO_PROTO_MENSAJE(Ajustes);
  static constexpr auto campos() {
    return std::tuple{campo<1, &Ajustes::relays>("relays"),
                      campo<2, &Ajustes::descubrimiento>("descubrimiento"),
                      campo<3, &Ajustes::version_minima>("version_minima"),
                      campo<4, &Ajustes::excluir_viejas>("excluir_viejas"),
                      campo<5, &Ajustes::control>("control"),
                      campo<6, &Ajustes::ocultar_equipos>("ocultar_equipos"),
                      campo<7, &Ajustes::relay_modo>("relay_modo"),
                      campo<8, &Ajustes::gestionada>("gestionada")};
  }
};

// La política de acceso con los ajustes de la red (tipo 4).
struct Politica {
  Bytes id_red;
  std::uint64_t version = 0;
  std::vector<Regla> reglas;
  bool solo_cerrar_local = false;
  std::optional<Ajustes> ajustes;
  std::vector<EtiquetaRed> etiquetas;
  TAVRO_PROTO_MENSAJE(Politica);
  static constexpr auto campos() {
    return std::tuple{campo<1, &Politica::id_red>("id_red"), campo<2, &Politica::version>("version"),
                      campo<3, &Politica::reglas>("reglas"),
                      campo<4, &Politica::solo_cerrar_local>("solo_cerrar_local"),
                      campo<5, &Politica::ajustes>("ajustes"),
                      campo<6, &Politica::etiquetas>("etiquetas")};
  }
};

// Revocación de una llave (tipo 5).
struct Revocacion {
  Bytes id_red;
  Bytes llave;
  std::uint64_t fecha = 0;
  TAVRO_PROTO_MENSAJE(Revocacion);
  static constexpr auto campos() {
    return std::tuple{campo<1, &Revocacion::id_red>("id_red"), campo<2, &Revocacion::llave>("llave"),
                      campo<3, &Revocacion::fecha>("fecha")};
  }
};

// Paso de toda la red a una raíz nueva (tipo 6).
struct Rotacion {
  Bytes id_red;                 // id de la red vieja
  std::optional<Estado> nueva;  // estado de la red nueva, firmado por la raíz nueva
  std::uint64_t fecha = 0;
  TAVRO_PROTO_MENSAJE(Rotacion);
  static constexpr auto campos() {
    return std::tuple{campo<1, &Rotacion::id_red>("id_red"), campo<2, &Rotacion::nueva>("nueva"),
                      campo<3, &Rotacion::fecha>("fecha")};
  }
};

// Latido del nodo de control (tipo 7).
struct Latido {
  Bytes id_red;
  std::uint64_t fecha = 0;
  Bytes raiz;  // raíz merkle del conjunto de declaraciones, 32 bytes
  TAVRO_PROTO_MENSAJE(Latido);
  static constexpr auto campos() {
    return std::tuple{campo<1, &Latido::id_red>("id_red"), campo<2, &Latido::fecha>("fecha"),
                      campo<3, &Latido::raiz>("raiz")};
  }
};

// Un equipo sin el programa, tras una pasarela (tipo 8).
struct Recurso {
  Bytes id_red;
  Bytes id;
  std::string nombre;
  Bytes pasarela;                        // id del equipo pasarela
  std::uint32_t direccion = 0;           // dirección real en la red local de la pasarela
  std::uint32_t ipv4 = 0;                // dirección dentro del rango de la red
  std::vector<std::uint32_t> etiquetas;
  std::uint64_t serie = 0;
  bool quitado = false;
  TAVRO_PROTO_MENSAJE(Recurso);
  static constexpr auto campos() {
    return std::tuple{campo<1, &Recurso::id_red>("id_red"), campo<2, &Recurso::id>("id"),
                      campo<3, &Recurso::nombre>("nombre"), campo<4, &Recurso::pasarela>("pasarela"),
                      fijo32<5, &Recurso::direccion>("direccion"), fijo32<6, &Recurso::ipv4>("ipv4"),
                      campo<7, &Recurso::etiquetas>("etiquetas"), campo<8, &Recurso::serie>("serie"),
                      campo<9, &Recurso::quitado>("quitado")};
  }
};

}  // namespace proto
