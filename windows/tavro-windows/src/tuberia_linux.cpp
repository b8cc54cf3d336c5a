#include <fcntl.h>
#include <limits.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <map>
#include <mutex>

#include "con_plazo.hpp"
#include "kit/reloj.hpp"
#include "modos_linux.hpp"
#include "tavro_windows/textos.hpp"
#include "tavro_windows/tuberia.hpp"

namespace tavro::windows {

namespace {

constexpr int BUFER_DEL_PAR = 256 * 1024;

Error de_codigo(const std::error_code& ec) { return Error::de_errno(ec.value()); }

Resultado<sockaddr_un> direccion(const std::string& nombre, bool abstracta) {
  sockaddr_un d{};
  d.sun_family = AF_UNIX;
  const std::size_t desde = abstracta ? 1 : 0;  // el NUL inicial del espacio abstracto
  if (nombre.size() + desde >= sizeof d.sun_path) return Error::de_errno(ENAMETOOLONG);
  std::memcpy(d.sun_path + desde, nombre.data(), nombre.size());
  return d;
}
// Con el NUL final de una ruta, o con el NUL inicial de un nombre abstracto.
socklen_t largo_de(const std::string& nombre) {
  return static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + nombre.size() + 1);
}

// La carpeta de la tubería de la API debe ser del proceso (root en el
// servicio) y nadie más debe poder escribir en ella: si otra cuenta pudiera,
// podría quitar el socket y poner el suyo.
Hecho comprobar_carpeta(const std::string& nombre) {
  const auto carpeta = std::filesystem::path(nombre).parent_path();
  const std::string ruta = carpeta.empty() ? "." : carpeta.string();
  struct stat st {};
  if (::lstat(ruta.c_str(), &st) != 0) {
    if (errno != ENOENT) return Error::de_errno(errno);
    if (::mkdir(ruta.c_str(), 0755) != 0 && errno != EEXIST) return Error::de_errno(errno);
    if (::lstat(ruta.c_str(), &st) != 0) return Error::de_errno(errno);
  }
  if (!S_ISDIR(st.st_mode) || st.st_uid != ::geteuid() || (st.st_mode & 022) != 0)
    return Error::mensaje(ruta + " no es una carpeta segura para la tubería", Categoria::permiso_denegado);
  return {};
}

}  // namespace

// El socket que escucha, compartido por todas las instancias de un nombre en
// este proceso; cada instancia acepta con su propia copia del descriptor.
struct TuberiaServidor::Escucha {
  std::string nombre;
  Handle socket;
  Handle bloqueo;  // flock de "<nombre>.bloqueo": lo tiene el servidor vivo
  ino_t inodo = 0;
  pid_t proceso = ::getpid();  // un hijo de fork no es el servidor de su padre
  ~Escucha() {
    // Solo se quita el socket si sigue siendo el nuestro.
    struct stat st {};
    if (::getpid() == proceso && ::lstat(nombre.c_str(), &st) == 0 && st.st_ino == inodo) ::unlink(nombre.c_str());
  }
};

