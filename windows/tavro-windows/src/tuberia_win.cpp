/*
 * Implements the pipes with Win32 named pipes. A server instance is created with the API
 * descriptor, waits for its client through asio, and can then tell who that client is, either from
 * the connection or from the client's process. On the other side, clients open a pipe by name,
 * retrying while all instances are busy, and can check its owner. Handles used outside asio go
 * through con_plazo, which starts one overlapped operation and does not return until the kernel
 * has finished with it.
 */
#include "win.hpp"
#include "descriptor_win.hpp"
#include "con_plazo.hpp"

#include <aclapi.h>

#include <array>
#include <mutex>

#include "tavro/aleatorio.hpp"
#include "kit/reloj.hpp"
#include "tavro/hex.hpp"
#include "tavro_windows/textos.hpp"
#include "tavro_windows/tuberia.hpp"

namespace tavro::windows {

namespace {

// A plain byte stream with no message boundaries, closed to clients from other machines.
constexpr DWORD MODO_TUBERIA = PIPE_TYPE_BYTE | PIPE_READMODE_BYTE | PIPE_WAIT | PIPE_REJECT_REMOTE_CLIENTS;

Error de_codigo(const std::error_code& ec) { return error_win32(ec.value()); }

Resultado<Sid> usuario_del_proceso() {
  TAVRO_PROBAR(Token token, token_del_proceso());
  return usuario_del_token(token);
}

Error no_es_tuberia(std::string_view texto) { return Error::mensaje(std::string(texto), Categoria::entrada_invalida); }

}  // namespace

// Empty because Windows has no listener to share: each instance is its own pipe handle, and
// crear_tuberia_servidor passes nullptr here.
struct TuberiaServidor::Escucha {};

TuberiaServidor::TuberiaServidor(std::unique_ptr<FlujoTuberia> flujo, std::shared_ptr<Escucha> escucha)
    : flujo_(std::move(flujo)), escucha_(std::move(escucha)) {}
TuberiaServidor::TuberiaServidor(TuberiaServidor&&) noexcept = default;
TuberiaServidor& TuberiaServidor::operator=(TuberiaServidor&&) noexcept = default;
TuberiaServidor::~TuberiaServidor() = default;

Resultado<TuberiaServidor> crear_tuberia_servidor(const asio::any_io_executor& ejecutor, const std::string& nombre,
                                                  bool primera) {
  TAVRO_PROBAR(Sid usuario, usuario_del_proceso());
  TAVRO_PROBAR(auto descriptor, descriptor_de_tuberia_api(usuario));
  SECURITY_ATTRIBUTES sa = atributos(descriptor);
  const std::u16string ancha = a_utf16(nombre);
  DWORD apertura = PIPE_ACCESS_DUPLEX | FILE_FLAG_OVERLAPPED;
  // With this flag creation fails if the name already exists, so the first instance cannot
  // silently join a pipe created by someone else.
  if (primera) apertura |= FILE_FLAG_FIRST_PIPE_INSTANCE;
  HANDLE h = ::CreateNamedPipeW(ancho(ancha), apertura, MODO_TUBERIA, PIPE_UNLIMITED_INSTANCES, 65536, 65536, 0, &sa);
  if (h == INVALID_HANDLE_VALUE) return ultimo_error();
  auto flujo = std::make_unique<FlujoTuberia>(ejecutor);
  std::error_code ec;
  flujo->assign(h, ec);
  // The stream did not take the handle, so it still has to be closed here.
  if (ec) {
    ::CloseHandle(h);
    return de_codigo(ec);
  }
  return TuberiaServidor(std::move(flujo), nullptr);
}

asio::awaitable<Hecho> TuberiaServidor::esperar_cliente() {
  FlujoTuberia& flujo = *flujo_;
  std::error_code ec;
  auto ficha = asio::redirect_error(asio::use_awaitable, ec);
  co_await asio::async_initiate<decltype(ficha), void(std::error_code)>(
      [&flujo](auto manejador) {
        // Owns the OVERLAPPED and the handler until one of the branches below passes them on. Each
        // path must end in exactly one complete or release, so that the coroutine resumes once.
        asio::windows::overlapped_ptr op(
            flujo.get_executor(),
            [m = std::move(manejador)](std::error_code e, std::size_t) mutable { std::move(m)(e); });
        const BOOL ok = ::ConnectNamedPipe(flujo.native_handle(), op.get());
        // Read at once, before another call can change it.
        const DWORD e = ::GetLastError();
        if (!ok && e == ERROR_PIPE_CONNECTED) {
          // El cliente llegó antes de la espera: no habrá aviso de finalización.
          op.complete(std::error_code(), 0);
        } else if (!ok && e != ERROR_IO_PENDING) {
          op.complete(std::error_code(static_cast<int>(e), asio::error::get_system_category()), 0);
        } else {
          // The operation is pending: the I/O completion will now run the handler and free the
          // OVERLAPPED.
          op.release();
        }
      },
      ficha);
  if (ec) co_return de_codigo(ec);
  co_return Hecho{};
}

Resultado<Token> TuberiaServidor::token_del_cliente() const {
  HANDLE h = flujo_->native_handle();
  // From here until RevertToSelf the thread acts as the client, so nothing may return in between.
  if (!::ImpersonateNamedPipeClient(h)) return ultimo_error();
  HANDLE token = nullptr;
  // TRUE makes the access check use the process's identity. With the client's, opening the token
  // could be refused, above all when the client allows identification only.
  const BOOL ok = ::OpenThreadToken(::GetCurrentThread(), TOKEN_QUERY | TOKEN_DUPLICATE, TRUE, &token);
  // Saved before RevertToSelf, which may replace the error.
  const DWORD e = ::GetLastError();
  // Se deja de suplantar en todo camino; si no se puede, el hilo no es seguro.
  if (!::RevertToSelf()) std::abort();
  if (!ok) return error_win32(e);
  return Token(token);
}

Resultado<Token> TuberiaServidor::token_del_proceso_cliente() const {
  ULONG pid = 0;
  if (!::GetNamedPipeClientProcessId(flujo_->native_handle(), &pid)) return ultimo_error();
  // The limited right is enough to open the process token and is granted in more cases than full
  // query access.
  HANDLE proceso = ::OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid);
  if (proceso == nullptr) return ultimo_error();
  const Handle dueno(proceso);
  HANDLE token = nullptr;
  // TOKEN_DUPLICATE: `token_es_miembro` trabaja sobre una copia del token.
  if (!::OpenProcessToken(proceso, TOKEN_QUERY | TOKEN_DUPLICATE, &token)) return ultimo_error();
  return Token(token);
}

