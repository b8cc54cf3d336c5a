#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>

#include <fmt/format.h>

#include "redes/cerrojo.hpp"
#include "tavro/ruta.hpp"

namespace tavro::redes {

Resultado<CerrojoDeRed> CerrojoDeRed::tomar(const std::filesystem::path& carpeta_de_red) {
  const auto ruta = carpeta_de_red / ARCHIVO_CERROJO;
  const auto contexto = [&] { return fmt::format("no se pudo tomar el cerrojo de {}", texto_de_ruta(ruta)); };
  // Sin seguir enlaces: el archivo solo se abre para bloquearlo, pero crear
  // uno a través de un enlace escribiría fuera de la carpeta protegida.
  const int fd = ::open(ruta.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) return Error::de_errno(errno).contexto(contexto());
  CerrojoDeRed cerrojo(fd);
  while (::flock(fd, LOCK_EX) != 0) {
    if (errno != EINTR) return Error::de_errno(errno).contexto(contexto());
  }
  return cerrojo;
}

void CerrojoDeRed::soltar() noexcept {
  // Cerrar el descriptor suelta el bloqueo.
  if (h_ >= 0) ::close(static_cast<int>(h_));
  h_ = -1;
}

}  // namespace tavro::redes
