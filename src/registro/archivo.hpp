#pragma once
// Archivos del día en la carpeta del registro: "tavro-AAAA-MM-DD.log", UTF-8
// con marca de orden de bytes, solo se añade al final. Un tope de 20 MiB por
// proceso y día; al abrir cada día se barren los archivos viejos; se reabre en
// cualquier cambio de fecha (también hacia atrás).

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string_view>

#include "registro/anexo.hpp"
#include "registro/nivel.hpp"
#include "tavro/reloj_de_pared.hpp"
#include "tavro/resultado.hpp"

namespace tavro::registro {

inline constexpr std::uint64_t TOPE_DIARIO = 20u * 1024 * 1024;

struct EstadoDia {
  std::optional<ArchivoAnexo> abierto;
  std::chrono::year_month_day fecha{};
  std::uint64_t bytes = 0;
  bool lleno = false;
  bool fallo_avisado = false;
};

class ArchivoRegistro {
 public:
  // Adónde van los avisos de los propios fallos del registro (la salida de
  // errores, salvo en las pruebas).
  using Avisos = std::function<void(std::string_view)>;

  // Abre el archivo de hoy en `carpeta`, que ya existe.
  static Resultado<std::unique_ptr<ArchivoRegistro>> abrir(std::filesystem::path carpeta, const RelojDePared& reloj,
                                                           Avisos avisos = escribir_error_estandar);

  // Añade una línea ya formada al archivo de hoy; los fallos se avisan, no se devuelven.
  void escribir(std::string_view linea);

  const std::filesystem::path& carpeta() const { return carpeta_; }
  const RelojDePared& reloj() const { return reloj_; }

 private:
  ArchivoRegistro(std::filesystem::path carpeta, const RelojDePared& reloj, Avisos avisos)
      : carpeta_(std::move(carpeta)), reloj_(reloj), avisos_(std::move(avisos)) {}
  // Con el cerrojo tomado.
  Hecho abrir_dia(EstadoDia& estado, const std::chrono::year_month_day& fecha);
  void barrer(const std::chrono::year_month_day& fecha);

  const std::filesystem::path carpeta_;
  const RelojDePared& reloj_;
  const Avisos avisos_;
  std::mutex cerrojo_;
  EstadoDia dia_;
};

// El registro en archivo del proceso: `preparar` crea la carpeta, abre el día
// y lo deja en una celda que se fija una sola vez; `escribir` y `anotar` van a
// él, y no hacen nada mientras `preparar` no haya ido bien.
Hecho preparar(const std::filesystem::path& carpeta);
bool preparado();
void escribir(std::string_view linea);
// Directo al archivo, sin pasar por los filtros ni por la terminal.
void anotar(NivelRegistro nivel, std::string_view destino, std::string_view mensaje);

}  // namespace tavro::registro
