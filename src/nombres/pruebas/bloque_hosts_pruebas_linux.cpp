// La reescritura del bloque sobre un archivo de verdad (uno temporal, nunca
// /etc/hosts): qué se escribe, cuándo no se toca, y los archivos que no valen.

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>

#include "nombres/bloque_hosts.hpp"
#include "tavro_pruebas/carpeta_temporal.hpp"

namespace tavro::nombres {
namespace {

using tavro::pruebas::CarpetaTemporal;
using tavro::pruebas::escribir_archivo;
using tavro::pruebas::leer_todo;

const std::string BLOQUE = std::string(MARCA_INICIO) + "fd00::2\tpc.casa.internal\n" + std::string(MARCA_FIN);

struct stat estado_de(const std::filesystem::path& p) {
  struct stat st {};
  EXPECT_EQ(::stat(p.c_str(), &st), 0);
  return st;
}

TEST(ArchivoHosts, SeReescribeEnElSitioYNadaSiNoCambia) {
  CarpetaTemporal carpeta;
  const auto hosts = carpeta / "hosts";
  const std::string propio = "127.0.0.1\tlocalhost\r\n::1\tlocalhost\r\n";
  escribir_archivo(hosts, propio);
  const auto antes = estado_de(hosts);

  ASSERT_TRUE(reescribir_bloque_hosts(hosts, BLOQUE).ok());
  EXPECT_EQ(leer_todo(hosts), propio + BLOQUE);
  // El mismo archivo, no uno nuevo que lo reemplace: en un espacio de red
  // el hosts es un montaje sobre /etc/hosts y no se puede reemplazar.
  EXPECT_EQ(estado_de(hosts).st_ino, antes.st_ino);

  // Sin cambios, ni se escribe: la fecha de modificación queda en la que se puso.
  const auto fecha = std::filesystem::file_time_type::clock::now() - std::chrono::hours(48);
  std::filesystem::last_write_time(hosts, fecha);
  ASSERT_TRUE(reescribir_bloque_hosts(hosts, BLOQUE).ok());
  EXPECT_EQ(std::filesystem::last_write_time(hosts), fecha);
  // Con cambios, sí; y un bloque vacío deja el archivo como era.
  ASSERT_TRUE(reescribir_bloque_hosts(hosts, "").ok());
  EXPECT_NE(std::filesystem::last_write_time(hosts), fecha);
  EXPECT_EQ(leer_todo(hosts), propio);
  std::filesystem::last_write_time(hosts, fecha);
  ASSERT_TRUE(reescribir_bloque_hosts(hosts, "").ok());
  EXPECT_EQ(std::filesystem::last_write_time(hosts), fecha);
}

TEST(ArchivoHosts, LosArchivosQueNoValenNoSeTocan) {
  CarpetaTemporal carpeta;
  const auto texto = [&](const char* n) { return (carpeta / n).string(); };
  escribir_archivo(carpeta / "real", "127.0.0.1 localhost\n");
  std::filesystem::create_symlink(carpeta / "real", carpeta / "enlace");
  std::filesystem::create_directory(carpeta / "carpeta");
  escribir_archivo(carpeta / "binario", "127.0.0.1 \xff\xfe\n");
  struct Caso {
    const char* que;
    const char* archivo;
    std::string error;
  };
  const Caso casos[] = {
      {"no existe", "falta", "no se pudo abrir " + texto("falta") + ": No such file or directory (os error 2)"},
      {"un enlace", "enlace", "no se pudo abrir " + texto("enlace") + ": " + texto("enlace") + " es un enlace"},
      {"una carpeta", "carpeta", "no se pudo abrir " + texto("carpeta") + ": " + texto("carpeta") + " no es un archivo normal"},
      {"no es UTF-8", "binario", "stream did not contain valid UTF-8"},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.que);
    const auto r = reescribir_bloque_hosts(carpeta / c.archivo, BLOQUE);
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error().texto(), c.error);
  }
  EXPECT_EQ(leer_todo(carpeta / "real"), "127.0.0.1 localhost\n");
  EXPECT_EQ(leer_todo(carpeta / "binario"), "127.0.0.1 \xff\xfe\n");
  EXPECT_FALSE(std::filesystem::exists(carpeta / "falta"));
}

}  // namespace
}  // namespace tavro::nombres
