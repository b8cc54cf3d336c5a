#pragma once
// Las capacidades del AppContainer del proceso de red y sus identificadores.

#include <cstdint>
#include <string_view>
#include <vector>

#include "tavro/resultado.hpp"
#include "tavro_windows/cuentas.hpp"

namespace tavro::windows {

enum class Capacidad : std::uint8_t {
  internet_cliente = 0,           // internetClient, S-1-15-3-1
  internet_cliente_servidor = 1,  // internetClientServer, S-1-15-3-2
  red_privada = 2,                // privateNetworkClientServer, S-1-15-3-3
  leer_registro = 3,              // registryRead, derivada de su nombre
};

// Las cuatro, en el orden en que las pasa el lanzador.
inline constexpr Capacidad CAPACIDADES_DEL_PROCESO_DE_RED[] = {
    Capacidad::internet_cliente, Capacidad::internet_cliente_servidor, Capacidad::red_privada,
    Capacidad::leer_registro};

// Un `Sid` por capacidad, en el mismo orden; el primer fallo lo detiene todo.
Resultado<std::vector<Sid>> sids_de_capacidad(const std::vector<Capacidad>& codigos);

// El identificador de una capacidad con nombre, como lo deriva el sistema
// (DeriveCapabilitySidsFromName en Windows).
Resultado<Sid> sid_de_capacidad_con_nombre(std::string_view nombre);

}  // namespace tavro::windows
