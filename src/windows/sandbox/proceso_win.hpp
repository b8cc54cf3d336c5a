#pragma once
// La creación del proceso de red en Windows, paso a paso (solo la ven los
// archivos de Windows y sus pruebas): el Job con sus límites y el proceso
// creado suspendido con su lista de atributos, metido en el Job y reanudado.

#include <cstdint>
#include <string>

#include "tavro/resultado.hpp"
#include "tavro_windows/handle.hpp"
#include "tavro_windows/seguridad.hpp"
#include "windows/sandbox/mecanismos.hpp"

namespace tavro::sandbox {

// JOB_OBJECT_LIMIT_ACTIVE_PROCESS | DIE_ON_UNHANDLED_EXCEPTION | KILL_ON_JOB_CLOSE.
inline constexpr std::uint32_t LIMITES_DEL_TRABAJO = 0x2408;
inline constexpr std::uint32_t RESTRICCIONES_DE_INTERFAZ = 0xFF;
// DEP, comprobación estricta de handles, sin win32k, sin puntos de extensión,
// sin código dinámico, sin fuentes ajenas, sin imágenes remotas ni de baja
// integridad y con preferencia por System32.
inline constexpr std::uint64_t MITIGACIONES = 0x1111001111000001ull;
// EXTENDED_STARTUPINFO_PRESENT | CREATE_UNICODE_ENVIRONMENT | DETACHED_PROCESS | CREATE_SUSPENDED.
inline constexpr std::uint32_t BANDERAS_DE_CREACION = 0x8040C;

// Un Job sin nombre con los límites del proceso de red: un solo proceso, que
// muere con una excepción sin tratar y cuando se cierra el Job, y sin acceso a
// la interfaz del usuario.
Resultado<windows::Handle> crear_trabajo_limitado();

struct CreacionEnTrabajo {
  const windows::Token* token = nullptr;  // CreateProcessAsUserW; nulo, CreateProcessW
  std::string ejecutable;
  std::string linea;  // la línea de órdenes entera
  ExtremosDelHijo extremos;
  std::u16string entorno;  // el bloque, de `bloque_de_entorno`
  // Las políticas de mitigación y de procesos hijos.
  bool politicas = true;
  // El AppContainer y sus capacidades, en modo LPAC; nulo sin AppContainer.
  const Contenedor* contenedor = nullptr;
};

// Crea el proceso suspendido, lo mete en un Job nuevo y lo reanuda. Si no
// entra en el Job se termina; si no se reanuda, se termina el Job; en todo
// fallo el Job se cierra, y con él lo que haya dentro.
// "no se pudo lanzar el proceso de red" sobre la causa.
Resultado<ProcesoAislado> crear_en_trabajo(const CreacionEnTrabajo& creacion);

}  // namespace tavro::sandbox
