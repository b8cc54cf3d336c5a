// La cuenta del proceso de red en Linux, que hace las veces de LocalService y
// de su AppContainer: la cuenta de sistema que crea `instalador registrar` o,
// si no existe, un uid de reserva que nadie usa. Fuera de root, la del propio
// lanzador.

#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fmt/format.h>

#include <cerrno>
#include <vector>

#include "tavro_windows/procesos.hpp"
#include "windows/sandbox/cuenta_linux.hpp"
#include "windows/sandbox/mecanismos.hpp"

namespace tavro::sandbox {

namespace {

// Three outcomes: an error, an empty optional when the account does not exist, or its uid and gid.
// Absence can come as 0 with a null pointer, or as ENOENT or ESRCH, so those two codes are not
// failures. Any other code is, including ERANGE for an entry that does not fit in the 16384 bytes.
Resultado<std::optional<std::pair<std::uint32_t, std::uint32_t>>> buscar_cuenta(const char* nombre) {
  std::vector<char> bufer(16384);
  passwd entrada{};
  passwd* hallada = nullptr;
  const int r = ::getpwnam_r(nombre, &entrada, bufer.data(), bufer.size(), &hallada);
  if (r != 0 && r != ENOENT && r != ESRCH) return Error::de_errno(r);
  if (hallada == nullptr) return std::optional<std::pair<std::uint32_t, std::uint32_t>>();
  return std::optional(std::pair<std::uint32_t, std::uint32_t>(hallada->pw_uid, hallada->pw_gid));
}

Resultado<std::optional<std::string>> dueno_del_uid(std::uint32_t uid) {
  std::vector<char> bufer(16384);
  passwd entrada{};
  passwd* hallada = nullptr;
  const int r = ::getpwuid_r(uid, &entrada, bufer.data(), bufer.size(), &hallada);
  if (r != 0 && r != ENOENT && r != ESRCH) return Error::de_errno(r);
  if (hallada == nullptr) return std::optional<std::string>();
  // `pw_name` points into `bufer`, which dies on return, so the name is copied into its own
  // string.
  return std::optional<std::string>(hallada->pw_name);
}

// Same rules as `dueno_del_uid`, but over the group database, which is separate from the users'
// one.
Resultado<std::optional<std::string>> dueno_del_gid(std::uint32_t gid) {
  std::vector<char> bufer(16384);
  group entrada{};
  group* hallado = nullptr;
  const int r = ::getgrgid_r(gid, &entrada, bufer.data(), bufer.size(), &hallado);
  if (r != 0 && r != ENOENT && r != ESRCH) return Error::de_errno(r);
  if (hallado == nullptr) return std::optional<std::string>();
  return std::optional<std::string>(hallado->gr_name);
}

}  // namespace

// Without root the process cannot change account, so it returns its own ids and leaves `cambiar`
// untouched. As root it picks the dedicated account or the reserve uid, and both ways reach
// `cambiar = true`. The SID is computed from the uid finally chosen, so it has to come last.
Resultado<CuentaDelProcesoDeRed> cuenta_del_proceso_de_red() {
  CuentaDelProcesoDeRed c;
  if (::geteuid() != 0) {
    c.uid = ::geteuid();
    c.gid = ::getegid();
    c.sid = windows::sid_de_usuario_unix(c.uid);
    return c;
  }
  TAVRO_PROBAR(auto propia, buscar_cuenta(CUENTA_DEL_PROCESO_DE_RED));
  if (propia) {
    // An account with uid 0 would leave the network process as root, whatever its name, so the
    // launch stops instead of falling back to the reserve uid.
    if (propia->first == 0)
      return Error::mensaje(fmt::format("la cuenta {} es root", CUENTA_DEL_PROCESO_DE_RED), Categoria::datos_invalidos);
    c.uid = propia->first;
    c.gid = propia->second;
  } else {
    // Sin la cuenta propia, un uid que no sea de nadie: compartirlo con otra
    // cuenta le daría al proceso de red sus archivos.
    TAVRO_PROBAR(auto usuario, dueno_del_uid(UID_DE_RESERVA));
    if (usuario)
      return Error::mensaje(fmt::format("el uid de reserva {} ya es de la cuenta {}", UID_DE_RESERVA, *usuario),
                            Categoria::datos_invalidos);
    // A group can own this number even when no user does, so a free uid proves nothing about the
    // gid.
    TAVRO_PROBAR(auto grupo, dueno_del_gid(UID_DE_RESERVA));
    if (grupo)
      return Error::mensaje(fmt::format("el gid de reserva {} ya es del grupo {}", UID_DE_RESERVA, *grupo),
                            Categoria::datos_invalidos);
    c.uid = UID_DE_RESERVA;
    c.gid = UID_DE_RESERVA;
  }
  c.cambiar = true;
  c.sid = windows::sid_de_usuario_unix(c.uid);
  return c;
}

// Sin perfiles en Linux: la cuenta es el paquete que casan los filtros de salida.
Resultado<Contenedor> preparar_contenedor(const std::string&, const CuentaDelProcesoDeRed& cuenta) {
  return Contenedor{cuenta.sid, {}};
}

// Changes no permission: it only checks that the account could run the file, so that a bad mode is
// reported here and not at the exec.
Hecho dar_acceso_al_binario(const Contenedor&, const CuentaDelProcesoDeRed& cuenta, const std::string& ejecutable) {
  auto fallo = [](Error causa) { return Error::mensaje("no se pudo dar acceso al binario").sobre(std::move(causa)); };
  struct stat st {};
  if (::stat(ejecutable.c_str(), &st) != 0) return fallo(Error::de_errno(errno));
  if (!S_ISREG(st.st_mode)) return fallo(Error::mensaje(ejecutable + " no es un archivo", Categoria::entrada_invalida));
  // As in the kernel, the first class that matches decides alone. With mode 0705 and a file whose
  // group is `cuenta.gid` but whose owner is another, the group bits are 0 and the answer is no,
  // even though others may execute it.
  const bool puede = st.st_uid == cuenta.uid   ? (st.st_mode & S_IXUSR) != 0
                     : st.st_gid == cuenta.gid ? (st.st_mode & S_IXGRP) != 0
                                               : (st.st_mode & S_IXOTH) != 0;
  if (!puede)
    return fallo(Error::mensaje(fmt::format("{} no es ejecutable para la cuenta {}", ejecutable, cuenta.uid),
                                Categoria::permiso_denegado));
  return {};
}

// pipe2 leaves the read end in fds[0] and the write end in fds[1]. O_CLOEXEC keeps both from
// passing through an exec by accident.
Resultado<TuberiaDeRegistro> crear_tuberia_de_registro() {
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0)
    return Error::mensaje("no se pudo crear la tubería del registro").sobre(Error::de_errno(errno));
  return TuberiaDeRegistro{windows::Handle(fds[0]), windows::Handle(fds[1])};
}

// Nothing else from the launcher's environment is passed on, and the account makes no difference.
Resultado<Variables> variables_del_proceso_de_red(const CuentaDelProcesoDeRed&) {
  return windows::variables_heredadas({"TAVRO_LOG"});
}

Resultado<std::string> ruta_del_ejecutable() {
  std::vector<char> ruta(4096);
  const ssize_t n = ::readlink("/proc/self/exe", ruta.data(), ruta.size());
  if (n < 0) return Error::de_errno(errno);
  // readlink adds no NUL and truncates silently, so a result that fills the buffer may be cut. At
  // most 4095 bytes are accepted.
  if (static_cast<std::size_t>(n) >= ruta.size()) return Error::de_errno(ENAMETOOLONG);
  return std::string(ruta.data(), static_cast<std::size_t>(n));
}

}  // namespace tavro::sandbox
