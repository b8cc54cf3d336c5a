#pragma once
// La interfaz virtual de capa 3 del equipo: Wintun en Windows, /dev/net/tun en
// Linux. El monitor la crea con sus direcciones y su MTU, los puentes leen y
// escriben paquetes por ella, y se quita cuando suelta su último dueño.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "canal/dispositivo.hpp"
#include "kit/asio.hpp"
#include "tavro/direccion_ip.hpp"
#include "tavro/resultado.hpp"

namespace tavro::interfaz {

// Tipo de túnel y adaptador fijos: el mismo en cada equipo y en cada arranque,
// para que el vigilante del perfil de red encuentre siempre la misma conexión.
inline constexpr const char* TIPO_DE_TUNEL = "Tavro";
inline constexpr const char* IDENTIFICADOR_DEL_ADAPTADOR = "{74617672-6F00-4164-6170-7461646F7230}";
inline constexpr const char* BIBLIOTECA_WINTUN = "wintun.dll";

struct DireccionConPrefijo {
  DireccionIp direccion;
  std::uint8_t prefijo = 0;
};

struct AjustesInterfaz {
  std::string nombre;       // el `interfaz` de la configuración
  std::string biblioteca;   // Windows: ruta completa de wintun.dll; en Linux no se usa
  std::uint32_t mtu = 1280; // para IPv4 e IPv6 por igual
  DireccionConPrefijo ipv6; // la del equipo con /48
  std::optional<DireccionConPrefijo> ipv4;  // solo si se instala IPv4
};

class InterfazVirtual : public canal::DispositivoVirtual {
 public:
  virtual const std::string& nombre() const = 0;
  // Índice del sistema (ifindex en Linux, InterfaceIndex en Windows).
  virtual std::uint32_t indice() const = 0;
};

// Crea la interfaz, le pone MTU y direcciones y la levanta. Un error por falta
// de derechos lleva la categoría `permiso_denegado`, para que el monitor diga
// " (hace falta ser administrador)". Las esperas bloqueantes de los puentes
// corren en trabajadores del runtime, nunca en su hilo.
Resultado<std::shared_ptr<InterfazVirtual>> crear_interfaz(const AjustesInterfaz& ajustes,
                                                           const kit::Ejecutor& ejecutor);

}  // namespace tavro::interfaz
