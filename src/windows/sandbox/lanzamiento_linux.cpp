// El proceso de red en Linux: clone3 con un pidfd y, en el hijo, antes del
// exec: la cuenta sin privilegios, espacios de nombres de usuario y de montaje
// nuevos con una vista mínima de solo lectura, ninguna capacidad,
// no_new_privs, el filtro seccomp y PR_SET_PDEATHSIG, para que muera con su
// lanzador. El padre lo recoge por el pidfd, sin carreras con los pid.
//
// Cualquier fallo del hijo antes del exec lo cuenta por una tubería (que el
// exec cierra) y el hijo termina; el padre lo mata y lo recoge igualmente.

#include <fcntl.h>
#include <linux/capability.h>
#include <linux/sched.h>
#include <linux/seccomp.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fmt/format.h>

#include <array>
#include <cerrno>
#include <cstring>

#include "windows/sandbox/hijo_linux.hpp"
#include "windows/sandbox/mecanismos.hpp"

#ifndef P_PIDFD
#define P_PIDFD 3
#endif

namespace tavro::sandbox {

namespace {

using linux_::Paso;
using linux_::PasoDeVista;

// La ruta vacía del execveat: el filtro seccomp la reconoce por su dirección.
constexpr char VACIO[] = "";
// Donde se arma la vista dentro del espacio de montaje nuevo del hijo.
constexpr const char* RAIZ_PROVISIONAL = "/tmp";

int pidfd_senal(int pidfd, int senal) { return static_cast<int>(::syscall(SYS_pidfd_send_signal, pidfd, senal, nullptr, 0)); }

// Todo lo que el hijo necesita, preparado por el padre.
struct Plan {
  pid_t padre = 0;
  int entrada = -1, salida = -1, error = -1;  // copias del padre, >= 3
  int estado = -1;                            // escritura de la tubería de estado
  int ejecutable = -1;                        // O_PATH
  bool cambiar = false;
  std::uint32_t uid = 0, gid = 0;
  std::string mapa_uid, mapa_gid;
  std::vector<PasoDeVista> vista;
  std::vector<sock_filter> seccomp;
  std::vector<const char*> argv, envp;
};

struct Informe {
  std::uint32_t paso = 0;
  std::int32_t error = 0;
  std::uint32_t indice = 0;
};

// Del hijo: cuenta el fallo y termina. Solo llamadas al sistema.
[[noreturn]] void fallar(const Plan& p, Paso paso, int error, std::uint32_t indice = 0) {
  const Informe i{static_cast<std::uint32_t>(paso), error, indice};
  [[maybe_unused]] const auto n = ::write(p.estado, &i, sizeof i);
  ::_exit(127);
}

bool escribir_archivo(const char* ruta, const std::string& texto) {
  const int fd = ::open(ruta, O_WRONLY | O_CLOEXEC);
  if (fd < 0) return false;
  const bool ok = ::write(fd, texto.data(), texto.size()) == static_cast<ssize_t>(texto.size());
  ::close(fd);
  return ok;
}

// Monta de solo lectura: bind y luego remontar, conservando las banderas que
// el montaje original tiene bloqueadas en un espacio de usuario.
bool montar_solo_lectura(const char* origen, const char* destino) {
  if (::mount(origen, destino, nullptr, MS_BIND | MS_REC, nullptr) != 0) return false;
  struct statfs sf {};
  if (::statfs(destino, &sf) != 0) return false;
  const unsigned long conservar = static_cast<unsigned long>(sf.f_flags) &
                                  (MS_NOSUID | MS_NODEV | MS_NOEXEC | MS_NOATIME | MS_NODIRATIME | MS_RELATIME);
  return ::mount(nullptr, destino, nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY | conservar, nullptr) == 0;
}

// La señal de vuelta a lo de siempre, con llamadas directas: el hijo hereda la
// máscara del padre (el anfitrión del servicio bloquea SIGTERM y SIGHUP) y lo
// que ignora.
void senales_por_omision() {
  struct AccionNucleo {
    void* manejador;
    unsigned long banderas;
    void* restaurador;
    std::uint64_t mascara;
  };
  for (int s = 1; s < 65; ++s) {
    if (s == SIGKILL || s == SIGSTOP) continue;
    AccionNucleo a{nullptr /* SIG_DFL */, 0, nullptr, 0};
    ::syscall(SYS_rt_sigaction, s, &a, nullptr, sizeof(std::uint64_t));
  }
  const std::uint64_t vacia = 0;
  ::syscall(SYS_rt_sigprocmask, SIG_SETMASK, &vacia, nullptr, sizeof vacia);
}

[[noreturn]] void hijo(const Plan& p) {
  // Antes que nada, morir con el lanzador; si ya se fue, no seguir.
  ::prctl(PR_SET_PDEATHSIG, SIGKILL);
  if (::getppid() != p.padre) fallar(p, Paso::padre, ESRCH);
  senales_por_omision();

  // Solo sus tres extremos, la tubería de estado y el ejecutable.
  if (::dup2(p.entrada, 0) < 0 || ::dup2(p.salida, 1) < 0 || ::dup2(p.error, 2) < 0)
    fallar(p, Paso::descriptores, errno);
  const int bajo = std::min(p.estado, p.ejecutable), alto = std::max(p.estado, p.ejecutable);
  if ((bajo > 3 && ::close_range(3, static_cast<unsigned>(bajo - 1), 0) != 0) ||
      (alto > bajo + 1 && ::close_range(static_cast<unsigned>(bajo + 1), static_cast<unsigned>(alto - 1), 0) != 0) ||
      ::close_range(static_cast<unsigned>(alto + 1), ~0u, 0) != 0)
    fallar(p, Paso::descriptores, errno);

  // La cuenta sin privilegios. Llamadas directas: las de la biblioteca de C
  // avisan a los demás hilos del padre, que aquí no existen.
  if (p.cambiar) {
    if (::syscall(SYS_setgroups, 0, nullptr) != 0 || ::syscall(SYS_setresgid, p.gid, p.gid, p.gid) != 0 ||
        ::syscall(SYS_setresuid, p.uid, p.uid, p.uid) != 0)
      fallar(p, Paso::cuenta, errno);
    // Tras cambiar de cuenta /proc/self es de root: para escribir los mapas.
    ::prctl(PR_SET_DUMPABLE, 1);
  }

  if (::unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0) fallar(p, Paso::espacios, errno);
  if (!escribir_archivo("/proc/self/setgroups", "deny") || !escribir_archivo("/proc/self/uid_map", p.mapa_uid) ||
      !escribir_archivo("/proc/self/gid_map", p.mapa_gid))
    fallar(p, Paso::mapas, errno);

  // La vista: una raíz tmpfs nueva en un espacio de montaje que nadie más ve.
  if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) fallar(p, Paso::raiz, errno);
  if (::mount("tavro-red", RAIZ_PROVISIONAL, "tmpfs", MS_NOSUID | MS_NODEV, "mode=0755,size=64k") != 0)
    fallar(p, Paso::raiz, errno);
  for (std::uint32_t i = 0; i < p.vista.size(); ++i) {
    const PasoDeVista& v = p.vista[i];
    bool ok = true;
    switch (v.tipo) {
      case PasoDeVista::Tipo::carpeta:
        ok = ::mkdir(v.destino.c_str(), 0755) == 0 || errno == EEXIST;
        break;
      case PasoDeVista::Tipo::archivo: {
        const int fd = ::open(v.destino.c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644);
        ok = fd >= 0 && ::close(fd) == 0;
        break;
      }
      case PasoDeVista::Tipo::enlace:
        ok = ::symlink(v.origen.c_str(), v.destino.c_str()) == 0;
        break;
      case PasoDeVista::Tipo::montar:
        ok = montar_solo_lectura(v.origen.c_str(), v.destino.c_str());
        break;
    }
    if (!ok) fallar(p, Paso::vista, errno, i);
  }
  // pivot_root(".", "."): la raíz vieja queda encima y se desmonta entera.
  if (::chdir(RAIZ_PROVISIONAL) != 0 || ::syscall(SYS_pivot_root, ".", ".") != 0 || ::umount2(".", MNT_DETACH) != 0 ||
      ::chdir("/") != 0)
    fallar(p, Paso::raiz, errno);
  if (::mount(nullptr, "/", nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY | MS_NOSUID | MS_NODEV, nullptr) != 0)
    fallar(p, Paso::raiz, errno);
  if (p.cambiar) ::prctl(PR_SET_DUMPABLE, 0);

