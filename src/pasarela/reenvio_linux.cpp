// El reenvío IPv4 de una interfaz en Linux: el valor de
// /proc/sys/net/ipv4/conf/<interfaz>/forwarding. El núcleo resuelve esa ruta
// en el espacio de red del hilo que la abre.

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "pasarela/reenvio.hpp"

namespace tavro::pasarela {

namespace {

// Both operations get their path here, so an invalid name ends in entrada_invalida before anything
// is opened. For "eth0" the result is /proc/sys/net/ipv4/conf/eth0/forwarding.
Resultado<std::string> ruta_de(const std::string& interfaz) {
  if (!nombre_de_interfaz_valido(interfaz))
    return Error::mensaje("nombre de interfaz inválido: «" + interfaz + "»", Categoria::entrada_invalida);
  return "/proc/sys/net/ipv4/conf/" + interfaz + "/forwarding";
}

class ConmutadorLinux final : public ConmutadorReenvio {
 public:
  Resultado<bool> activado(const std::string& interfaz) override {
    TAVRO_PROBAR(const auto ruta, ruta_de(interfaz));
    const int fd = ::open(ruta.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) return Error::de_errno(errno).contexto(ruta);
    char c = 0;
    // One byte is enough to decide; a read interrupted by a signal before it got anything is
    // repeated.
    ssize_t n;
    do n = ::read(fd, &c, 1);
    while (n < 0 && errno == EINTR);
    // Saved before close, which may overwrite errno.
    const int e = errno;
    ::close(fd);
    if (n < 0) return Error::de_errno(e).contexto(ruta);
    if (n == 0) return Error::mensaje("vacío", Categoria::datos_invalidos).contexto(ruta);
    // Any first byte other than '0' counts as enabled.
    return c != '0';
  }

  Hecho poner(const std::string& interfaz, bool activado) override {
    TAVRO_PROBAR(const auto ruta, ruta_de(interfaz));
    const int fd = ::open(ruta.c_str(), O_WRONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) return Error::de_errno(errno).contexto(ruta);
    const char c = activado ? '1' : '0';
    ssize_t n;
    do n = ::write(fd, &c, 1);
    while (n < 0 && errno == EINTR);
    const int e = errno;
    ::close(fd);
    // A write that returns 0 sets no errno, so it is reported as EIO; the saved code is used only
    // when write returned -1.
    if (n != 1) return Error::de_errno(n < 0 ? e : EIO).contexto(ruta);
    return {};
  }
};

}  // namespace

ConmutadorReenvio& conmutador_del_sistema() {
  // Built on the first call and shared by every caller; it holds no state of its own.
  static ConmutadorLinux conmutador;
  return conmutador;
}

}  // namespace tavro::pasarela
