// Lo que el proceso de red cierra por su cuenta al empezar, en Linux, y la
// línea que dice cómo quedó aislado.

#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/statfs.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <fmt/format.h>

#include <atomic>
#include <cerrno>
#include <string>
#include <vector>

#include "tavro_windows/aislamiento.hpp"
#include "windows/sandbox/hijo_linux.hpp"
#include "windows/sandbox/mecanismos.hpp"

namespace tavro::sandbox {

namespace {
std::atomic<bool> aislado{false};
}  // namespace

Hecho cerrar_aislamiento() {
  // Otro proceso de la misma cuenta (otro proceso de red) no puede leerle la memoria.
  ::prctl(PR_SET_DUMPABLE, 0);
  // El filtro del lanzador deja un único execveat; desde aquí, ninguno. Sin
  // no_new_privs no se puede poner, y la comprobación del aislamiento lo dirá.
  if (::prctl(PR_GET_NO_NEW_PRIVS, 0, 0, 0, 0) != 1) return {};
  TAVRO_PROBAR(auto programa, linux_::programa_sin_exec());
  sock_fprog fprog{static_cast<unsigned short>(programa.size()), programa.data()};
  if (::syscall(SYS_seccomp, SECCOMP_SET_MODE_FILTER, SECCOMP_FILTER_FLAG_TSYNC, &fprog) != 0)
    return Error::de_errno(errno).contexto("no se pudo cerrar el aislamiento");
  aislado.store(true);
  return {};
}

std::string descripcion_del_aislamiento() {
  // La misma lectura que la comprobación del arranque: lo que aquí se
  // describe es lo que allí se juzgó.
  const auto e = windows::leer_aislamiento();
  std::vector<std::string> partes{"cuenta " + (e.cuenta ? std::to_string(*e.cuenta) : std::string("?"))};
  if (e.espacio_de_usuario_propio.value_or(false)) partes.push_back("espacio de nombres de usuario propio");
  struct statfs raiz {};
  if (::statfs("/", &raiz) == 0 && (raiz.f_flags & MS_RDONLY)) partes.push_back("vista de solo lectura en su espacio de montaje");
  if (e.sin_nuevos_privilegios.value_or(false)) partes.push_back("no_new_privs");
  if (e.capacidades == 0u) partes.push_back("sin capacidades");
  if (e.seccomp == 2) partes.push_back("seccomp sin procesos nuevos, exec, ptrace, montajes ni módulos");
  std::string texto = "proceso de red aislado (";
  for (std::size_t i = 0; i < partes.size(); ++i) texto += (i ? ", " : "") + partes[i];
  return texto + ")";
}

}  // namespace tavro::sandbox

#if defined(__SANITIZE_ADDRESS__)
// La búsqueda de fugas de LeakSanitizer al salir crea un proceso y usa ptrace,
// que el filtro niega: en el proceso de red aislado no se hace.
extern "C" int __lsan_is_turned_off() { return tavro::sandbox::aislado.load() ? 1 : 0; }
#endif
