/*
 * Ties a directory's life to one object: the constructor creates it under the system temporary
 * path, the destructor deletes it with its contents, and the two free functions read or write
 * whole files at the path they are given.
 */
#pragma once
// Carpeta temporal propia de una prueba, borrada al terminar, y dos ayudas
// para leer y escribir archivos enteros en ella.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "tavro/aleatorio.hpp"

namespace tavro::pruebas {

class CarpetaTemporal {
 public:
  CarpetaTemporal() {
    // Null when no test is running, for example in suite-level set-up, hence the fixed name as
    // fallback.
    const auto* prueba = ::testing::UnitTest::GetInstance()->current_test_info();
    ruta_ = std::filesystem::temp_directory_path() /
            ("tavro-" + std::string(prueba ? prueba->name() : "prueba") + "-" + std::to_string(numero_al_azar()));
    std::filesystem::create_directories(ruta_);
  }
  ~CarpetaTemporal() {
    // The overload with an error code reports failure without a filesystem exception, which would
    // end the process if it left a destructor.
    std::error_code ec;
    std::filesystem::remove_all(ruta_, ec);
  }
  CarpetaTemporal(const CarpetaTemporal&) = delete;
  CarpetaTemporal& operator=(const CarpetaTemporal&) = delete;

  const std::filesystem::path& ruta() const { return ruta_; }
  std::filesystem::path operator/(const std::string& nombre) const { return ruta_ / nombre; }

 private:
  std::filesystem::path ruta_;
};

inline std::string leer_todo(const std::filesystem::path& p) {
  std::ifstream f(p, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
}

inline void escribir_archivo(const std::filesystem::path& p, const std::string& contenido) {
  std::ofstream f(p, std::ios::binary);
  f << contenido;
}

}  // namespace tavro::pruebas
