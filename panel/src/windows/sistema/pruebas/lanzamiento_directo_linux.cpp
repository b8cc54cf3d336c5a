// Solo de las pruebas: el programa se arranca tal cual, sin pkexec, para
// probar sin polkit todo lo que viene después de la elevación (las tuberías,
// la comprobación del proceso, la frase, las tramas y la espera).

#include <fcntl.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

#include "windows/sistema/sistema.hpp"

extern char** environ;

namespace panel::sistema {

Lanzamiento ejecutar_como_administrador(const std::string& programa, const std::vector<std::string>& parametros) {
  std::vector<std::string> argumentos{programa};
  argumentos.insert(argumentos.end(), parametros.begin(), parametros.end());
  std::vector<char*> argv;
  for (auto& a : argumentos) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t acciones;
  ::posix_spawn_file_actions_init(&acciones);
  ::posix_spawn_file_actions_addopen(&acciones, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  pid_t pid = -1;
  const int e = ::posix_spawn(&pid, programa.c_str(), &acciones, nullptr, argv.data(), environ);
  ::posix_spawn_file_actions_destroy(&acciones);
  if (e != 0) return {Lanzamiento::Fallido{::tavro::Error::de_errno(e)}};
  ::tavro::windows::Handle proceso(static_cast<std::intptr_t>(::syscall(SYS_pidfd_open, pid, 0)));
  if (!proceso.valido()) {
    ::waitpid(pid, nullptr, 0);
    return {Lanzamiento::Fallido{::tavro::Error::de_errno(errno)}};
  }
  return {Lanzamiento::Lanzado{std::move(proceso), static_cast<std::uint32_t>(pid)}};
}

}  // namespace panel::sistema
