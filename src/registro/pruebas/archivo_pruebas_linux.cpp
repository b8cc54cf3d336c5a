// Permisos de lo que crea el registro en Linux: carpetas 0700, archivos 0600.

#include <gtest/gtest.h>

#include "registro/archivo.hpp"
#include "registro/pruebas/carpeta_temporal.hpp"
#include "tavro_pruebas/reloj_de_pared.hpp"
#include "registro/retencion.hpp"
#include "tavro_windows/archivos.hpp"

namespace tavro::registro {
namespace {

namespace fs = std::filesystem;

// Creates nested folders and a day's log inside a temporary folder, then reads their permissions
// back from the file system.
TEST(ArchivoEnLinux, CarpetasYArchivosPrivados) {
  pruebas::CarpetaTemporal carpeta;
  const auto sub = carpeta / "registro";
  ASSERT_TRUE(windows::crear_carpetas_privadas(texto_de_ruta(sub / "dentro")).ok());
  // The mask with perms::all leaves only the nine rwx bits, so special bits do not affect the
  // comparison.
  EXPECT_EQ(fs::status(sub).permissions() & fs::perms::all, fs::perms::owner_all);
  EXPECT_EQ(fs::status(sub / "dentro").permissions() & fs::perms::all, fs::perms::owner_all);
  tavro::pruebas::RelojDeParedDePrueba reloj;
  reloj.poner(2026, 3, 5);
  auto a = ArchivoRegistro::abrir(sub, reloj, [](std::string_view) {});
  ASSERT_TRUE(a.ok()) << a.error().texto();
  EXPECT_EQ(fs::status(sub / nombre_de_dia(reloj.ahora().fecha)).permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write);
  // Ningún temporal de la creación queda en la carpeta.
  int entradas = 0;
  for ([[maybe_unused]] const auto& e : fs::directory_iterator(sub)) ++entradas;
  // The two entries are the folder "dentro" and the day's file; a leftover temporary would make
  // three.
  EXPECT_EQ(entradas, 2);
}

}  // namespace
}  // namespace tavro::registro
