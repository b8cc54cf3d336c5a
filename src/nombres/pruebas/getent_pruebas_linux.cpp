// Los nombres escritos se resuelven de verdad: `getent hosts` en un espacio
// de red y de montajes propio, con el archivo hosts temporal montado sobre
// /etc/hosts solo ahí dentro (el /etc/hosts de la máquina no se toca).

#include <sched.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "identidad/derivaciones.hpp"
#include "nombres/nombres.hpp"
#include "nombres/pruebas/red_de_nombres.hpp"

namespace tavro::nombres {
namespace {

using namespace prueba;

// La salida de `getent hosts <nombre>` en espacios nuevos con `hosts` como /etc/hosts.
std::optional<std::string> getent(const std::filesystem::path& hosts, const std::string& nombre) {
  int tubo[2];
  if (::pipe(tubo) != 0) return std::nullopt;
  const pid_t hijo = ::fork();
  if (hijo < 0) return std::nullopt;
  if (hijo == 0) {
    ::dup2(tubo[1], 1);
    ::close(tubo[0]);
    if (::unshare(CLONE_NEWNS | CLONE_NEWNET) != 0 || ::mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        ::mount(hosts.c_str(), "/etc/hosts", nullptr, MS_BIND, nullptr) != 0)
      ::_exit(120);
    ::execlp("getent", "getent", "hosts", nombre.c_str(), static_cast<char*>(nullptr));
    ::_exit(121);
  }
  ::close(tubo[1]);
  std::string salida;
  char b[512];
  ssize_t n;
  while ((n = ::read(tubo[0], b, sizeof b)) > 0) salida.append(b, static_cast<std::size_t>(n));
  ::close(tubo[0]);
  int estado = 0;
  ::waitpid(hijo, &estado, 0);
  if (!WIFEXITED(estado) || WEXITSTATUS(estado) == 120 || WEXITSTATUS(estado) == 121) return std::nullopt;
  return salida;
}

class Getent : public ::testing::Test, public RedDeNombres {};

TEST_F(Getent, LosMiembrosYLosRecursosSeResuelvenPorNombre) {
  if (::geteuid() != 0) GTEST_SKIP() << "hacen falta root y espacios de montajes";
  std::optional<Nombres> n;
  n.emplace(hosts, true, false, DireccionIp::v6(identidad::servidor_de_nombres(red.id)), nullptr);
  n->actualizar(estado, T);
  const auto pc_ = getent(hosts, "pc.casa.internal");
  ASSERT_TRUE(pc_.has_value()) << "no se pudo preparar el espacio";
  EXPECT_EQ(pc_->substr(0, pc_->find(' ')), v6(pc));
  EXPECT_NE(pc_->find("pc.casa.internal"), std::string::npos);
  const auto recurso = getent(hosts, "impresora7.casa.internal");
  ASSERT_TRUE(recurso.has_value());
  EXPECT_TRUE(recurso->starts_with("10.8.0.70 ")) << *recurso;
  // Las líneas de otros siguen resolviendo.
  const auto propia = getent(hosts, "impresora-de-casa");
  ASSERT_TRUE(propia.has_value());
  EXPECT_TRUE(propia->starts_with("192.168.1.5 ")) << *propia;
  // Al parar, los nombres de la red dejan de resolverse.
  n.reset();
  EXPECT_EQ(getent(hosts, "pc.casa.internal"), std::optional<std::string>(""));
}

}  // namespace
}  // namespace tavro::nombres
