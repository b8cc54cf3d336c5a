#pragma once
// La imagen de la red del equipo que publica el vigilante y lee el
// transporte: qué interfaces hay con qué direcciones, cuáles sirven para el
// tráfico, si hay conectividad IPv4 e IPv6 y qué interfaz lleva la ruta por
// defecto. Dos imágenes iguales no se publican dos veces; una diferencia
// «mayor» hace que el transporte renueve sus sockets.
//
// Se lee del sistema (`estado_actual`: rtnetlink en Linux, la IP Helper API
// en Windows) a partir de un listado de interfaces; lo demás es común y se
// prueba con listados hechos a mano.

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include <asio/ip/address.hpp>

#include "kit/reloj.hpp"

namespace lindero::interfaces {

// Las banderas de una interfaz, las mismas en los dos sistemas.
inline constexpr std::uint32_t ARRIBA = 0x1;         // en marcha
inline constexpr std::uint32_t DIFUSION = 0x2;
inline constexpr std::uint32_t BUCLE = 0x4;
inline constexpr std::uint32_t PUNTO_A_PUNTO = 0x8;  // PPP, túneles
inline constexpr std::uint32_t MULTIDIFUSION = 0x10;

struct BanderasIpv6 {
  bool deprecated = false;
  bool temporary = false;
  bool tentative = false;
  bool duplicate = false;
  bool optimistic = false;  // el listado de Windows la deja siempre en false
  friend bool operator==(const BanderasIpv6&, const BanderasIpv6&) = default;
};

struct RedIpv4 {
  asio::ip::address_v4 addr;
  std::uint8_t prefix = 0;
  friend bool operator==(const RedIpv4&, const RedIpv4&) = default;
};

struct RedIpv6 {
  asio::ip::address_v6 addr;  // sin su scope id: va aparte
  std::uint8_t prefix = 0;
  BanderasIpv6 flags;
  std::uint32_t scope_id = 0;
  friend bool operator==(const RedIpv6&, const RedIpv6&) = default;
};

using RedIp = std::variant<RedIpv4, RedIpv6>;

struct Interface {
  std::string name;
  std::uint32_t index = 0;
  std::uint32_t flags = 0;
  std::optional<std::array<std::uint8_t, 6>> mac_addr;
  std::vector<RedIp> addrs;  // IPv4 primero, cada familia por dirección
};

// Ordenadas: IPv4 antes que IPv6, cada familia de menor a mayor; los
// repetidos se quedan.
struct LocalAddresses {
  std::vector<asio::ip::address> loopback;
  std::vector<asio::ip::address> regular;
  friend bool operator==(const LocalAddresses&, const LocalAddresses&) = default;
};

struct State {
  std::map<std::string, Interface> interfaces;
  LocalAddresses local_addresses;
  bool have_v6 = false;
  bool have_v4 = false;
  bool is_expensive = false;  // siempre false al leer; se compara igual
  std::optional<std::string> default_route_interface;
  std::optional<kit::Instante> last_unsuspend;  // lo pone el vigilante tras un sueño

  // Igualdad para publicar: mismas interfaces (índice, banderas, nombre y
  // MAC; no sus direcciones), mismas direcciones locales y mismo resto.
  friend bool operator==(const State& a, const State& b);
};

// Lo que el listado del sistema da de una interfaz.
struct EntradaListado {
  std::uint32_t index = 0;
  std::string nombre;
  std::uint32_t flags = 0;
  std::vector<std::uint8_t> mac;  // la dirección física, del largo que tenga
  std::vector<RedIpv4> v4;
  std::vector<RedIpv6> v6;
};

// Una fila de la tabla de rutas IPv4, lo que pide elegir la ruta por defecto.
struct FilaRuta {
  std::uint8_t prefijo = 0;
  std::uint32_t metrica = 0;
  std::uint32_t indice = 0;
};

// Leído ahora del sistema.
State estado_actual();
// El nombre de la interfaz de la ruta por defecto IPv4 de menor métrica.
std::optional<std::string> interfaz_por_defecto();

// Lo común, sobre un listado dado.
Interface desde_listado(const EntradaListado& entrada);
LocalAddresses direcciones_locales(std::span<const EntradaListado> listado);
State estado_de(std::span<const EntradaListado> listado, std::optional<std::string> por_defecto);
// El índice de la ruta por defecto: la de prefijo 0 de menor métrica; en un
// empate, la primera de la tabla.
std::optional<std::uint32_t> indice_por_defecto(std::span<const FilaRuta> tabla);
std::optional<std::string> nombre_de_indice(std::span<const EntradaListado> listado, std::uint32_t indice);
// ¿Obliga el cambio a renovar los sockets?
bool es_cambio_mayor(const State& viejo, const State& nuevo);

// Lo que da cada sistema.
std::vector<EntradaListado> listar_interfaces();
std::vector<FilaRuta> tabla_ipv4();

// Un lector del sistema que se queda con lo que abre al crearse (en Linux,
// el socket de rtnetlink): las lecturas siguientes ven la red del espacio
// de red en que se creó, lea desde el hilo que lea.
class LectorSistema {
 public:
  LectorSistema();
  ~LectorSistema();
  LectorSistema(const LectorSistema&) = delete;
  LectorSistema& operator=(const LectorSistema&) = delete;
  State leer();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace lindero::interfaces