Resultado<Handle> abrir_tuberia_cliente(const std::string& nombre, std::chrono::nanoseconds plazo) {
  const auto limite = kit::reloj_del_sistema().ahora() + plazo;
  const std::u16string ancha = a_utf16(nombre);
  auto ocupado = [] { return Error::mensaje(std::string(textos::SERVICIO_OCUPADO), Categoria::plazo_agotado); };
  for (;;) {
    HANDLE h = ::CreateFileW(ancho(ancha), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                             FILE_FLAG_OVERLAPPED | SECURITY_SQOS_PRESENT | SECURITY_IDENTIFICATION, nullptr);
    if (h != INVALID_HANDLE_VALUE) return Handle(h);
    const DWORD e = ::GetLastError();
    // Only a busy pipe is worth waiting for; a missing name or a denied access returns at once.
    if (e != ERROR_PIPE_BUSY) return error_win32(e);
    const auto quedan = kit::reloj_del_sistema().ahora() >= limite
                            ? std::chrono::nanoseconds::zero()
                            : limite - kit::reloj_del_sistema().ahora();
    // With 400 microseconds left this gives 0 and the call ends as busy. Zero must not reach
    // WaitNamedPipeW, which would take it as the server's default wait.
    const std::uint32_t ms = milisegundos_de_plazo(quedan);
    if (ms == 0) return ocupado();
    // Success only says that an instance was free, not that it is reserved: another client may
    // take it first, so the loop opens again against the same limit.
    if (!::WaitNamedPipeW(ancho(ancha), ms)) return ocupado();
  }
}

