#pragma once
// La configuración de todos los papeles del programa: carpetas, nombres, la
// red activa y las rutas de sus archivos, leída de un archivo de líneas
// «clave = valor» con comentarios tras «#». La entrada, las órdenes y los
// papeles la comparten; por eso vive en un módulo propio, debajo de todos
// ellos. El programa nunca escribe ese archivo.

#include <array>
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "identidad/estado.hpp"
#include "identidad/modo_relay.hpp"
#include "proto/argumentos.hpp"
#include "proto/servicio.hpp"
#include "redes/carpeta_de_datos.hpp"
#include "tavro/direccion_ip.hpp"
#include "tavro/resultado.hpp"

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

// Cuánto se fía el lector del archivo de configuración. El archivo elige la
// carpeta de datos, el archivo hosts que reescribe el servicio, la tubería de
// la API…: un proceso con privilegios solo lee uno que nadie más que SYSTEM,
// Administradores o root pudo escribir.
enum class Exigencia : std::uint8_t { ninguna, de_administracion };

// La del proceso: de administración en el servicio y en un proceso elevado
// (root en Linux); ninguna en la orden de una cuenta común.
Exigencia exigencia_del_proceso();

// Una dirección de socket de una línea `pista`.
struct DireccionSocket {
  DireccionIp ip;
  std::uint16_t puerto = 0;
  friend bool operator==(const DireccionSocket&, const DireccionSocket&) = default;
};

// La carpeta de datos, la red activa y sus rutas son la base que usa el
// almacén de redes (`redes::CarpetaDeDatos`); aquí se añade el resto.
struct Configuracion : redes::CarpetaDeDatos {
  std::filesystem::path auditoria;
  std::filesystem::path registro;
  std::string interfaz = "tavro0";
  std::string api;
  // Los servicios que este equipo acepta como mucho; nada si no se dijo.
  std::optional<std::vector<proto::ServicioRegla>> politica_local;
  std::optional<std::filesystem::path> hosts;
  std::optional<std::filesystem::path> control_llave;
  ModoRelay relay = ModoRelay::predeterminado();
  // Direcciones conocidas de equipos, por id.
  std::map<std::array<std::uint8_t, 32>, std::vector<DireccionSocket>> pista;
  std::uint16_t mtu = 1280;
  std::uint16_t puerto = 0;
  bool descubrimiento = true;
  // No se dio `--config`: la configuración salió del archivo por omisión.
  bool archivo_por_omision = false;

  static Configuracion por_omision();
  // Con `directorio` ya fijado, crea una configuración con él y todo lo
  // que deriva de él (pruebas y órdenes con otra carpeta de datos).
  static Configuracion con_directorio(std::filesystem::path directorio);

  // El archivo de `--config`, o el de por omisión (cuya falta vale como un
  // archivo vacío), con la exigencia del proceso; después, la marca de la
  // red activa.
  static Resultado<Configuracion> cargar(const proto::Argumentos& argumentos);
  static Resultado<Configuracion> cargar(const proto::Argumentos& argumentos, Exigencia exigencia);

  // Los ajustes firmados de la red mandan sobre los del archivo; lo que la
  // red deja sin poner (nada aquí) lo sigue decidiendo el archivo.
  void aplicar_ajustes_de_red(const std::optional<ModoRelay>& relay, std::optional<bool> descubrimiento);
};

// Aplica el texto de un archivo de configuración sobre `c`: las líneas, las
// rutas que dependen de `directorio` y el rango de la MTU.
Hecho aplicar_texto_de_configuracion(Configuracion& c, std::string_view texto);

// Lee la marca de la red activa de `c.directorio` y la fija.
Hecho leer_marca_activa(Configuracion& c);

// El estado de la red activa, leído ahora. Sin red activa: "este equipo no
// está en ninguna red («tavro red crear» o «tavro red importar»)"; con la
// marca ilegible por falta de permisos, "no se pudo leer {directorio}" sobre
// un acceso denegado.
Resultado<identidad::EstadoRed> red_activa(const Configuracion& c);

// El fallo de una orden que necesita la red cuando la marca de la red activa
// no se pudo leer por falta de permisos.
Error marca_ilegible(const Configuracion& c);

// Una ruta desde su texto UTF-8, igual en los dos sistemas.
std::filesystem::path ruta_utf8(std::string_view texto);

}  // namespace tavro
