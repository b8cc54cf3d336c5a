#include <windows.h>

#include <gtest/gtest.h>

#include <filesystem>

#include "bajo_wine.hpp"
#include "tavro_windows/archivos.hpp"
#include "tavro_windows/seguridad.hpp"

namespace tavro::windows {
namespace {

namespace fs = std::filesystem;

class ArchivosWin : public ::testing::Test {
 protected:
  void SetUp() override {
    raiz_ = fs::temp_directory_path() / ("tavro-archivos-" + std::to_string(::GetCurrentProcessId()));
    fs::remove_all(raiz_);
  }
  void TearDown() override { fs::remove_all(raiz_); }
  std::string ruta(const std::string& nombre) const { return (raiz_ / nombre).string(); }
  fs::path raiz_;
};

TEST_F(ArchivosWin, CarpetaPrivadaYArchivoPrivadoSeLeen) {
  ASSERT_TRUE(crear_carpetas_privadas(ruta("a\\b")).ok());
  EXPECT_TRUE(fs::is_directory(raiz_ / "a" / "b"));
  auto descriptor = descriptor_privado(false);
  ASSERT_TRUE(descriptor.ok());
  const std::string archivo = ruta("a\\b\\llave");
  {
    auto h = abrir_sin_enlaces(archivo, GENERICO_ESCRITURA, Disposicion::crear_nuevo, &*descriptor, 0);
    ASSERT_TRUE(h.ok()) << h.error().texto();
    DWORD escritos = 0;
    ASSERT_TRUE(::WriteFile(static_cast<HANDLE>(h->win()), "secreto", 7, &escritos, nullptr));
  }
  // Una carpeta en lugar del archivo.
  EXPECT_FALSE(leer_protegido(ruta("a")).ok());
  auto datos = leer_protegido(archivo);
  // Windows da a lo que crea un administrador elevado el dueño
  // Administradores; Wine, el usuario.
  if (bajo_wine() && !datos.ok() && datos.error().texto().find("pertenece a otra cuenta") != std::string::npos)
    GTEST_SKIP() << "Wine no pone Administradores como dueño por omisión: " << datos.error().texto();
  ASSERT_TRUE(datos.ok()) << datos.error().texto();
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(datos->data()), datos->size()), "secreto");
}

}  // namespace
}  // namespace tavro::windows