Resultado<Sid> dueno_de_la_tuberia(const Handle& cliente) {
  PSID dueno = nullptr;
  PSECURITY_DESCRIPTOR sd = nullptr;
  const DWORD r = ::GetSecurityInfo(static_cast<HANDLE>(cliente.win()), SE_KERNEL_OBJECT, OWNER_SECURITY_INFORMATION,
                                    &dueno, nullptr, nullptr, nullptr, &sd);
  if (r != ERROR_SUCCESS) return error_win32(r);
  LocalLocal liberar(sd);
  if (dueno == nullptr || !::IsValidSid(dueno))
    return Error::mensaje(std::string(textos::SID_MAL_FORMADO), Categoria::datos_invalidos);
  // dueno points inside sd, so the SID has to be copied before that memory is released.
  return Sid::copiar(dueno, ::GetLengthSid(dueno));
}

Resultado<ParDeTuberias> crear_par_de_tuberias() {
  // Un nombre imprevisible, para que otro proceso no pueda adelantarse a crearlo.
  std::array<std::uint8_t, 16> azar;
  bytes_al_azar(azar);
  const std::string nombre = "\\\\.\\pipe\\tavro-" + std::to_string(::GetCurrentProcessId()) + "-" + a_hex(azar);
  TAVRO_PROBAR(Sid usuario, usuario_del_proceso());
  TAVRO_PROBAR(auto descriptor, DescriptorSeguridad::con_permisos({{usuario, GENERICO_LECTURA_ESCRITURA}}, false));
  SECURITY_ATTRIBUTES sa = atributos(descriptor);
  const std::u16string ancha = a_utf16(nombre);
  // The single instance is taken by the client end opened below, which leaves no room for another
  // client.
  HANDLE servidor = ::CreateNamedPipeW(ancho(ancha), PIPE_ACCESS_DUPLEX | FILE_FLAG_OVERLAPPED | FILE_FLAG_FIRST_PIPE_INSTANCE,
                                       MODO_TUBERIA, 1, 0x40000, 0x40000, 0, &sa);
  if (servidor == INVALID_HANDLE_VALUE) return ultimo_error();
  Handle extremo_servidor(servidor);
  // Solo identificación: el servidor sabe quién tiene el otro extremo, pero
  // nunca puede hacerse pasar por él.
  HANDLE cliente = ::CreateFileW(ancho(ancha), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                                 FILE_FLAG_OVERLAPPED | SECURITY_SQOS_PRESENT | SECURITY_IDENTIFICATION, nullptr);
  // No ConnectNamedPipe is needed: opening the client end already connects it to the existing
  // instance.
  if (cliente == INVALID_HANDLE_VALUE) return ultimo_error();
  return ParDeTuberias{std::move(extremo_servidor), Handle(cliente)};
}

Resultado<Handle> abrir_tuberia_del_panel(std::string_view id, char sufijo) {
  const std::u16string ancha = a_utf16(nombre_tuberia_del_panel(id, sufijo));
  HANDLE h = ::CreateFileW(ancho(ancha), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                           SECURITY_SQOS_PRESENT | SECURITY_IDENTIFICATION, nullptr);
  if (h == INVALID_HANDLE_VALUE) return ultimo_error();
  Handle handle(h);
  // A successful open does not prove that the object is a pipe, so its type is checked before it
  // is handed out.
  if (::GetFileType(h) != FILE_TYPE_PIPE) return no_es_tuberia(textos::NO_ES_TUBERIA);
  return handle;
}

