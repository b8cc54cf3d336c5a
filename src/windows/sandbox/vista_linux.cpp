// La vista mínima del proceso de red: lo que necesita el cargador dinámico
// (/usr, los enlaces de /lib y /bin, la caché de ld.so), lo que necesita la
// resolución de nombres (resolv.conf, hosts, nsswitch.conf, gai.conf y los
// certificados), cuatro dispositivos y /proc (la comprobación del aislamiento
// lo lee). El binario no está: se ejecuta por un descriptor.

#include <sys/stat.h>
#include <unistd.h>

#include <vector>

#include "windows/sandbox/hijo_linux.hpp"

namespace tavro::sandbox::linux_ {

namespace {

enum class Clase { nada, carpeta, archivo, enlace };

Clase clase_de(const std::string& ruta, std::string& destino_del_enlace) {
  struct stat st {};
  if (::lstat(ruta.c_str(), &st) != 0) return Clase::nada;
  if (S_ISLNK(st.st_mode)) {
    std::vector<char> b(4096);
    const ssize_t n = ::readlink(ruta.c_str(), b.data(), b.size());
    if (n <= 0 || static_cast<std::size_t>(n) >= b.size()) return Clase::nada;
    destino_del_enlace.assign(b.data(), static_cast<std::size_t>(n));
    return Clase::enlace;
  }
  if (S_ISDIR(st.st_mode)) return Clase::carpeta;
  return Clase::archivo;
}

}  // namespace

std::vector<PasoDeVista> plan_de_vista(const std::string& raiz) {
  using T = PasoDeVista::Tipo;
  std::vector<PasoDeVista> plan;
  auto anadir = [&](const std::string& ruta, bool seguir_enlace) {
    std::string enlace;
    Clase c = clase_de(ruta, enlace);
    // resolv.conf suele ser un enlace a /run: se monta lo que hay detrás.
    if (c == Clase::enlace && seguir_enlace) {
      struct stat st {};
      if (::stat(ruta.c_str(), &st) != 0) return;
      c = S_ISDIR(st.st_mode) ? Clase::carpeta : Clase::archivo;
    }
    switch (c) {
      case Clase::nada:
        return;
      case Clase::enlace:
        plan.push_back({T::enlace, raiz + ruta, enlace});
        return;
      case Clase::carpeta:
        plan.push_back({T::carpeta, raiz + ruta, {}});
        break;
      case Clase::archivo:
        plan.push_back({T::archivo, raiz + ruta, {}});
        break;
    }
    plan.push_back({T::montar, raiz + ruta, ruta});
  };
  for (const char* r : {"/usr", "/bin", "/sbin", "/lib", "/lib32", "/lib64", "/libx32"}) anadir(r, false);
  plan.push_back({T::carpeta, raiz + "/etc", {}});
  for (const char* r : {"/etc/ld.so.cache", "/etc/resolv.conf", "/etc/hosts", "/etc/nsswitch.conf", "/etc/gai.conf",
                        "/etc/host.conf", "/etc/ssl"})
    anadir(r, true);
  plan.push_back({T::carpeta, raiz + "/dev", {}});
  for (const char* r : {"/dev/null", "/dev/zero", "/dev/random", "/dev/urandom"}) anadir(r, true);
  plan.push_back({T::carpeta, raiz + "/proc", {}});
  plan.push_back({T::montar, raiz + "/proc", "/proc"});
  return plan;
}

}  // namespace tavro::sandbox::linux_