  // Ninguna capacidad, tampoco en su propio espacio de usuario.
  for (int c = 0; c < 64; ++c)
    if (::prctl(PR_CAPBSET_DROP, c, 0, 0, 0) != 0 && errno != EINVAL) fallar(p, Paso::capacidades, errno);
  if (::prctl(PR_CAP_AMBIENT, PR_CAP_AMBIENT_CLEAR_ALL, 0, 0, 0) != 0) fallar(p, Paso::capacidades, errno);
  __user_cap_header_struct cabecera{_LINUX_CAPABILITY_VERSION_3, 0};
  __user_cap_data_struct datos[2] = {};
  if (::syscall(SYS_capset, &cabecera, datos) != 0) fallar(p, Paso::capacidades, errno);

  if (::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0) fallar(p, Paso::sin_privilegios, errno);
  // Sin volcados de memoria: llevarían la llave del equipo.
  const rlimit sin_volcados{0, 0};
  if (::setrlimit(RLIMIT_CORE, &sin_volcados) != 0) fallar(p, Paso::limites, errno);

  sock_fprog programa{static_cast<unsigned short>(p.seccomp.size()), const_cast<sock_filter*>(p.seccomp.data())};
  if (::syscall(SYS_seccomp, SECCOMP_SET_MODE_FILTER, 0, &programa) != 0) fallar(p, Paso::seccomp, errno);

