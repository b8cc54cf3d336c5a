#pragma once
// Los mensajes de la API local del servicio y de la salida para el panel.

#include <cstdint>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "proto/campos.hpp"
#include "proto/documentos.hpp"
#include "proto/enlace.hpp"
#include "proto/interno.hpp"

namespace proto {

enum class TipoPeticion : std::uint8_t { Ninguno, Estado, Ping, Recargar };

// El rol de este equipo en la red, campo `rol` de la respuesta de estado (no
// es `TipoRol`, el papel con que arranca el proceso de red).
enum class RolDeEquipo : std::int32_t {
  Miembro = 0,
  AdminDelegado = 1,
  AdminPrincipal = 2,  // tiene la llave raíz
};

// Una petición al servicio.
struct PeticionApi {
  Uno<TipoPeticion, bool, Bytes, bool> peticion;
  TAVRO_PROTO_MENSAJE(PeticionApi);
  static constexpr auto campos() { return std::tuple{uno<&PeticionApi::peticion, 1, 2, 3>("peticion")}; }
};

// Un equipo en la respuesta de estado.
struct EquipoApi {
  std::string nombre;  // entre paréntesis si el nombre es de otro equipo
  Bytes equipo;
  std::string ipv6;
  std::string ipv4;    // forma con puntos; vacío sin dirección
  std::vector<std::uint32_t> etiquetas;
  std::uint64_t caduca = 0;
  bool yo = false;
  std::optional<Vista> vista;
  TAVRO_PROTO_MENSAJE(EquipoApi);
  static constexpr auto campos() {
    return std::tuple{campo<1, &EquipoApi::nombre>("nombre"), campo<2, &EquipoApi::equipo>("equipo"),
                      campo<3, &EquipoApi::ipv6>("ipv6"), campo<4, &EquipoApi::ipv4>("ipv4"),
                      campo<5, &EquipoApi::etiquetas>("etiquetas"), campo<6, &EquipoApi::caduca>("caduca"),
                      campo<7, &EquipoApi::yo>("yo"), campo<8, &EquipoApi::vista>("vista")};
  }
};

// Un administrador delegado en la respuesta de estado.
struct AdminApi {
  std::string nombre;
  Bytes llave;
  std::vector<std::uint32_t> etiquetas;
  std::uint64_t caduca = 0;
  bool revocado = false;
  bool vigente = false;
  std::vector<std::int32_t> acciones;  // los códigos de `Admin.acciones`
  TAVRO_PROTO_MENSAJE(AdminApi);
  static constexpr auto campos() {
    return std::tuple{campo<1, &AdminApi::nombre>("nombre"), campo<2, &AdminApi::llave>("llave"),
                      campo<3, &AdminApi::etiquetas>("etiquetas"), campo<5, &AdminApi::caduca>("caduca"),
                      campo<6, &AdminApi::revocado>("revocado"), campo<7, &AdminApi::vigente>("vigente"),
                      campo<8, &AdminApi::acciones>("acciones")};
  }
};

// Un recurso en la respuesta de estado.
struct RecursoApi {
  Bytes id;
  std::string nombre;
  std::string ipv4;       // en el rango de la red, con puntos
  std::string direccion;  // real, en la red local de la pasarela
  Bytes pasarela;
  std::string pasarela_nombre;
  std::vector<std::uint32_t> etiquetas;
  std::optional<RecursoVisto> visto;
  TAVRO_PROTO_MENSAJE(RecursoApi);
  static constexpr auto campos() {
    return std::tuple{campo<1, &RecursoApi::id>("id"), campo<2, &RecursoApi::nombre>("nombre"),
                      campo<3, &RecursoApi::ipv4>("ipv4"), campo<4, &RecursoApi::direccion>("direccion"),
                      campo<5, &RecursoApi::pasarela>("pasarela"),
                      campo<6, &RecursoApi::pasarela_nombre>("pasarela_nombre"),
                      campo<7, &RecursoApi::etiquetas>("etiquetas"), campo<8, &RecursoApi::visto>("visto")};
  }
};

// La respuesta del servicio.
struct RespuestaApi {
  std::optional<std::string> error;  // presente si la petición falló
  std::optional<Situacion> situacion;
  std::optional<Pong> pong;
  std::string red;
  std::string dominio;
  std::vector<EquipoApi> equipos;
  std::optional<Version> version;
  std::uint64_t politica = 0;
  std::optional<Version> version_minima;
  RolDeEquipo rol = RolDeEquipo::Miembro;
  std::vector<std::uint32_t> alcance;
  std::optional<Politica> politica_doc;
  bool equipos_ocultos = false;
  std::uint32_t ipv4_red = 0;  // primer octeto en el byte más significativo; 0 ninguno
  std::uint32_t ipv4_prefijo = 0;
  std::uint64_t latido = 0;
  bool sin_latido = false;
  std::vector<AdminApi> admins;
  Bytes llave_admin;
  Bytes id_red;
  Bytes raiz;
  std::string prefijo_ipv6;
  bool gestionado = false;
  std::vector<std::int32_t> acciones;
  std::vector<EtiquetaRed> catalogo;
  bool respaldo_pendiente = false;
  std::vector<RecursoApi> recursos;
  TAVRO_PROTO_MENSAJE(RespuestaApi);
  static constexpr auto campos() {
    using R = RespuestaApi;
    return std::tuple{
        campo<1, &R::error>("error"),
        campo<2, &R::situacion>("situacion"),
        campo<3, &R::pong>("pong"),
        campo<4, &R::red>("red"),
        campo<5, &R::dominio>("dominio"),
        campo<6, &R::equipos>("equipos"),
        campo<7, &R::version>("version"),
        campo<8, &R::politica>("politica"),
        campo<9, &R::version_minima>("version_minima"),
        campo<10, &R::rol>("rol"),
        campo<11, &R::alcance>("alcance"),
        campo<13, &R::politica_doc>("politica_doc"),
        campo<14, &R::equipos_ocultos>("equipos_ocultos"),
        campo<15, &R::ipv4_red>("ipv4_red"),
        campo<16, &R::ipv4_prefijo>("ipv4_prefijo"),
        campo<17, &R::latido>("latido"),
        campo<18, &R::sin_latido>("sin_latido"),
        campo<19, &R::admins>("admins"),
        campo<20, &R::llave_admin>("llave_admin"),
        campo<21, &R::id_red>("id_red"),
        campo<22, &R::raiz>("raiz"),
        campo<23, &R::prefijo_ipv6>("prefijo_ipv6"),
        campo<24, &R::gestionado>("gestionado"),
        campo<25, &R::acciones>("acciones"),
        campo<26, &R::catalogo>("catalogo"),
        campo<27, &R::respaldo_pendiente>("respaldo_pendiente"),
        campo<28, &R::recursos>("recursos"),
    };
  }
};

// Una red de este equipo.
struct RedEquipo {
  std::string nombre;  // nombre de la carpeta de la red
  bool activa = false;
  bool fuera = false;  // el equipo salió o lo revocaron; lo demás va vacío
  std::string red;
  std::string equipo;
  Bytes id_red;
  TAVRO_PROTO_MENSAJE(RedEquipo);
  static constexpr auto campos() {
    return std::tuple{campo<1, &RedEquipo::nombre>("nombre"), campo<2, &RedEquipo::activa>("activa"),
                      campo<3, &RedEquipo::fuera>("fuera"), campo<4, &RedEquipo::red>("red"),
                      campo<5, &RedEquipo::equipo>("equipo"), campo<6, &RedEquipo::id_red>("id_red")};
  }
};

struct ListaRedes {
  std::vector<RedEquipo> redes;
  TAVRO_PROTO_MENSAJE(ListaRedes);
  static constexpr auto campos() { return std::tuple{campo<1, &ListaRedes::redes>("redes")}; }
};

struct EntradaAuditoria {
  std::string fecha;
  std::string evento;
  TAVRO_PROTO_MENSAJE(EntradaAuditoria);
  static constexpr auto campos() {
    return std::tuple{campo<1, &EntradaAuditoria::fecha>("fecha"),
                      campo<2, &EntradaAuditoria::evento>("evento")};
  }
};

struct ListaAuditoria {
  std::vector<EntradaAuditoria> entradas;
  TAVRO_PROTO_MENSAJE(ListaAuditoria);
  static constexpr auto campos() { return std::tuple{campo<1, &ListaAuditoria::entradas>("entradas")}; }
};

// El error con que terminó una orden del panel.
struct ErrorTavro {
  std::int32_t codigo = 0;  // código para el panel; 0 si no hay
  std::string mensaje;
  TAVRO_PROTO_MENSAJE(ErrorTavro);
  static constexpr auto campos() {
    return std::tuple{campo<1, &ErrorTavro::codigo>("codigo"), campo<2, &ErrorTavro::mensaje>("mensaje")};
  }
};

struct PorAprobar {
  std::string nombre;
  std::string huella;
  TAVRO_PROTO_MENSAJE(PorAprobar);
  static constexpr auto campos() {
    return std::tuple{campo<1, &PorAprobar::nombre>("nombre"), campo<2, &PorAprobar::huella>("huella")};
  }
};

// Las palabras de respaldo de la llave raíz.
struct Palabras {
  std::vector<std::string> palabras;
  std::vector<std::uint32_t> comprobar;  // dos posiciones, desde 1, crecientes
  TAVRO_PROTO_MENSAJE(Palabras);
  static constexpr auto campos() {
    return std::tuple{campo<1, &Palabras::palabras>("palabras"),
                      campo<2, &Palabras::comprobar>("comprobar")};
  }
};

struct LineaRegistro {
  std::string hora;
  std::int32_t proceso = 0;  // enum: el rol que la escribió
  std::int32_t nivel = 0;    // enum: 0 ERROR, 1 WARN, 2 INFO, 3 DEBUG, 4 TRACE
  std::string texto;
  TAVRO_PROTO_MENSAJE(LineaRegistro);
  static constexpr auto campos() {
    return std::tuple{campo<1, &LineaRegistro::hora>("hora"), campo<2, &LineaRegistro::proceso>("proceso"),
                      campo<3, &LineaRegistro::nivel>("nivel"), campo<4, &LineaRegistro::texto>("texto")};
  }
};

// Un día del registro.
struct ListaRegistro {
  std::vector<std::string> dias;
  std::string dia;
  std::vector<LineaRegistro> lineas;
  std::uint64_t omitidas = 0;
  TAVRO_PROTO_MENSAJE(ListaRegistro);
  static constexpr auto campos() {
    return std::tuple{campo<1, &ListaRegistro::dias>("dias"), campo<2, &ListaRegistro::dia>("dia"),
                      campo<3, &ListaRegistro::lineas>("lineas"),
                      campo<4, &ListaRegistro::omitidas>("omitidas")};
  }
};

enum class TipoSalida : std::uint8_t {
  Ninguno,
  Codigo,
  Unido,
  Fallido,
  Terminada,
  Redes,
  Auditoria,
  Error,
  PorAprobar,
  Huella,
  Palabras,
  Registro,
};

// Un registro de salida de una orden ejecutada para el panel.
struct SalidaPanel {
  Uno<TipoSalida, std::string, std::string, std::string, std::int32_t, ListaRedes, ListaAuditoria,
      ErrorTavro, PorAprobar, std::string, Palabras, ListaRegistro>
      salida;
  TAVRO_PROTO_MENSAJE(SalidaPanel);
  static constexpr auto campos() {
    return std::tuple{uno<&SalidaPanel::salida, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11>("salida")};
  }
};

}  // namespace proto
