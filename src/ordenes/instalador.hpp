#pragma once
// La orden oculta `instalador`, la que usa el instalador del programa:
// registrar, detener, arrancar o quitar el servicio `tavro`. No escribe nada
// si va bien; su resultado es el estado de salida.

#include <filesystem>
#include <functional>
#include <string>

#include "proto/argumentos.hpp"
#include "tavro/resultado.hpp"
#include "tavro_windows/control_servicio.hpp"

namespace tavro::ordenes {

inline constexpr std::string_view USO_DEL_INSTALADOR =
    "uso: tavro instalador registrar|detener|arrancar|quitar (lo usa el instalador)";

// Sobre qué trabaja: el gestor de servicios, la carpeta de datos del
// programa y la marca de la red activa (las del sistema, o las de una prueba).
struct EntornoDeInstalador {
  windows::servicio::Entorno servicios;
  std::string carpeta_del_programa;
  std::filesystem::path marca_activa;
  // Registra o actualiza el servicio.
  std::function<Hecho()> registrar_servicio;
};
EntornoDeInstalador entorno_de_instalador_del_sistema();

// Lo que deja hecho la orden.
enum class FinDeInstalador { hecho, servicio_detenido };

Resultado<FinDeInstalador> instalador_con(const proto::Argumentos& a, const EntornoDeInstalador& entorno);
// La orden: con `servicio_detenido` el proceso termina enseguida con 10.
Hecho orden_instalador(const proto::Argumentos& a);

}  // namespace tavro::ordenes
