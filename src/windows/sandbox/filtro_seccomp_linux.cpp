/*
 * Builds two seccomp programs with libseccomp and exports them as instructions that can be
 * installed without the library. Both start by allowing everything and add the calls to deny. The
 * first leaves one exact execveat open for the launch; the second, added later on top of it,
 * closes that one too. The step names used in launch errors are also here.
 */
#include <fcntl.h>
#include <linux/sched.h>
#include <seccomp.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>

#include "windows/sandbox/hijo_linux.hpp"

namespace tavro::sandbox::linux_ {

namespace {

// Owns the libseccomp context and releases it once, which is why it cannot be copied. seccomp_init
// returns null on failure, so callers check `get()` before adding rules.
class Contexto {
 public:
  Contexto() : ctx_(seccomp_init(SCMP_ACT_ALLOW)) {}
  ~Contexto() {
    if (ctx_) seccomp_release(ctx_);
  }
  Contexto(const Contexto&) = delete;
  Contexto& operator=(const Contexto&) = delete;
  scmp_filter_ctx get() const { return ctx_; }

 private:
  scmp_filter_ctx ctx_;
};

// libseccomp returns errno values negated, so the sign is turned back here.
Error de_seccomp(int r) { return Error::de_errno(-r).contexto("seccomp"); }

// Niega la llamada por su nombre; las que esta libseccomp no conoce se saltan
// (tampoco las conoce un núcleo tan viejo como ella).
Hecho negar(scmp_filter_ctx ctx, const char* nombre, int error = EPERM) {
  const int nr = seccomp_syscall_resolve_name(nombre);
  if (nr == __NR_SCMP_ERROR) return {};
  if (const int r = seccomp_rule_add(ctx, SCMP_ACT_ERRNO(error), nr, 0); r != 0) return de_seccomp(r);
  return {};
}

// The library writes the program only to a descriptor, so it goes through a file in memory and is
// read back into a vector.
Resultado<std::vector<sock_filter>> exportar(scmp_filter_ctx ctx) {
  const int fd = ::memfd_create("tavro-seccomp", MFD_CLOEXEC);
  if (fd < 0) return Error::de_errno(errno);
  struct Cerrar {
    int fd;
    ~Cerrar() { ::close(fd); }
  } cerrar{fd};
  if (const int r = seccomp_export_bpf(ctx, fd); r != 0) return de_seccomp(r);
  const off_t largo = ::lseek(fd, 0, SEEK_END);
  // A length that is not a whole number of instructions would leave the last one cut.
  if (largo < 0 || largo % static_cast<off_t>(sizeof(sock_filter)) != 0) return Error::de_errno(EINVAL);
  std::vector<sock_filter> programa(static_cast<std::size_t>(largo) / sizeof(sock_filter));
  std::size_t leidos = 0;
  auto* destino = reinterpret_cast<char*>(programa.data());
  while (leidos < static_cast<std::size_t>(largo)) {
    // The explicit offset matters because the file position is at the end after the lseek. An
    // interrupted read is repeated, and an early end becomes EIO.
    const ssize_t n = ::pread(fd, destino + leidos, static_cast<std::size_t>(largo) - leidos, static_cast<off_t>(leidos));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return Error::de_errno(n < 0 ? errno : EIO);
    leidos += static_cast<std::size_t>(n);
  }
  return programa;
}

}  // namespace

// `vacio` is compared by address, not by content: the filter cannot follow pointers. The child
// must pass this same pointer to execveat, and it must still be valid there.
Resultado<std::vector<sock_filter>> programa_seccomp(int descriptor, const char* vacio) {
  Contexto c;
  if (!c.get()) return Error::mensaje("seccomp_init falló");
  auto ctx = c.get();
  // Procesos nuevos: los hilos (clone con CLONE_THREAD) sí.
  for (const char* n : {"fork", "vfork"}) TAVRO_COMPROBAR(negar(ctx, n));
  // Matches when the flags, masked with CLONE_THREAD, give 0. A fork-like clone with only SIGCHLD
  // gives 0 and is denied; one that creates a thread keeps the bit and passes.
  const scmp_arg_cmp sin_hilo{0, SCMP_CMP_MASKED_EQ, CLONE_THREAD, 0};
  if (const int r = seccomp_rule_add_array(ctx, SCMP_ACT_ERRNO(EPERM), SCMP_SYS(clone), 1, &sin_hilo); r != 0)
    return de_seccomp(r);
  // clone3 lleva sus banderas en memoria, donde el filtro no mira.
  TAVRO_COMPROBAR(negar(ctx, "clone3", ENOSYS));
  TAVRO_COMPROBAR(negar(ctx, "execve"));
  // Dos reglas: basta con que no case una de las dos para negarlo.
  const scmp_arg_cmp otro_descriptor{0, SCMP_CMP_NE, static_cast<scmp_datum_t>(descriptor), 0};
  // With descriptor 5 and address X, only execveat(5, X) escapes both rules; (6, X) falls to the
  // first and (5, Y) to the second. Both conditions in a single rule would have to hold together,
  // and those two would pass.
  const scmp_arg_cmp otra_ruta{1, SCMP_CMP_NE, reinterpret_cast<scmp_datum_t>(vacio), 0};
  for (const auto* regla : {&otro_descriptor, &otra_ruta})
    if (const int r = seccomp_rule_add_array(ctx, SCMP_ACT_ERRNO(EPERM), SCMP_SYS(execveat), 1, regla); r != 0)
      return de_seccomp(r);
  for (const char* n : {"ptrace", "process_vm_readv", "process_vm_writev", "mount", "umount2", "pivot_root",
                        "move_mount", "open_tree", "fsopen", "fsmount", "fspick", "fsconfig", "mount_setattr",
                        "init_module", "finit_module", "delete_module", "kexec_load", "kexec_file_load", "unshare",
                        "setns", "chroot"})
    TAVRO_COMPROBAR(negar(ctx, n));
  return exportar(ctx);
}

// When several filters are installed the strictest result wins, so allowing the rest here reopens
// nothing the first filter denied.
Resultado<std::vector<sock_filter>> programa_sin_exec() {
  Contexto c;
  if (!c.get()) return Error::mensaje("seccomp_init falló");
  for (const char* n : {"execve", "execveat"}) TAVRO_COMPROBAR(negar(c.get(), n));
  return exportar(c.get());
}

// Returns literals, so the pointer needs no owner. A number outside the enum gets the final text.
const char* nombre_del_paso(Paso paso) {
  switch (paso) {
    case Paso::padre: return "el lanzador ya no está";
    case Paso::senales: return "señales";
    case Paso::descriptores: return "descriptores";
    case Paso::cuenta: return "cuenta del proceso de red";
    case Paso::espacios: return "espacios de nombres de usuario y de montaje";
    case Paso::mapas: return "mapa de la cuenta";
    case Paso::vista: return "vista de solo lectura";
    case Paso::raiz: return "raíz de la vista";
    case Paso::capacidades: return "capacidades";
    case Paso::sin_privilegios: return "no_new_privs";
    case Paso::limites: return "límites";
    case Paso::seccomp: return "seccomp";
    case Paso::exec: return "exec";
  }
  return "paso desconocido";
}

}  // namespace tavro::sandbox::linux_
