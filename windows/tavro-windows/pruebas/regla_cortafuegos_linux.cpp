// La regla del cortafuegos sobre nftables, en un espacio de red propio.

#include <fcntl.h>
#include <sched.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <thread>

#include "tavro_windows/regla_cortafuegos.hpp"

namespace tavro::windows {
namespace {

TEST(ReglaNft, ConservarRehacerYQuitar) {
  if (::geteuid() != 0) GTEST_SKIP() << "hace falta root";
  // The process id in the name keeps simultaneous runs from sharing a namespace.
  const std::string ns = "tavro-pr-" + std::to_string(::getpid());
  if (std::system(("ip netns add " + ns + " >/dev/null 2>&1").c_str()) != 0) GTEST_SKIP() << "sin ip netns";
  // setns changes only the calling thread, so a throwaway thread enters the namespace and the
  // test's own thread stays outside. A failed ASSERT returns just from the lambda, so the
  // namespace is still deleted after the join.
  std::thread([&] {
    const int fd = ::open(("/run/netns/" + ns).c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_EQ(::setns(fd, CLONE_NEWNET), 0);
    ::close(fd);
    auto& almacen = almacen_de_reglas_del_sistema();
    const std::string nombre = "Tavro: entrada UDP de tavro.red.S-1-22-1-1000";
    ASSERT_TRUE(asegurar_regla_cortafuegos(almacen, nombre, "S-1-22-1-1000", "d").ok());
    // Obtained once and queried again after later changes, so each search must see the current
    // rules and not a copy from this moment.
    auto reglas = almacen.reglas();
    auto leida = (*reglas)->buscar(nombre);
    ASSERT_TRUE(leida.ok() && leida->has_value());
    EXPECT_EQ((*leida)->paquete, "S-1-22-1-1000");
    EXPECT_EQ((*leida)->protocolo, 17);
    EXPECT_TRUE((*leida)->activa);
    // Igual: se conserva (una sola regla); de otro paquete: se rehace.
    ASSERT_TRUE(asegurar_regla_cortafuegos(almacen, nombre, "S-1-22-1-1000", "d").ok());
    // The name is the same and the package differs, so the search below must find the new package.
    ASSERT_TRUE(asegurar_regla_cortafuegos(almacen, nombre, "S-1-22-1-1001", "d").ok());
    EXPECT_EQ((*(*reglas)->buscar(nombre))->paquete, "S-1-22-1-1001");
    ASSERT_TRUE(quitar_regla_cortafuegos(almacen, nombre).ok());
    EXPECT_FALSE((*(*reglas)->buscar(nombre)).has_value());
    // A name with a quote is refused with an error instead of being written into the rule.
    EXPECT_FALSE(asegurar_regla_cortafuegos(almacen, "con \" comillas", "S-1-22-1-1000", "d").ok());
  }).join();
  std::system(("ip netns del " + ns).c_str());
}

}  // namespace
}  // namespace tavro::windows