  // Cambiar de cuenta quita PR_SET_PDEATHSIG: se vuelve a poner justo antes del exec.
  ::prctl(PR_SET_PDEATHSIG, SIGKILL);
  if (::getppid() != p.padre) fallar(p, Paso::padre, ESRCH);
  ::syscall(SYS_execveat, p.ejecutable, VACIO, p.argv.data(), p.envp.data(), AT_EMPTY_PATH);
  fallar(p, Paso::exec, errno);
}

Error fallo_de_lanzamiento(Error causa) {
  return Error::mensaje("no se pudo lanzar el proceso de red").sobre(std::move(causa));
}

Resultado<windows::Handle> copia_alta(const windows::Handle& h) {
  windows::Handle c(::fcntl(h.fd(), F_DUPFD_CLOEXEC, 3));
  if (!c.valido()) return Error::de_errno(errno);
  return c;
}

}  // namespace

Hecho Trabajo::terminar(std::uint32_t) {
  if (!handle_.valido()) return Error::de_errno(EBADF);
  if (pidfd_senal(handle_.fd(), SIGKILL) != 0 && errno != ESRCH) return Error::de_errno(errno);
  return {};
}

void Trabajo::cerrar() noexcept {
  if (!handle_.valido()) return;
  pidfd_senal(handle_.fd(), SIGKILL);
  // Sin hilo que lo espere, se recoge aquí para no dejar un zombi.
  if (!vigilado_) {
    siginfo_t info{};
    while (::waitid(static_cast<idtype_t>(P_PIDFD), static_cast<id_t>(handle_.fd()), &info, WEXITED) != 0 &&
           errno == EINTR) {
    }
  }
  handle_.cerrar();
}

