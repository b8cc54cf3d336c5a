#include <sys/socket.h>
#include <sys/un.h>
#include <poll.h>

#include <cerrno>
#include <cstring>

#include "tavro_windows/tuberia.hpp"
#include "windows/sistema/tuberia_del_panel.hpp"

namespace panel::sistema {

// Un socket abstracto no tiene permisos: cualquier proceso del mismo espacio
// de red puede conectarse. Por eso cuenta la comprobación del proceso cliente
// (SO_PEERCRED contra el pid lanzado, que pkexec conserva).
struct TuberiaDelPanel::Interno {
  std::unique_ptr<asio::local::stream_protocol::acceptor> aceptador;
  std::unique_ptr<TuberiaPanel> flujo;
  int escucha = -1;  // el descriptor del aceptador, para mirar sin esperar
};

TuberiaDelPanel::TuberiaDelPanel(std::unique_ptr<Interno> interno) : i_(std::move(interno)) {}
TuberiaDelPanel::~TuberiaDelPanel() = default;

::tavro::Resultado<std::shared_ptr<TuberiaDelPanel>> TuberiaDelPanel::crear(
    const kit::Ejecutor& ejecutor, const ::tavro::windows::DescriptorSeguridad&, std::string_view id, char sufijo) {
  const std::string nombre = ::tavro::windows::nombre_tuberia_del_panel(id, sufijo);
  sockaddr_un d{};
  d.sun_family = AF_UNIX;
  if (nombre.size() + 1 > sizeof d.sun_path) return ::tavro::Error::de_errno(ENAMETOOLONG);
  std::memcpy(d.sun_path + 1, nombre.data(), nombre.size());  // el NUL inicial: espacio abstracto
  const auto largo = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + nombre.size());
  ::tavro::windows::Handle s(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (!s.valido()) return ::tavro::Error::de_errno(errno);
  // Un nombre ya tomado falla aquí: como la primera instancia de Windows.
  if (::bind(s.fd(), reinterpret_cast<const sockaddr*>(&d), largo) != 0) return ::tavro::Error::de_errno(errno);
  if (::listen(s.fd(), 4) != 0) return ::tavro::Error::de_errno(errno);
  auto interno = std::make_unique<Interno>();
  interno->aceptador = std::make_unique<asio::local::stream_protocol::acceptor>(ejecutor);
  interno->flujo = std::make_unique<TuberiaPanel>(ejecutor);
  std::error_code ec;
  interno->escucha = s.fd();
  interno->aceptador->assign(asio::local::stream_protocol(), static_cast<int>(s.soltar()), ec);
  if (ec) {
    ::close(interno->escucha);
    return ::tavro::Error::de_errno(ec.value());
  }
  return std::shared_ptr<TuberiaDelPanel>(new TuberiaDelPanel(std::move(interno)));
}

kit::Tarea<::tavro::Hecho> TuberiaDelPanel::esperar_cliente() {
  if (!i_->aceptador || !i_->aceptador->is_open())
    co_return ::tavro::Error::mensaje("la tubería del panel está cerrada", ::tavro::Categoria::cerrado);
  std::error_code ec;
  co_await i_->aceptador->async_accept(*i_->flujo, asio::redirect_error(asio::use_awaitable, ec));
  if (ec) co_return ::tavro::Error::de_errno(ec.value());
  // Una sola conexión por tubería: nadie más puede entrar después.
  i_->aceptador.reset();
  i_->escucha = -1;
  co_return ::tavro::Hecho{};
}

bool TuberiaDelPanel::cliente_llegado() const {
  if (i_->flujo && i_->flujo->is_open()) return true;
  if (i_->escucha < 0) return false;
  pollfd p{i_->escucha, POLLIN, 0};
  return ::poll(&p, 1, 0) == 1 && (p.revents & POLLIN);
}

::tavro::Resultado<std::uint32_t> TuberiaDelPanel::proceso_del_cliente() const {
  ucred credencial{};
  socklen_t largo = sizeof credencial;
  if (::getsockopt(i_->flujo->native_handle(), SOL_SOCKET, SO_PEERCRED, &credencial, &largo) != 0)
    return ::tavro::Error::de_errno(errno);
  return static_cast<std::uint32_t>(credencial.pid);
}

std::unique_ptr<TuberiaPanel> TuberiaDelPanel::tomar_flujo() { return std::move(i_->flujo); }

void TuberiaDelPanel::cerrar() {
  std::error_code ec;
  if (i_->aceptador) i_->aceptador->close(ec);
  i_->escucha = -1;
  if (i_->flujo) i_->flujo->close(ec);
}

namespace detalle {
// pkexec sale con 126 si la autorización se negó o no se pudo pedir, y con
// 127 si se cerró el diálogo o falló antes de ejecutar nada.
bool salida_de_autorizacion_negada(std::uint32_t codigo) { return codigo == 126 || codigo == 127; }
}  // namespace detalle

}  // namespace panel::sistema