namespace {
std::mutex mutex_escuchas;
std::map<std::string, std::weak_ptr<TuberiaServidor::Escucha>> escuchas;

// ¿Hay un servidor vivo detrás del socket?
bool responde(const std::string& nombre) {
  auto d = direccion(nombre, false);
  if (!d.ok()) return false;
  Handle s(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
  return s.valido() && ::connect(s.fd(), reinterpret_cast<const sockaddr*>(&*d), largo_de(nombre)) == 0;
}

Resultado<std::shared_ptr<TuberiaServidor::Escucha>> escuchar(const std::string& nombre) {
  TAVRO_COMPROBAR(comprobar_carpeta(nombre));
  auto escucha = std::make_shared<TuberiaServidor::Escucha>();
  escucha->nombre = nombre;
  const std::string bloqueo = nombre + ".bloqueo";
  escucha->bloqueo = Handle(::open(bloqueo.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600));
  if (!escucha->bloqueo.valido()) return Error::de_errno(errno);
  // Otro servidor vivo, de este u otro proceso, tiene el nombre: como
  // FILE_FLAG_FIRST_PIPE_INSTANCE, se rechaza.
  if (::flock(escucha->bloqueo.fd(), LOCK_EX | LOCK_NB) != 0 || responde(nombre)) return Error::de_errno(EADDRINUSE);
  // Un socket viejo sin servidor se reemplaza; otra cosa en su lugar, no.
  struct stat st {};
  if (::lstat(nombre.c_str(), &st) == 0) {
    if (!S_ISSOCK(st.st_mode)) return Error::de_errno(EADDRINUSE);
    if (::unlink(nombre.c_str()) != 0) return Error::de_errno(errno);
  }
  TAVRO_PROBAR(sockaddr_un d, direccion(nombre, false));
  escucha->socket = Handle(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (!escucha->socket.valido()) return Error::de_errno(errno);
  if (::bind(escucha->socket.fd(), reinterpret_cast<const sockaddr*>(&d), largo_de(nombre)) != 0)
    return Error::de_errno(errno);
  if (::lstat(nombre.c_str(), &st) != 0) return Error::de_errno(errno);
  escucha->inodo = st.st_ino;
  // Los permisos del socket son los del descriptor de la API.
  TAVRO_PROBAR(Token token, token_del_proceso());
  TAVRO_PROBAR(Sid usuario, usuario_del_token(token));
  TAVRO_PROBAR(auto descriptor, descriptor_de_tuberia_api(usuario));
  if (::chmod(nombre.c_str(), modo_de_descriptor(descriptor, false)) != 0) return Error::de_errno(errno);
  if (::listen(escucha->socket.fd(), SOMAXCONN) != 0) return Error::de_errno(errno);
  return escucha;
}
}  // namespace

TuberiaServidor::TuberiaServidor(std::unique_ptr<FlujoTuberia> flujo, std::shared_ptr<Escucha> escucha)
    : flujo_(std::move(flujo)), escucha_(std::move(escucha)) {}
TuberiaServidor::TuberiaServidor(TuberiaServidor&&) noexcept = default;
TuberiaServidor& TuberiaServidor::operator=(TuberiaServidor&&) noexcept = default;
TuberiaServidor::~TuberiaServidor() {
  aceptador_.reset();
  flujo_.reset();
  if (!escucha_) return;
  std::lock_guard cerrojo(mutex_escuchas);
  const std::string nombre = escucha_->nombre;
  escucha_.reset();
  auto it = escuchas.find(nombre);
  if (it != escuchas.end() && it->second.expired()) escuchas.erase(it);
}

Resultado<TuberiaServidor> crear_tuberia_servidor(const asio::any_io_executor& ejecutor, const std::string& nombre,
                                                  bool primera) {
  std::shared_ptr<TuberiaServidor::Escucha> escucha;
  {
    std::lock_guard cerrojo(mutex_escuchas);
    auto& hueco = escuchas[nombre];
    escucha = hueco.lock();
    if (escucha && escucha->proceso != ::getpid()) escucha.reset();
    if (escucha && primera) return Error::de_errno(EADDRINUSE);
    if (!escucha) {
      auto nueva = escuchar(nombre);
      if (!nueva.ok()) {
        escuchas.erase(nombre);
        return std::move(nueva).error();
      }
      escucha = std::move(nueva).valor();
      hueco = escucha;
    }
  }
  const int copia = ::fcntl(escucha->socket.fd(), F_DUPFD_CLOEXEC, 3);
  if (copia < 0) return Error::de_errno(errno);
  TuberiaServidor instancia(std::make_unique<FlujoTuberia>(ejecutor), escucha);
  std::error_code ec;
  instancia.aceptador_ = std::make_unique<asio::local::stream_protocol::acceptor>(ejecutor);
  instancia.aceptador_->assign(asio::local::stream_protocol(), copia, ec);
  if (ec) {
    ::close(copia);
    return de_codigo(ec);
  }
  return instancia;
}

asio::awaitable<Hecho> TuberiaServidor::esperar_cliente() {
  if (!aceptador_) co_return Error::mensaje("la instancia de la tubería ya tiene cliente", Categoria::otra);
  std::error_code ec;
  co_await aceptador_->async_accept(*flujo_, asio::redirect_error(asio::use_awaitable, ec));
  if (ec) co_return de_codigo(ec);
  // La instancia ya es la conexión: deja de escuchar.
  aceptador_.reset();
  co_return Hecho{};
}

Resultado<Token> TuberiaServidor::token_del_cliente() const {
  const int fd = flujo_->native_handle();
  ucred credencial{};
  socklen_t largo = sizeof credencial;
  if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &credencial, &largo) != 0) return Error::de_errno(errno);
  Token::Credenciales c;
  c.uid = credencial.uid;
  c.gid = credencial.gid;
  std::vector<gid_t> grupos(64);
  largo = static_cast<socklen_t>(grupos.size() * sizeof(gid_t));
  if (::getsockopt(fd, SOL_SOCKET, SO_PEERGROUPS, grupos.data(), &largo) != 0) {
    if (errno != ERANGE) return Error::de_errno(errno);
    grupos.resize(largo / sizeof(gid_t));
    if (::getsockopt(fd, SOL_SOCKET, SO_PEERGROUPS, grupos.data(), &largo) != 0) return Error::de_errno(errno);
  }
  c.grupos.assign(grupos.begin(), grupos.begin() + largo / sizeof(gid_t));
  return Token(std::move(c));
}