Resultado<ProcesoAislado> crear_proceso_aislado(const CuentaDelProcesoDeRed& cuenta, const Contenedor&,
                                                const std::string& ejecutable, const ExtremosDelHijo& extremos,
                                                const Variables& variables) {
  Plan p;
  p.padre = ::getpid();
  p.cambiar = cuenta.cambiar;
  p.uid = cuenta.uid;
  p.gid = cuenta.gid;
  p.mapa_uid = fmt::format("{0} {0} 1\n", cuenta.uid);
  p.mapa_gid = fmt::format("{0} {0} 1\n", cuenta.gid);
  p.vista = linux_::plan_de_vista(RAIZ_PROVISIONAL);

  // Sin tubería de paquetes, la entrada es el dispositivo nulo: un descriptor
  // 0 cerrado lo ocuparía el siguiente archivo que abriera el hijo.
  windows::Handle nulo;
  if (!extremos.entrada) {
    nulo = windows::Handle(::open("/dev/null", O_RDONLY | O_CLOEXEC));
    if (!nulo.valido()) return fallo_de_lanzamiento(Error::de_errno(errno));
  }
  TAVRO_PROBAR(windows::Handle entrada, copia_alta(extremos.entrada ? *extremos.entrada : nulo));
  TAVRO_PROBAR(windows::Handle salida, copia_alta(*extremos.salida));
  TAVRO_PROBAR(windows::Handle error, copia_alta(*extremos.error));
  p.entrada = entrada.fd();
  p.salida = salida.fd();
  p.error = error.fd();

  windows::Handle binario(::open(ejecutable.c_str(), O_PATH | O_CLOEXEC));
  if (!binario.valido()) return fallo_de_lanzamiento(Error::de_errno(errno).contexto(ejecutable));
  TAVRO_PROBAR(windows::Handle binario_alto, copia_alta(binario));
  p.ejecutable = binario_alto.fd();

  auto programa = linux_::programa_seccomp(p.ejecutable, VACIO);
  if (!programa.ok()) return fallo_de_lanzamiento(std::move(programa).error());
  p.seccomp = std::move(programa).valor();

  int tubo[2];
  if (::pipe2(tubo, O_CLOEXEC) != 0) return fallo_de_lanzamiento(Error::de_errno(errno));
  windows::Handle estado_lectura(tubo[0]), estado_escritura(tubo[1]);
  TAVRO_PROBAR(windows::Handle estado_alto, copia_alta(estado_escritura));
  estado_escritura.cerrar();
  p.estado = estado_alto.fd();

  p.argv = {ejecutable.c_str(), "__red", nullptr};
  const auto entorno = entorno_posix(variables);
  for (const auto& e : entorno) p.envp.push_back(e.c_str());
  p.envp.push_back(nullptr);

  int pidfd = -1;
  clone_args args{};
  args.flags = CLONE_PIDFD;
  args.pidfd = reinterpret_cast<std::uint64_t>(&pidfd);
  args.exit_signal = SIGCHLD;
  const long pid = ::syscall(SYS_clone3, &args, sizeof args);
  if (pid < 0) return fallo_de_lanzamiento(Error::de_errno(errno));
  if (pid == 0) hijo(p);

  Trabajo trabajo{windows::Handle(pidfd)};
  estado_alto.cerrar();
  Informe informe{};
  ssize_t n;
  while ((n = ::read(estado_lectura.fd(), &informe, sizeof informe)) < 0 && errno == EINTR) {
  }
  if (n != 0) {
    // `trabajo` mata y recoge al hijo al soltarse.
    if (n != static_cast<ssize_t>(sizeof informe)) return fallo_de_lanzamiento(Error::de_errno(n < 0 ? errno : EIO));
    std::string paso = linux_::nombre_del_paso(static_cast<Paso>(informe.paso));
    if (static_cast<Paso>(informe.paso) == Paso::vista && informe.indice < p.vista.size())
      paso += ": " + p.vista[informe.indice].destino.substr(std::strlen(RAIZ_PROVISIONAL));
    return fallo_de_lanzamiento(Error::de_errno(informe.error).contexto(paso));
  }
  // El exec cerró la tubería; pero también la cierra un hijo que murió antes.
  siginfo_t info{};
  if (::waitid(static_cast<idtype_t>(P_PIDFD), static_cast<id_t>(pidfd), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
      info.si_pid != 0)
    return fallo_de_lanzamiento(Error::mensaje("el proceso de red terminó antes de arrancar"));

  TAVRO_PROBAR(windows::Handle proceso, copia_alta(trabajo.handle()));
  return ProcesoAislado{std::move(proceso), std::move(trabajo), static_cast<std::uint32_t>(pid)};
}

Resultado<windows::Handle> copia_para_esperar(const windows::Handle& proceso) { return copia_alta(proceso); }

void hilo_de_espera(windows::Handle proceso, EmisorDeSalida salida) {
  pollfd p{proceso.fd(), POLLIN, 0};
  while (::poll(&p, 1, -1) < 0 && errno == EINTR) {
  }
  siginfo_t info{};
  int r;
  while ((r = ::waitid(static_cast<idtype_t>(P_PIDFD), static_cast<id_t>(proceso.fd()), &info, WEXITED)) != 0 &&
         errno == EINTR) {
  }
  proceso.cerrar();
  if (r != 0) {
    salida.publicar(Error::de_errno(errno));
  } else {
    SalidaDelProceso s;
    if (info.si_code == CLD_EXITED) {
      s.codigo = static_cast<std::uint32_t>(info.si_status);
    } else {
      s.senal = info.si_status;
      const char* nombre = ::sigabbrev_np(info.si_status);
      s.nombre_de_senal = nombre ? std::string("SIG") + nombre : fmt::format("señal {}", info.si_status);
      s.senal_de_fallo = info.si_status == SIGSEGV || info.si_status == SIGBUS || info.si_status == SIGILL ||
                         info.si_status == SIGFPE || info.si_status == SIGABRT || info.si_status == SIGSYS ||
                         info.si_status == SIGTRAP;
    }
    salida.publicar(std::move(s));
  }
  salida.soltar();
}

}  // namespace tavro::sandbox