Resultado<Handle> tomar_handle_estandar(Estandar cual) {
  const DWORD id = cual == Estandar::entrada ? STD_INPUT_HANDLE : cual == Estandar::salida ? STD_OUTPUT_HANDLE
                                                                                          : STD_ERROR_HANDLE;
  HANDLE actual = ::GetStdHandle(id);
  if (actual == nullptr || actual == INVALID_HANDLE_VALUE) return ultimo_error();
  if (::GetFileType(actual) != FILE_TYPE_PIPE) return no_es_tuberia(textos::ESTANDAR_NO_ES_TUBERIA);
  static std::once_flag una_vez;
  static HANDLE nulo = INVALID_HANDLE_VALUE;
  static DWORD error_nulo = 0;
  // NUL is opened once and shared by the three standard streams. The error is kept because later
  // calls skip the open and could not read it from GetLastError.
  std::call_once(una_vez, [] {
    nulo = ::CreateFileW(L"NUL", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                         nullptr, OPEN_EXISTING, 0, nullptr);
    if (nulo == INVALID_HANDLE_VALUE) error_nulo = ::GetLastError();
  });
  if (nulo == INVALID_HANDLE_VALUE) return error_win32(error_nulo);
  // From here on, code that asks for this standard handle gets NUL and cannot mix its bytes into
  // the pipe. The original goes to the caller only once the replacement has worked.
  if (!::SetStdHandle(id, nulo)) return ultimo_error();
  return Handle(actual);
}

namespace detalle {

Resultado<std::size_t> con_plazo(const Handle& handle, OperacionConPlazo operacion,
                                 std::optional<std::chrono::nanoseconds> plazo) {
  // Manual reset, so that the wait below does not consume the signal GetOverlappedResult may still
  // need. Each call has its own event, which keeps a simultaneous read and write on one handle
  // apart.
  HANDLE evento = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
  if (evento == nullptr) return ultimo_error();
  HandleLocal cerrar_evento(evento);
  HANDLE h = static_cast<HANDLE>(handle.win());
  OVERLAPPED ov{};
  ov.hEvent = evento;
  const auto* leer = std::get_if<std::span<std::uint8_t>>(&operacion);
  const auto* escribir = std::get_if<std::span<const std::uint8_t>>(&operacion);
  const BOOL ok = leer ? ::ReadFile(h, leer->data(), static_cast<DWORD>(leer->size()), nullptr, &ov)
                       : ::WriteFile(h, escribir->data(), static_cast<DWORD>(escribir->size()), nullptr, &ov);
  // Immediate success and a pending operation follow the same path below, since both report their
  // count through ov.
  if (!ok && ::GetLastError() != ERROR_IO_PENDING) return ultimo_error();
  // Without a deadline this waits forever.
  const DWORD espera = ::WaitForSingleObject(evento, milisegundos_de_plazo(plazo));
  // Also covers a failed wait, not just an expired one.
  if (espera != WAIT_OBJECT_0) ::CancelIoEx(h, &ov);
  DWORD cuenta = 0;
  // TRUE waits for the real end even after a cancellation. Until then the kernel may write to ov
  // and to the caller's buffer, so returning earlier would corrupt memory.
  const BOOL terminado = ::GetOverlappedResult(h, &ov, &cuenta, TRUE);
  // Checked before terminado, because a cancelled operation would otherwise surface as an
  // aborted-operation error instead of an expired deadline.
  if (espera == WAIT_TIMEOUT)
    return Error::mensaje(std::string(textos::SIN_RESPUESTA_A_TIEMPO), Categoria::plazo_agotado);
  if (!terminado) return ultimo_error();
  return static_cast<std::size_t>(cuenta);
}

}  // namespace detalle

}  // namespace tavro::windows
