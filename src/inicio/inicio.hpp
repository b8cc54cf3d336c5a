#pragma once
// Los datos de arranque de un proceso de red: el `ConfigRed` que se saca de
// la configuración local y la validación del `Inicio` entero. La validación
// corre dos veces: en el lanzador, antes de crear nada, y en el proceso de
// red, tras leer el mensaje.

#include <cstdint>
#include <optional>

#include "configuracion/configuracion.hpp"
#include "identidad/estado.hpp"
#include "proto/interno.hpp"
#include "tavro/resultado.hpp"

namespace tavro {

// El `Inicio` validado. La llave y los campos del papel siguen en el mensaje:
// quien usa esto los lee allí.
struct InicioValidado {
  // Los valores por omisión salvo `interfaz`, `puerto`, `relay`,
  // `descubrimiento` y `pista`, que vienen del mensaje; con estado, los
  // ajustes firmados de la red sobre los del archivo.
  Configuracion configuracion;
  // Solo en el papel de red.
  std::optional<identidad::EstadoRed> estado;
};

// Los ajustes del punto de conexión para el proceso de red. No falla.
proto::ConfigRed config_de_red(const Configuracion& configuracion);

// Comprueba el `Inicio` en este orden (el primer fallo es el resultado):
// "inicio sin configuración", "puerto inválido", la URL de relay que no se
// analiza, "pista: id inválido" (sobre "llave de largo inválido" o "llave
// inválida"), "pista: IP inválida", "pista: puerto inválido", "inicio sin
// estado" y el error del estado. No mira la llave, ni si hay papel, ni la
// tubería de paquetes: eso lo comprueba el proceso de red.
Resultado<InicioValidado> validar_inicio(const proto::Inicio& inicio);
// Igual, con el estado construido en `ahora` (segundos Unix).
Resultado<InicioValidado> validar_inicio(const proto::Inicio& inicio, std::uint64_t ahora);

}  // namespace tavro
