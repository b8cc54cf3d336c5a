// La confianza en el archivo de configuración de un proceso con privilegios,
// y la marca de la red activa que una cuenta común no puede leer. Las
// pruebas corren como root; lo de una cuenta común corre en un hijo que
// deja los privilegios (uid y gid 65534) y dice con su estado de salida si
// todo fue como se esperaba.

#include <gtest/gtest.h>
#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>

#include "configuracion/configuracion.hpp"
#include "tavro_pruebas/carpeta_temporal.hpp"

namespace tavro {
namespace {

using pruebas::CarpetaTemporal;
using pruebas::escribir_archivo;

constexpr uid_t NADIE = 65534;

Resultado<Configuracion> cargar(const std::filesystem::path& archivo, Exigencia exigencia) {
  const std::vector<std::string> palabras{"estado", "--config", archivo.string()};
  return Configuracion::cargar(*proto::Argumentos::analizar(palabras), exigencia);
}

// Corre `cuerpo` en un hijo sin privilegios; su verdadero es el éxito.
bool como_cuenta_comun(const std::function<bool()>& cuerpo) {
  const pid_t hijo = ::fork();
  if (hijo == 0) {
    if (::setgroups(0, nullptr) != 0 || ::setgid(NADIE) != 0 || ::setuid(NADIE) != 0) ::_exit(3);
    ::_exit(cuerpo() ? 0 : 1);
  }
  int estado = 0;
  ::waitpid(hijo, &estado, 0);
  return WIFEXITED(estado) && WEXITSTATUS(estado) == 0;
}

class ConfianzaEnElArchivo : public ::testing::Test {
 protected:
  void SetUp() override {
    if (::geteuid() != 0) GTEST_SKIP() << "hace falta root para cambiar dueños y dejar privilegios";
    archivo_ = carpeta_ / "tavro.conf";
    escribir_archivo(archivo_, "directorio = " + (carpeta_ / "datos").string() + "\n");
  }
  CarpetaTemporal carpeta_;
  std::filesystem::path archivo_;
};

TEST_F(ConfianzaEnElArchivo, UnProcesoConPrivilegiosRechazaLoQueOtrosPudieronEscribir) {
  struct Caso {
    const char* nombre;
    uid_t dueno;
    gid_t grupo;
    mode_t modo;
    std::string motivo;
  };
  const Caso casos[] = {
      {"de otra cuenta", NADIE, 0, 0644, "el archivo es de S-1-22-1-65534, no de SYSTEM, Administradores ni root"},
      {"escribible por todos", 0, 0, 0666, "otra cuenta puede escribir en el archivo (S-1-1-0)"},
      {"escribible por el grupo", 0, NADIE, 0664, "otra cuenta puede escribir en el archivo (S-1-22-2-65534)"},
  };
  for (const auto& c : casos) {
    ASSERT_EQ(::chown(archivo_.c_str(), c.dueno, c.grupo), 0);
    ASSERT_EQ(::chmod(archivo_.c_str(), c.modo), 0);
    const auto r = cargar(archivo_, Exigencia::de_administracion);
    ASSERT_FALSE(r.ok()) << c.nombre;
    EXPECT_EQ(r.error().texto(), "no se pudo leer " + archivo_.string() + ": " + c.motivo) << c.nombre;
    // Sin privilegios, el mismo archivo se lee.
    EXPECT_TRUE(cargar(archivo_, Exigencia::ninguna).ok()) << c.nombre;
  }
  // De root y sin escritura ajena, se lee también con privilegios.
  ASSERT_EQ(::chown(archivo_.c_str(), 0, 0), 0);
  ASSERT_EQ(::chmod(archivo_.c_str(), 0644), 0);
  const auto r = cargar(archivo_, Exigencia::de_administracion);
  ASSERT_TRUE(r.ok()) << r.error().texto();
  EXPECT_EQ(r->directorio, carpeta_ / "datos");
}

TEST_F(ConfianzaEnElArchivo, LaExigenciaDelProcesoEsLaDeRootYUnaCuentaComunLeeSuArchivo) {
  EXPECT_EQ(exigencia_del_proceso(), Exigencia::de_administracion);
  ASSERT_EQ(::chown(archivo_.c_str(), NADIE, NADIE), 0);
  ASSERT_EQ(::chmod(archivo_.c_str(), 0666), 0);
  EXPECT_FALSE(cargar(archivo_, exigencia_del_proceso()).ok());
  const auto ruta = archivo_;
  EXPECT_TRUE(como_cuenta_comun([&] {
    if (exigencia_del_proceso() != Exigencia::ninguna) return false;
    const auto r = cargar(ruta, exigencia_del_proceso());
    return r.ok();
  }));
}

TEST_F(ConfianzaEnElArchivo, LaMarcaIlegibleDejaSinRedYRedActivaLoDice) {
  const auto datos = carpeta_ / "datos";
  std::filesystem::create_directories(datos);
  ASSERT_EQ(::chmod(datos.c_str(), 0755), 0);
  escribir_archivo(datos / "activa", "casa\n");
  ASSERT_EQ(::chmod((datos / "activa").c_str(), 0600), 0);
  ASSERT_EQ(::chmod(archivo_.c_str(), 0644), 0);
  // root la lee.
  const auto r = cargar(archivo_, Exigencia::ninguna);
  ASSERT_TRUE(r.ok()) << r.error().texto();
  EXPECT_EQ(r->red, "casa");
  const auto ruta = archivo_;
  const std::string esperado = "no se pudo leer " + datos.string() + ": ";
  EXPECT_TRUE(como_cuenta_comun([&] {
    const auto c = cargar(ruta, Exigencia::ninguna);
    if (!c.ok() || !c->activa_ilegible || c->red.has_value()) return false;
    const auto estado = red_activa(*c);
    return !estado.ok() && estado.error().texto().rfind(esperado, 0) == 0 &&
           estado.error().tiene_categoria(Categoria::permiso_denegado);
  }));
}

}  // namespace
}  // namespace tavro
