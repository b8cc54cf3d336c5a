/*
 * Runs the server end of one panel pipe on a Windows named pipe, with overlapped I/O driven by
 * asio. The same handle listens and later carries the data, so the order is crear,
 * esperar_cliente, proceso_del_cliente and at last tomar_flujo, which gives the stream away. While
 * the wait is pending, cliente_llegado can be asked without blocking and cerrar ends the wait.
 */
#include <windows.h>

#include "tavro_windows/errores.hpp"
#include "tavro_windows/texto.hpp"
#include "tavro_windows/tuberia.hpp"
#include "windows/sistema/tuberia_del_panel.hpp"

namespace panel::sistema {

namespace {
const wchar_t* ancho(const std::u16string& s) { return reinterpret_cast<const wchar_t*>(s.c_str()); }
::tavro::Error ultimo_error() { return ::tavro::windows::error_win32(static_cast<std::int64_t>(::GetLastError())); }
}  // namespace

struct TuberiaDelPanel::Interno {
  std::unique_ptr<TuberiaPanel> flujo;
  // Set only once esperar_cliente has succeeded; a client may be there earlier, which
  // cliente_llegado finds out from the system.
  bool conectada = false;
};

TuberiaDelPanel::TuberiaDelPanel(std::unique_ptr<Interno> interno) : i_(std::move(interno)) {}
TuberiaDelPanel::~TuberiaDelPanel() = default;

::tavro::Resultado<std::shared_ptr<TuberiaDelPanel>> TuberiaDelPanel::crear(
    const kit::Ejecutor& ejecutor, const ::tavro::windows::DescriptorSeguridad& descriptor, std::string_view id,
    char sufijo) {
  const std::u16string nombre = ::tavro::windows::a_utf16(::tavro::windows::nombre_tuberia_del_panel(id, sufijo));
  SECURITY_ATTRIBUTES sa{};
  sa.nLength = sizeof sa;
  sa.lpSecurityDescriptor = descriptor.puntero();
  sa.bInheritHandle = FALSE;
  // Una sola instancia y la primera: si el nombre ya existe, falla.
  HANDLE h = ::CreateNamedPipeW(ancho(nombre), PIPE_ACCESS_DUPLEX | FILE_FLAG_FIRST_PIPE_INSTANCE | FILE_FLAG_OVERLAPPED,
                                PIPE_REJECT_REMOTE_CLIENTS | PIPE_TYPE_BYTE | PIPE_READMODE_BYTE | PIPE_WAIT, 1, 65536,
                                65536, 0, &sa);
  if (h == INVALID_HANDLE_VALUE) return ultimo_error();
  auto interno = std::make_unique<Interno>();
  interno->flujo = std::make_unique<TuberiaPanel>(ejecutor);
  std::error_code ec;
  interno->flujo->assign(h, ec);
  // The stream owns the handle only when assign succeeds, so on failure it must be closed by hand
  // here.
  if (ec) {
    ::CloseHandle(h);
    return ::tavro::windows::error_win32(ec.value());
  }
  return std::shared_ptr<TuberiaDelPanel>(new TuberiaDelPanel(std::move(interno)));
}

kit::Tarea<::tavro::Hecho> TuberiaDelPanel::esperar_cliente() {
  if (!i_->flujo || !i_->flujo->is_open())
    co_return ::tavro::Error::mensaje("la tubería del panel está cerrada", ::tavro::Categoria::cerrado);
  TuberiaPanel& flujo = *i_->flujo;
  std::error_code ec;
  auto ficha = asio::redirect_error(asio::use_awaitable, ec);
  // asio has no operation of its own for accepting on a named pipe, so ConnectNamedPipe is wrapped
  // as one, and the coroutine resumes when it completes.
  co_await asio::async_initiate<decltype(ficha), void(std::error_code)>(
      [&flujo](auto manejador) {
        asio::windows::overlapped_ptr op(
            flujo.get_executor(),
            [m = std::move(manejador)](std::error_code e, std::size_t) mutable { std::move(m)(e); });
        const BOOL ok = ::ConnectNamedPipe(flujo.native_handle(), op.get());
        // Taken at once, before another call can replace it: an overlapped ConnectNamedPipe
        // returns zero even when all goes well, and this code tells the cases apart.
        const DWORD e = ::GetLastError();
        if (!ok && e == ERROR_PIPE_CONNECTED) {
          // El cliente llegó antes de la espera: no habrá aviso de finalización.
          op.complete(std::error_code(), 0);
        } else if (!ok && e != ERROR_IO_PENDING) {
          // The system queued nothing, so the failure is delivered through op; otherwise the
          // coroutine would not resume.
          op.complete(std::error_code(static_cast<int>(e), asio::error::get_system_category()), 0);
        } else {
          // The operation is pending and the system is using the OVERLAPPED, so op lets go of it
          // without freeing it; the completion will run the handler.
          op.release();
        }
      },
      ficha);
  if (ec) co_return ::tavro::windows::error_win32(ec.value());
  i_->conectada = true;
  co_return ::tavro::Hecho{};
}

bool TuberiaDelPanel::cliente_llegado() const {
  if (i_->conectada) return true;
  if (!i_->flujo || !i_->flujo->is_open()) return false;
  // Sin cliente todavía, la tubería está a la escucha; con uno que ya se
  // fue, rota: esa sí tuvo cliente.
  if (::PeekNamedPipe(i_->flujo->native_handle(), nullptr, 0, nullptr, nullptr, nullptr)) return true;
  return ::GetLastError() == ERROR_BROKEN_PIPE;
}

::tavro::Resultado<std::uint32_t> TuberiaDelPanel::proceso_del_cliente() const {
  ULONG pid = 0;
  if (!::GetNamedPipeClientProcessId(i_->flujo->native_handle(), &pid)) return ultimo_error();
  return static_cast<std::uint32_t>(pid);
}

std::unique_ptr<TuberiaPanel> TuberiaDelPanel::tomar_flujo() { return std::move(i_->flujo); }

// Can be called again or after tomar_flujo, as a null stream is skipped. Closing cancels a pending
// ConnectNamedPipe, so esperar_cliente resumes with an error.
void TuberiaDelPanel::cerrar() {
  std::error_code ec;
  if (i_->flujo) i_->flujo->close(ec);
}

namespace detalle {
// En Windows el rechazo del diálogo llega por el lanzamiento (1223).
bool salida_de_autorizacion_negada(std::uint32_t) { return false; }
}  // namespace detalle

}  // namespace panel::sistema