// SO_PEERCRED guarda las credenciales del cliente al conectar: ya están.
Resultado<Token> TuberiaServidor::token_del_proceso_cliente() const { return token_del_cliente(); }

Resultado<Handle> abrir_tuberia_cliente(const std::string& nombre, std::chrono::nanoseconds plazo) {
  const auto limite = kit::reloj_del_sistema().ahora() + plazo;
  TAVRO_PROBAR(sockaddr_un d, direccion(nombre, false));
  Handle s(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
  if (!s.valido()) return Error::de_errno(errno);
  // Sin bloquear: con la cola del servidor llena, connect da EAGAIN y se
  // reintenta hasta el plazo, como la espera de una instancia libre.
  while (::connect(s.fd(), reinterpret_cast<const sockaddr*>(&d), largo_de(nombre)) != 0) {
    if (errno == EINTR) continue;
    if (errno != EAGAIN) return Error::de_errno(errno);
    if (kit::reloj_del_sistema().ahora() >= limite)
      return Error::mensaje(std::string(textos::SERVICIO_OCUPADO), Categoria::plazo_agotado);
    ::poll(nullptr, 0, 10);
  }
  const int banderas = ::fcntl(s.fd(), F_GETFL);
  if (banderas < 0 || ::fcntl(s.fd(), F_SETFL, banderas & ~O_NONBLOCK) != 0) return Error::de_errno(errno);
  return s;
}

Resultado<Sid> dueno_de_la_tuberia(const Handle& cliente) {
  // En un socket conectado, SO_PEERCRED da la cuenta del proceso que llamó a listen.
  ucred credencial{};
  socklen_t largo = sizeof credencial;
  if (::getsockopt(cliente.fd(), SOL_SOCKET, SO_PEERCRED, &credencial, &largo) != 0) return Error::de_errno(errno);
  return sid_de_usuario_unix(credencial.uid);
}

Resultado<ParDeTuberias> crear_par_de_tuberias() {
  int fds[2];
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0) return Error::de_errno(errno);
  ParDeTuberias par{Handle(fds[0]), Handle(fds[1])};
  for (int fd : fds) {
    for (int opcion : {SO_SNDBUF, SO_RCVBUF}) {
      // Como root, el tamaño pedido aunque pase de los máximos del núcleo.
      const int forzada = opcion == SO_SNDBUF ? SO_SNDBUFFORCE : SO_RCVBUFFORCE;
      if (::setsockopt(fd, SOL_SOCKET, forzada, &BUFER_DEL_PAR, sizeof BUFER_DEL_PAR) == 0) continue;
      if (::setsockopt(fd, SOL_SOCKET, opcion, &BUFER_DEL_PAR, sizeof BUFER_DEL_PAR) != 0) return Error::de_errno(errno);
    }
  }
  return par;
}

