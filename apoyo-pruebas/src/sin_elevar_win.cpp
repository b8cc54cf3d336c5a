/*
 * Decides from the process token and a marker variable whether the current test continues here;
 * otherwise it starts the same executable with the linked token, filtered to that one test, and
 * turns the child's exit code into a result of the parent. The marker reaches the child through
 * the inherited environment and keeps it from relaunching in turn. The environment belongs to the
 * whole process, so no other thread should depend on it while the child is created.
 */
#include <windows.h>

#include <cstdlib>
#include <optional>
#include <string>

#include "tavro_pruebas/sin_elevar.hpp"

namespace tavro::pruebas {

namespace {

constexpr const wchar_t* MARCA_HIJO = L"TAVRO_PRUEBA_SIN_ELEVAR";
constexpr const wchar_t* RESULTADOS = L"TAVRO_RESULTADOS_PRUEBAS";
constexpr DWORD PLAZO_MS = 120000;

// Owns one handle and closes it on scope exit; copying is deleted because two owners would close
// the same handle twice.
class Cerrar {
 public:
  explicit Cerrar(HANDLE h) : h_(h) {}
  Cerrar(const Cerrar&) = delete;
  Cerrar& operator=(const Cerrar&) = delete;
  ~Cerrar() {
    if (h_ != nullptr && h_ != INVALID_HANDLE_VALUE) ::CloseHandle(h_);
  }
  HANDLE get() const { return h_; }

 private:
  HANDLE h_;
};

// An empty result means the query failed, which the caller keeps apart from a plain "not
// elevated".
std::optional<bool> elevado(HANDLE token) {
  TOKEN_ELEVATION e{};
  DWORD n = 0;
  if (!::GetTokenInformation(token, TokenElevation, &e, sizeof e, &n)) return std::nullopt;
  return e.TokenIsElevated != 0;
}

std::optional<std::wstring> variable(const wchar_t* nombre) {
  const DWORD n = ::GetEnvironmentVariableW(nombre, nullptr, 0);
  if (n == 0) return std::nullopt;
  std::wstring valor(n, L'\0');
  // The first call counts the terminating null and the second does not: for "abc", n is 4 and the
  // string ends with length 3.
  valor.resize(::GetEnvironmentVariableW(nombre, valor.data(), n));
  return valor;
}

// Widens char by char, so it is right only for ASCII text.
std::wstring ancho(const std::string& ascii) { return std::wstring(ascii.begin(), ascii.end()); }

// Crea el hijo con el entorno propio más la marca y sin el registro de
// resultados (que es del padre); luego lo deja como estaba.
bool crear_hijo(HANDLE token, std::wstring linea, PROCESS_INFORMATION& pi) {
  const auto resultados = variable(RESULTADOS);
  ::SetEnvironmentVariableW(RESULTADOS, nullptr);
  ::SetEnvironmentVariableW(MARCA_HIJO, L"1");
  STARTUPINFOW si{};
  si.cb = sizeof si;
  si.dwFlags = STARTF_USESTDHANDLES;
  si.hStdInput = ::GetStdHandle(STD_INPUT_HANDLE);
  si.hStdOutput = ::GetStdHandle(STD_OUTPUT_HANDLE);
  si.hStdError = ::GetStdHandle(STD_ERROR_HANDLE);
  // The child receives only handles marked inheritable, even though inheritance is switched on in
  // the creation call.
  for (HANDLE h : {si.hStdInput, si.hStdOutput, si.hStdError})
    if (h != nullptr && h != INVALID_HANDLE_VALUE) ::SetHandleInformation(h, HANDLE_FLAG_INHERIT, HANDLE_FLAG_INHERIT);
  // The wide call may write into the command line buffer, so it gets the function's own copy.
  const BOOL ok = ::CreateProcessAsUserW(token, nullptr, linea.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr,
                                         &si, &pi);
  // Saved before the environment is restored, since those calls can overwrite the error that the
  // caller reports.
  const DWORD error = ::GetLastError();
  ::SetEnvironmentVariableW(MARCA_HIJO, nullptr);
  if (resultados) ::SetEnvironmentVariableW(RESULTADOS, resultados->c_str());
  ::SetLastError(error);
  return ok != FALSE;
}

}  // namespace

Relanzado relanzar_sin_elevar() {
  HANDLE propio = nullptr;
  if (!::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, &propio)) {
    // Failures return `si` so that the macro leaves the test body with the failure already
    // recorded.
    ADD_FAILURE() << "OpenProcessToken: " << ::GetLastError();
    return Relanzado::si;
  }
  Cerrar cerrar_propio(propio);
  const auto esta_elevado = elevado(propio);
  if (!esta_elevado) {
    ADD_FAILURE() << "TokenElevation: " << ::GetLastError();
    return Relanzado::si;
  }
  // Checked before the plain elevation test, so a child that is still elevated fails instead of
  // launching another.
  if (variable(MARCA_HIJO)) {
    // El hijo debe haber nacido sin elevar; si no, la prueba no probaría nada.
    if (*esta_elevado) ADD_FAILURE() << "el hijo relanzado sigue elevado";
    return *esta_elevado ? Relanzado::si : Relanzado::no;
  }
  if (!*esta_elevado) return Relanzado::no;

