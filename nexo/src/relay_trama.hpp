#pragma once
// Las tramas de una sesión con un servidor de relay de nexo, las mismas en el
// cliente (el endpoint) y en el servidor (nexo-relay). Cada trama es un byte
// de tipo, dos de largo (big-endian) y el cuerpo. Todo largo leído de la red
// se compara con su tope antes de pedir memoria.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "nexo/id.hpp"
#include <asio/ip/udp.hpp>
#include "tavro/resultado.hpp"

namespace nexo::relay {

// La misma que nexo::Direccion; sin el resto de nexo, para que el objetivo de
// libFuzzer compile solo el códec.
using Direccion = asio::ip::udp::endpoint;

enum class TipoTrama : std::uint8_t {
  reto = 1,           // servidor → cliente: 32 bytes al azar que firmar
  prueba = 2,         // cliente → servidor: id (32) y firma Ed25519 del reto (64)
  bienvenida = 3,     // servidor → cliente: la dirección TCP que ve, la ficha UDP (16) y su puerto UDP
  datagrama = 4,      // id (32: destino al subir, origen al bajar) y un paquete QUIC opaco
  publicar = 5,       // cliente → servidor: sus direcciones directas
  error = 6,          // servidor → cliente: por qué cierra (texto)
  latido = 7,         // en los dos sentidos, sin cuerpo
  direccion_udp = 8,  // servidor → cliente: la dirección UDP que vio llegar con la ficha
  candidatos = 9,     // id (32: destino al subir, origen al bajar) y direcciones
  buscar = 10,        // cliente → servidor: un id
  encontrado = 11,    // servidor → cliente: el id y lo que publicó (nada si no publicó)
};
inline constexpr std::uint8_t TIPO_MAXIMO = 11;

inline constexpr std::size_t CABECERA = 3;
// El mayor paquete QUIC de nexo, su id y holgura: una trama más larga no la
// manda ningún cliente de verdad.
inline constexpr std::size_t CUERPO_MAXIMO = 2048;
inline constexpr std::size_t LARGO_RETO = 32;
inline constexpr std::size_t LARGO_FIRMA = 64;
inline constexpr std::size_t LARGO_FICHA = 16;
// Direcciones de un equipo en una trama (y en la tabla de búsqueda).
inline constexpr std::size_t MAX_DIRECCIONES = 8;
inline constexpr std::size_t MAX_TEXTO_ERROR = 256;

// Lo que firma el cliente: un prefijo propio del protocolo y el reto, para
// que la firma no valga para nada más.
inline constexpr std::string_view PREFIJO_FIRMA = "nexo-relay/1 prueba de llave\n";
inline constexpr std::string_view PROTOCOLO_UPGRADE = "nexo-relay/1";
// El paquete UDP con que el cliente enseña al servidor su dirección pública.
inline constexpr std::array<std::uint8_t, 8> MAGIA_OBSERVAR{'n', 'x', 'r', 'o', 'b', 's', 0, 1};

struct Trama {
  TipoTrama tipo = TipoTrama::latido;
  std::vector<std::uint8_t> cuerpo;
};

std::vector<std::uint8_t> codificar(TipoTrama tipo, std::span<const std::uint8_t> cuerpo);

// Lee tramas de un flujo de bytes partido de cualquier manera. Nunca guarda
// más de una trama, y solo después de ver que su largo cabe.
class LectorTramas {
 public:
  explicit LectorTramas(std::size_t cuerpo_maximo = CUERPO_MAXIMO) : maximo_(cuerpo_maximo) {}
  // Toma bytes hasta completar una trama; devuelve cuántos tomó. Un tipo
  // desconocido o un largo de más es un error y el flujo ya no vale.
  tavro::Resultado<std::size_t> anadir(std::span<const std::uint8_t> datos);
  bool lista() const { return lista_; }
  Trama tomar();

 private:
  std::size_t maximo_;
  std::array<std::uint8_t, CABECERA> cabecera_{};
  std::size_t en_cabecera_ = 0;
  std::size_t falta_ = 0;
  bool en_cuerpo_ = false;
  Trama actual_;
  bool lista_ = false;
  bool roto_ = false;
};

// Los cuerpos.
struct Prueba {
  IdEquipo id{};
  std::array<std::uint8_t, LARGO_FIRMA> firma{};
};
struct Bienvenida {
  Direccion vista;
  std::array<std::uint8_t, LARGO_FICHA> ficha{};
  std::uint16_t puerto_udp = 0;  // adónde mandar la ficha por UDP
};
struct ConId {
  IdEquipo id{};
  std::span<const std::uint8_t> resto;
};

void poner_direccion(std::vector<std::uint8_t>& b, const Direccion& d);
void poner_direcciones(std::vector<std::uint8_t>& b, std::span<const Direccion> ds);
tavro::Resultado<Direccion> leer_direccion(std::span<const std::uint8_t>& c);
tavro::Resultado<std::vector<Direccion>> leer_direcciones(std::span<const std::uint8_t> c);

std::vector<std::uint8_t> cuerpo_prueba(const Prueba& p);
tavro::Resultado<Prueba> leer_prueba(std::span<const std::uint8_t> c);
std::vector<std::uint8_t> cuerpo_bienvenida(const Bienvenida& b);
tavro::Resultado<Bienvenida> leer_bienvenida(std::span<const std::uint8_t> c);
std::vector<std::uint8_t> cuerpo_con_id(const IdEquipo& id, std::span<const std::uint8_t> resto);
tavro::Resultado<ConId> leer_con_id(std::span<const std::uint8_t> c);

// Lo que se firma para un reto.
std::vector<std::uint8_t> mensaje_a_firmar(std::span<const std::uint8_t> reto);

}  // namespace nexo::relay