Resultado<Handle> abrir_tuberia_del_panel(std::string_view id, char sufijo) {
  const std::string nombre = nombre_tuberia_del_panel(id, sufijo);
  TAVRO_PROBAR(sockaddr_un d, direccion(nombre, true));
  Handle s(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (!s.valido()) return Error::de_errno(errno);
  if (::connect(s.fd(), reinterpret_cast<const sockaddr*>(&d), largo_de(nombre)) != 0) return Error::de_errno(errno);
  struct stat st {};
  if (::fstat(s.fd(), &st) != 0) return Error::de_errno(errno);
  if (!S_ISSOCK(st.st_mode)) return Error::mensaje(std::string(textos::NO_ES_TUBERIA), Categoria::entrada_invalida);
  return s;
}

Resultado<Handle> tomar_handle_estandar(Estandar cual) {
  const int fd = cual == Estandar::entrada ? 0 : cual == Estandar::salida ? 1 : 2;
  struct stat st {};
  if (::fstat(fd, &st) != 0) return Error::de_errno(errno);
  // Las tuberías entre procesos de Tavro son pares de sockets de flujo, que
  // se leen y se escriben por el mismo extremo. Una FIFO (la de «| cat»)
  // solo va en un sentido: esperar a leer del extremo de escritura no
  // acabaría nunca, así que se rechaza como cualquier otra cosa.
  int tipo = 0;
  socklen_t largo = sizeof tipo;
  if (!S_ISSOCK(st.st_mode) || ::getsockopt(fd, SOL_SOCKET, SO_TYPE, &tipo, &largo) != 0 || tipo != SOCK_STREAM)
    return Error::mensaje(std::string(textos::ESTANDAR_NO_ES_TUBERIA), Categoria::entrada_invalida);
  static std::once_flag una_vez;
  static int nulo = -1;
  static int error_nulo = 0;
  std::call_once(una_vez, [] {
    nulo = ::open("/dev/null", O_RDWR | O_CLOEXEC);
    if (nulo < 0) error_nulo = errno;
  });
  if (nulo < 0) return Error::de_errno(error_nulo);
  Handle copia(::fcntl(fd, F_DUPFD_CLOEXEC, 3));
  if (!copia.valido()) return Error::de_errno(errno);
  if (::dup2(nulo, fd) < 0) return Error::de_errno(errno);
  return copia;
}

namespace detalle {

Resultado<std::size_t> con_plazo(const Handle& handle, OperacionConPlazo operacion,
                                 std::optional<std::chrono::nanoseconds> plazo) {
  auto* leer = std::get_if<std::span<std::uint8_t>>(&operacion);
  auto* escribir = std::get_if<std::span<const std::uint8_t>>(&operacion);
  const int fd = handle.fd();
  struct stat st {};
  if (::fstat(fd, &st) != 0) return Error::de_errno(errno);
  const bool es_socket = S_ISSOCK(st.st_mode);
  const auto limite = kit::reloj_del_sistema().ahora() + plazo.value_or(std::chrono::nanoseconds::zero());
  auto agotado = [] { return Error::mensaje(std::string(textos::SIN_RESPUESTA_A_TIEMPO), Categoria::plazo_agotado); };
  std::size_t hechos = 0;
  for (;;) {
    int espera = -1;
    if (plazo) {
      const auto quedan = std::chrono::ceil<std::chrono::milliseconds>(limite - kit::reloj_del_sistema().ahora());
      espera = static_cast<int>(std::clamp<long long>(quedan.count(), 0, 0x7FFFFFFF));
    }
    pollfd p{fd, static_cast<short>(leer ? POLLIN : POLLOUT), 0};
    const int listo = ::poll(&p, 1, espera);
    if (listo < 0 && errno == EINTR) continue;
    if (listo < 0) return Error::de_errno(errno);
    if (listo == 0) return agotado();
    // Sin bloquear: un socket con MSG_DONTWAIT; una tubería tras poll.
    ssize_t n;
    if (leer) {
      n = es_socket ? ::recv(fd, leer->data(), leer->size(), MSG_DONTWAIT) : ::read(fd, leer->data(), leer->size());
    } else {
      const auto resto = escribir->subspan(hechos);
      // En una tubería, tras POLLOUT caben al menos PIPE_BUF bytes sin bloquear.
      n = es_socket ? ::send(fd, resto.data(), resto.size(), MSG_DONTWAIT | MSG_NOSIGNAL)
                    : ::write(fd, resto.data(), std::min<std::size_t>(resto.size(), PIPE_BUF));
    }
    if (n < 0 && (errno == EAGAIN || errno == EINTR)) continue;
    if (n < 0) return Error::de_errno(errno);
    hechos += static_cast<std::size_t>(n);
    // Una lectura acaba con lo que haya llegado; una escritura, como en
    // Windows, cuando todo está escrito.
    if (leer || hechos == escribir->size()) return hechos;
  }
}

}  // namespace detalle

}  // namespace tavro::windows