  // El token limitado llega como token de suplantación; el hijo necesita uno
  // primario. En Windows, sin SeTcbPrivilege llega solo de identificación y
  // no se puede duplicar: entonces no hay forma de relanzar.
  TOKEN_LINKED_TOKEN enlazado{};
  DWORD n = 0;
  if (!::GetTokenInformation(propio, TokenLinkedToken, &enlazado, sizeof enlazado, &n)) return Relanzado::imposible;
  Cerrar cerrar_enlazado(enlazado.LinkedToken);
  HANDLE primario = nullptr;
  if (!::DuplicateTokenEx(enlazado.LinkedToken, TOKEN_ALL_ACCESS, nullptr, SecurityImpersonation, TokenPrimary,
                          &primario))
    return Relanzado::imposible;
  Cerrar cerrar_primario(primario);

  std::wstring exe(MAX_PATH, L'\0');
  for (;;) {
    const DWORD largo = ::GetModuleFileNameW(nullptr, exe.data(), static_cast<DWORD>(exe.size()));
    if (largo == 0) {
      ADD_FAILURE() << "GetModuleFileNameW: " << ::GetLastError();
      return Relanzado::si;
    }
    // A truncated path returns the full buffer size, so only a smaller value is complete;
    // otherwise the buffer doubles, from 260 to 520 and so on.
    if (largo < exe.size()) {
      exe.resize(largo);
      break;
    }
    exe.resize(exe.size() * 2);
  }
  const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
  // The quotes keep a path with spaces as one argument.
  const std::wstring linea = L"\"" + exe + L"\" --gtest_filter=" + ancho(info->test_suite_name()) + L"." +
                             ancho(info->name());
  PROCESS_INFORMATION pi{};
  if (!crear_hijo(primario, linea, pi)) {
    ADD_FAILURE() << "no se pudo crear el hijo sin elevar: " << ::GetLastError();
    return Relanzado::si;
  }
  Cerrar proceso(pi.hProcess);
  Cerrar hilo(pi.hThread);
  if (::WaitForSingleObject(pi.hProcess, PLAZO_MS) != WAIT_OBJECT_0) {
    ::TerminateProcess(pi.hProcess, 1);
    ADD_FAILURE() << "el hijo sin elevar no terminó en " << PLAZO_MS / 1000 << " s";
    return Relanzado::si;
  }
  // Starts at 1 so that a failed query counts as a failed test.
  DWORD codigo = 1;
  ::GetExitCodeProcess(pi.hProcess, &codigo);
  EXPECT_EQ(codigo, 0u) << "falló la prueba en el hijo sin elevar (su salida está arriba)";
  return Relanzado::si;
}

}  // namespace tavro::pruebas
