/*
 * Runs a program found through PATH and returns its exit code with everything it printed. The
 * child writes both output streams to one pipe, which is drained to its end before the child is
 * reaped. A failed spawn is an Error, but a nonzero exit code is an ordinary result.
 */
#include "tavro_windows/orden.hpp"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

extern char** environ;

namespace tavro::windows::interno {

// argv must hold at least the program name, since its first element is used unconditionally.
Resultado<SalidaDeOrden> ejecutar_orden(const std::vector<std::string>& argv) {
  int tubo[2];
  // Close-on-exec keeps the original pipe ends out of the child; the dup2 copies on 1 and 2 stay
  // open.
  if (::pipe2(tubo, O_CLOEXEC) != 0) return Error::de_errno(errno);
  posix_spawn_file_actions_t acciones;
  posix_spawn_file_actions_init(&acciones);
  posix_spawn_file_actions_adddup2(&acciones, tubo[1], 1);
  posix_spawn_file_actions_adddup2(&acciones, tubo[1], 2);
  std::vector<char*> args;
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  pid_t pid = 0;
  const int r = ::posix_spawnp(&pid, args[0], &acciones, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&acciones);
  ::close(tubo[1]);
  if (r != 0) {
    ::close(tubo[0]);
    return Error::de_errno(r).contexto("no se pudo ejecutar " + argv[0]);
  }
  SalidaDeOrden s;
  char b[4096];
  ssize_t n;
  // Draining before waitpid matters: a child blocked on a full pipe would never exit.
  while ((n = ::read(tubo[0], b, sizeof b)) > 0 || (n < 0 && errno == EINTR))
    if (n > 0) s.salida.append(b, static_cast<std::size_t>(n));
  ::close(tubo[0]);
  int estado = 0;
  while (::waitpid(pid, &estado, 0) < 0 && errno == EINTR) {
  }
  s.codigo = WIFEXITED(estado) ? WEXITSTATUS(estado) : -1;
  return s;
}

}  // namespace tavro::windows::interno
