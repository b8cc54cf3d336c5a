#pragma once
// El cerrojo de una red: quien lee el estado de una red, lo cambia y lo vuelve
// a escribir lo tiene tomado de la lectura a la escritura. Sin él, una orden y
// el servicio (o dos órdenes) leerían el mismo estado y la segunda escritura
// borraría las declaraciones de la primera, que ya dijo que todo fue bien.
// Es un bloqueo del sistema (flock en Linux, LockFileEx en Windows) sobre el
// archivo «cerrojo» de la carpeta de la red: se suelta solo si el proceso
// muere.

#include <cstdint>
#include <filesystem>
#include <string_view>

#include "redes/carpeta_de_datos.hpp"
#include "tavro/resultado.hpp"

namespace tavro::redes {

inline constexpr std::string_view ARCHIVO_CERROJO = "cerrojo";

class CerrojoDeRed {
 public:
  // Espera hasta tenerlo en exclusiva. Crea el archivo si falta, pero no la
  // carpeta: sin ella no hay red que proteger.
  static Resultado<CerrojoDeRed> tomar(const std::filesystem::path& carpeta_de_red);

  CerrojoDeRed(CerrojoDeRed&& otro) noexcept;
  CerrojoDeRed& operator=(CerrojoDeRed&& otro) noexcept;
  CerrojoDeRed(const CerrojoDeRed&) = delete;
  CerrojoDeRed& operator=(const CerrojoDeRed&) = delete;
  // Lo suelta.
  ~CerrojoDeRed();

 private:
  explicit CerrojoDeRed(std::intptr_t h) : h_(h) {}
  void soltar() noexcept;
  std::intptr_t h_ = -1;
};

// El de la red activa de la configuración: el de la carpeta de su estado.
Resultado<CerrojoDeRed> tomar_cerrojo(const CarpetaDeDatos& configuracion);

}  // namespace tavro::redes
