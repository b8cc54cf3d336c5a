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
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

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
  std::ifstream status("/proc/self/status");
  std::string uid = "?", cap_eff, nnp, seccomp;
  for (std::string linea; std::getline(status, linea);) {
    std::istringstream valor(linea.substr(linea.find(':') + 1));
    if (linea.rfind("Uid:", 0) == 0) valor >> uid;
    else if (linea.rfind("CapEff:", 0) == 0) valor >> cap_eff;
    else if (linea.rfind("NoNewPrivs:", 0) == 0) valor >> nnp;
    else if (linea.rfind("Seccomp:", 0) == 0) valor >> seccomp;
  }
  std::vector<std::string> partes{"cuenta " + uid};
  // El espacio de usuario inicial lo mapea todo: "0 0 4294967295".
  std::ifstream mapa("/proc/self/uid_map");
  std::string dentro, fuera, cuantos;
  if (mapa >> dentro >> fuera >> cuantos && cuantos != "4294967295") partes.push_back("espacio de nombres de usuario propio");
  struct statfs raiz {};
  if (::statfs("/", &raiz) == 0 && (raiz.f_flags & MS_RDONLY)) partes.push_back("vista de solo lectura en su espacio de montaje");
  if (nnp == "1") partes.push_back("no_new_privs");
  if (!cap_eff.empty() && cap_eff.find_first_not_of('0') == std::string::npos) partes.push_back("sin capacidades");
  if (seccomp == "2") partes.push_back("seccomp sin procesos nuevos, exec, ptrace, montajes ni módulos");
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
