#pragma once
// Archivo abierto solo para añadir al final, sin seguir enlaces, creado
// privado (solo las cuentas de confianza) y compartido para leer y escribir:
// así varios procesos añaden al mismo archivo y cada escritura entra entera.
// Lo usan los archivos del día y la auditoría.

#include <cstdint>
#include <filesystem>
#include <string_view>

#include "tavro/resultado.hpp"

namespace tavro::registro {

class ArchivoAnexo {
 public:
  // Abre `ruta` o la crea si falta. Rechaza un enlace ("{} es un enlace") y lo
  // que no sea un archivo normal ("{} no es un archivo normal").
  static Resultado<ArchivoAnexo> abrir(const std::filesystem::path& ruta);

  ArchivoAnexo(ArchivoAnexo&& otro) noexcept : manejador_(otro.manejador_) { otro.manejador_ = invalido; }
  ArchivoAnexo& operator=(ArchivoAnexo&& otro) noexcept;
  ArchivoAnexo(const ArchivoAnexo&) = delete;
  ArchivoAnexo& operator=(const ArchivoAnexo&) = delete;
  ~ArchivoAnexo() { cerrar(); }

  // Crea `ruta` ya con `contenido`, de forma atómica: nadie la ve vacía. Si ya
  // existía (otro proceso ganó), no la toca y devuelve false.
  static Resultado<bool> crear_con(const std::filesystem::path& ruta, std::string_view contenido);

  Resultado<std::uint64_t> tamano() const;
  // Una sola escritura al final (repite las parciales y las interrumpidas).
  // Una escritura de 0 bytes es el error "failed to write whole buffer".
  Hecho escribir_todo(std::string_view datos);
  void cerrar() noexcept;

 private:
  static constexpr std::intptr_t invalido = -1;
  explicit ArchivoAnexo(std::intptr_t m) : manejador_(m) {}
  std::intptr_t manejador_ = invalido;
};

// Crea la carpeta y las que le falten por encima, privadas; una que ya existe
// se deja como está.
Hecho crear_carpetas_privadas(const std::filesystem::path& carpeta);

// Una sola escritura en la salida de errores; un fallo se ignora.
void escribir_error_estandar(std::string_view texto);

}  // namespace tavro::registro
