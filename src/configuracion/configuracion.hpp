#pragma once
// La configuración de todos los papeles del programa: carpetas, nombres, la
// red activa y las rutas de sus archivos. La entrada, las órdenes y los
// papeles la comparten; por eso vive en un módulo propio, debajo de todos
// ellos.

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "identidad/bytes.hpp"
#include "tavro/direccion_ip.hpp"
#include "identidad/modo_relay.hpp"
#include "redes/carpeta_de_datos.hpp"

namespace tavro {

// Rutas por omisión de la plataforma (Windows: ProgramData; Linux: /etc, /var).
struct RutasPorOmision {
  std::filesystem::path archivo;     // el archivo de configuración
  std::filesystem::path directorio;  // datos
  std::filesystem::path registro;    // registro diario
  std::string api;                   // tubería o socket de la API local
  std::filesystem::path hosts;
};
const RutasPorOmision& rutas_por_omision();

// Una dirección de socket de una pista: la IP y el puerto.
struct DireccionDeSocket {
  DireccionIp ip;
  std::uint16_t puerto = 0;
  friend bool operator==(const DireccionDeSocket&, const DireccionDeSocket&) = default;
};

// La carpeta de datos, la red activa y sus rutas son la base que usa el
// almacén de redes (`redes::CarpetaDeDatos`); aquí se añade el resto.
struct Configuracion : redes::CarpetaDeDatos {
  std::filesystem::path auditoria;
  std::filesystem::path registro;
  std::string interfaz = "tavro0";
  std::string api;
  std::optional<std::filesystem::path> hosts;
  std::optional<std::filesystem::path> control_llave;
  ModoRelay relay = ModoRelay::predeterminado();
  std::uint16_t mtu = 1280;
  std::uint16_t puerto = 0;
  bool descubrimiento = true;
  // Direcciones conocidas de otros equipos, por id de equipo (clave `pista`).
  std::map<identidad::Bytes32, std::vector<DireccionDeSocket>> pista;
  bool archivo_por_omision = false;

  static Configuracion por_omision();
  // Con `directorio` ya fijado, crea una configuración con él y todo lo
  // que deriva de él (pruebas y órdenes con otra carpeta de datos).
  static Configuracion con_directorio(std::filesystem::path directorio);
};

}  // namespace tavro
