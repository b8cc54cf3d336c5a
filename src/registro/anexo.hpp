#pragma once
// Archivo abierto solo para añadir al final, sin seguir enlaces, creado
// privado (solo las cuentas de confianza) y compartido para leer y escribir:
// así varios procesos añaden al mismo archivo y cada escritura entra entera.
// Lo usan los archivos del día y la auditoría. La apertura es la de la
// biblioteca de plataforma; aquí queda lo propio de añadir.

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "tavro/resultado.hpp"
#include "tavro/ruta.hpp"
#include "tavro_windows/handle.hpp"

namespace tavro::registro {

class ArchivoAnexo {
 public:
  // Abre `ruta` o la crea si falta. Rechaza un enlace ("{} es un enlace") y lo
  // que no sea un archivo normal ("{} no es un archivo normal").
  static Resultado<ArchivoAnexo> abrir(const std::filesystem::path& ruta);
  // Crea `ruta` ya con `contenido`, de forma atómica: nadie la ve vacía. Si ya
  // existía (otro proceso ganó), no la toca y devuelve false.
  static Resultado<bool> crear_con(const std::filesystem::path& ruta, std::string_view contenido);

  Resultado<std::uint64_t> tamano() const;
  // Una sola escritura al final (repite las parciales y las interrumpidas).
  // Una escritura de 0 bytes es el error "failed to write whole buffer".
  Hecho escribir_todo(std::string_view datos);

 private:
  explicit ArchivoAnexo(windows::Handle h) : manejador_(std::move(h)) {}
  windows::Handle manejador_;
};

// Pone el temporal ya escrito en `ruta` sin sustituir nada: false si `ruta`
// ya existía (el temporal se borra en todo caso). La da cada sistema.
Resultado<bool> colocar_sin_sustituir(const std::filesystem::path& temporal, const std::filesystem::path& ruta);

// Una sola escritura en la salida de errores; un fallo se ignora.
void escribir_error_estandar(std::string_view texto);

}  // namespace tavro::registro
