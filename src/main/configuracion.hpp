#pragma once
// La configuración de todos los papeles del programa: carpetas, nombres, la
// red activa y las rutas de sus archivos.

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "main/modo_relay.hpp"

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

struct Configuracion {
  std::filesystem::path directorio;
  // Rutas de la red activa (o directamente bajo `directorio` si no la hay).
  std::filesystem::path llave, estado, raiz, respaldo, admin;
  std::filesystem::path auditoria;
  std::filesystem::path registro;
  std::string interfaz = "tavro0";
  std::string api;
  std::optional<std::string> red;
  std::optional<std::filesystem::path> hosts;
  std::optional<std::filesystem::path> control_llave;
  ModoRelay relay = ModoRelay::predeterminado();
  std::uint16_t mtu = 1280;
  std::uint16_t puerto = 0;
  bool descubrimiento = true;
  bool activa_ilegible = false;
  bool archivo_por_omision = false;

  static Configuracion por_omision();
  // Con `directorio` ya fijado, crea una configuración con él y todo lo
  // que deriva de él (pruebas y órdenes con otra carpeta de datos).
  static Configuracion con_directorio(std::filesystem::path directorio);

  // Cambia la red activa y recalcula las cinco rutas que dependen de ella.
  void fijar_red_activa(std::optional<std::string> nombre);
  // La marca de la red activa.
  std::filesystem::path marca_activa() const { return directorio / "activa"; }
};

}  // namespace tavro
