#include <fcntl.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "windows/sistema/sistema.hpp"

extern char** environ;

namespace panel::sistema {

namespace {

// El pkexec de Debian, por su ruta: no se busca en PATH.
constexpr const char* PKEXEC = "/usr/bin/pkexec";

// Lo que el panel pasa a pkexec de su entorno: todo menos la frase, que
// nunca debe salir del panel más que por la tubería de entrada.
std::vector<char*> entorno_para_pkexec() {
  std::vector<char*> entorno;
  for (char** v = environ; v && *v; ++v)
    if (std::strncmp(*v, "TAVRO_FRASE=", 12) != 0) entorno.push_back(*v);
  entorno.push_back(nullptr);
  return entorno;
}

}  // namespace

// pkexec ejecuta el programa en su mismo proceso tras la autorización de
// polkit (la acción de ejecución estándar), así que el pid lanzado es el que
// se conectará a las tuberías. Su entrada es el dispositivo nulo: nunca pide
// la contraseña por un terminal.
Lanzamiento ejecutar_como_administrador(const std::string& programa, const std::vector<std::string>& parametros) {
  std::vector<std::string> argumentos{PKEXEC, programa};
  argumentos.insert(argumentos.end(), parametros.begin(), parametros.end());
  std::vector<char*> argv;
  for (auto& a : argumentos) argv.push_back(a.data());
  argv.push_back(nullptr);
  auto entorno = entorno_para_pkexec();

  posix_spawn_file_actions_t acciones;
  if (int e = ::posix_spawn_file_actions_init(&acciones); e != 0)
    return {Lanzamiento::Fallido{::tavro::Error::de_errno(e)}};
  ::posix_spawn_file_actions_addopen(&acciones, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  pid_t pid = -1;
  const int e = ::posix_spawn(&pid, PKEXEC, &acciones, nullptr, argv.data(), entorno.data());
  ::posix_spawn_file_actions_destroy(&acciones);
  if (e != 0) return {Lanzamiento::Fallido{::tavro::Error::de_errno(e).contexto(PKEXEC)}};
  // Un pidfd: el proceso no se confunde con otro aunque su pid se reutilice.
  ::tavro::windows::Handle proceso(static_cast<std::intptr_t>(::syscall(SYS_pidfd_open, pid, 0)));
  if (!proceso.valido()) {
    const int error = errno;
    // Sin pidfd no hay a quién esperar: el hijo se recoge aquí mismo para no dejar un zombi.
    ::waitpid(pid, nullptr, 0);
    return {Lanzamiento::Fallido{::tavro::Error::de_errno(error)}};
  }
  return {Lanzamiento::Lanzado{std::move(proceso), static_cast<std::uint32_t>(pid)}};
}

}  // namespace panel::sistema
