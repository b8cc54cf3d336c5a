/*
 * Checks two Linux-specific behaviours: which environment variables are passed on, and the
 * isolation verdict on a process that really is confined. For the second, a forked child changes
 * account, capabilities and seccomp state, runs the check on itself and sends the text back
 * through a pipe. Those cases need root and are skipped otherwise.
 */
#include <gtest/gtest.h>
#include <linux/capability.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>

#include "tavro_windows/aislamiento.hpp"
#include "tavro_windows/procesos.hpp"

namespace tavro::windows {
namespace {

TEST(VariablesHeredadas, SoloLasPuestasYValidas) {
  ::setenv("SystemRoot", "C:\\Windows", 1);
  ::setenv("SystemDrive", "C:", 1);
  ::unsetenv("windir");
  ::setenv("TAVRO_PRUEBA_ROTA", "\xC3", 1);
  // The unset variable and the one holding a lone UTF-8 lead byte are left out. The rest keep the
  // order of the request, because the comparison is between vectors.
  const auto v = variables_heredadas({"SystemRoot", "SystemDrive", "windir", "TAVRO_PRUEBA_ROTA"});
  const std::vector<std::pair<std::string, std::string>> esperado = {{"SystemRoot", "C:\\Windows"},
                                                                     {"SystemDrive", "C:"}};
  EXPECT_EQ(v, esperado);
  ::unsetenv("SystemRoot");
  ::unsetenv("SystemDrive");
  ::unsetenv("TAVRO_PRUEBA_ROTA");
}

// Pone al hijo en el estado pedido y devuelve el texto de
// `comprobar_aislamiento` por una tubería ("" si está aislado).
std::string aislar_y_comprobar(bool cambiar_de_cuenta, bool conservar_net_admin) {
  int p[2];
  if (::pipe(p) != 0) return "sin tubería";
  // no_new_privs and a seccomp filter cannot be undone, so they are applied in a child that is
  // then discarded.
  const pid_t hijo = ::fork();
  if (hijo == 0) {
    ::close(p[0]);
    // Sends the text and ends the child at once, so it does not go on running the test suite. A
    // failed setup step sends its own name, which then shows up in the failed comparison.
    auto salir = [&](const std::string& texto) {
      (void)!::write(p[1], texto.data(), texto.size());
      ::_exit(0);
    };
    if (cambiar_de_cuenta) {
      // Must come before setuid: leaving uid 0 would otherwise clear the permitted capabilities
      // too.
      if (conservar_net_admin && ::prctl(PR_SET_KEEPCAPS, 1) != 0) salir("keepcaps");
      // The group goes first, since after setuid the process no longer has the right to change it.
      if (::setgid(1234) != 0 || ::setuid(1234) != 0) salir("setuid");
      if (conservar_net_admin) {
        __user_cap_header_struct cabecera{_LINUX_CAPABILITY_VERSION_3, 0};
        __user_cap_data_struct datos[2] = {};
        // setuid has emptied the effective set even with keepcaps, so the capability is raised
        // again here. The first element covers capabilities 0 to 31.
        datos[0].effective = datos[0].permitted = 1u << CAP_NET_ADMIN;
        if (::syscall(SYS_capset, &cabecera, datos) != 0) salir("capset");
      }
    }
    // Needed before the filter: the child that changed account lacks CAP_SYS_ADMIN, and the kernel
    // would refuse to install it.
    if (::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0) salir("no_new_privs");
    // A single instruction that allows every call: the process counts as filtered, yet the check
    // can still run.
    sock_filter permitir[] = {BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW)};
    sock_fprog programa{1, permitir};
    if (::prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &programa) != 0) salir("seccomp");
    auto r = comprobar_aislamiento();
    salir(r.ok() ? "" : r.error().texto());
  }
  ::close(p[1]);
  std::string texto;
  char bufer[256];
  // The loop ends at end of file, which arrives only because the parent closed its own write end
  // and the child's closes on exit.
  for (ssize_t n; (n = ::read(p[0], bufer, sizeof bufer)) > 0;) texto.append(bufer, static_cast<std::size_t>(n));
  ::close(p[0]);
  ::waitpid(hijo, nullptr, 0);
  return texto;
}

TEST(ComprobarAislamientoLinux, ProcesoAislado) {
  if (::geteuid() != 0) GTEST_SKIP() << "hace falta root";
  EXPECT_EQ(aislar_y_comprobar(true, false), "");
}

TEST(ComprobarAislamientoLinux, NombraLoQueFalta) {
  if (::geteuid() != 0) GTEST_SKIP() << "hace falta root";
  // Con filtro y no_new_privs, pero aún root.
  EXPECT_EQ(aislar_y_comprobar(false, false), "el proceso de red no corre en un AppContainer: con la cuenta root");
  // Con otra cuenta que conserva una capacidad efectiva.
  EXPECT_EQ(aislar_y_comprobar(true, true), "el proceso de red tiene privilegios: CAP_NET_ADMIN");
}

}  // namespace
}  // namespace tavro::windows
