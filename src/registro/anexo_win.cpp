#include <windows.h>
#include <sddl.h>

#include <atomic>
#include <string>
#include <vector>

#include "registro/anexo.hpp"
#include "registro/error_de_windows.hpp"

namespace tavro::registro {

namespace {
// Descriptor privado: control total para SYSTEM y, en un proceso elevado,
// Administradores; si no, SYSTEM y el usuario del proceso.
class DescriptorPrivado {
 public:
  static Resultado<DescriptorPrivado> crear(bool carpeta) {
    TAVRO_PROBAR(const std::wstring segunda, segunda_cuenta());
    const wchar_t* permiso = carpeta ? L"(A;OICI;GA;;;" : L"(A;;FA;;;";
    const std::wstring sddl = std::wstring(L"D:P") + permiso + L"SY)" + permiso + segunda + L")";
    PSECURITY_DESCRIPTOR sd = nullptr;
    if (!::ConvertStringSecurityDescriptorToSecurityDescriptorW(sddl.c_str(), SDDL_REVISION_1, &sd, nullptr))
      return error_de_windows(::GetLastError());
    return DescriptorPrivado(sd);
  }
  DescriptorPrivado(DescriptorPrivado&& o) noexcept : sd_(o.sd_) { o.sd_ = nullptr; }
  DescriptorPrivado& operator=(DescriptorPrivado&&) = delete;
  ~DescriptorPrivado() {
    if (sd_ != nullptr) ::LocalFree(sd_);
  }
  SECURITY_ATTRIBUTES atributos() const { return SECURITY_ATTRIBUTES{sizeof(SECURITY_ATTRIBUTES), sd_, FALSE}; }

 private:
  explicit DescriptorPrivado(PSECURITY_DESCRIPTOR sd) : sd_(sd) {}

  static Resultado<std::wstring> segunda_cuenta() {
    HANDLE token = nullptr;
    if (!::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, &token)) return error_de_windows(::GetLastError());
    struct Cierre {
      HANDLE h;
      ~Cierre() { ::CloseHandle(h); }
    } cierre{token};
    TOKEN_ELEVATION elevacion{};
    DWORD largo = 0;
    if (!::GetTokenInformation(token, TokenElevation, &elevacion, sizeof elevacion, &largo))
      return error_de_windows(::GetLastError());
    std::vector<unsigned char> bufer(256);
    if (!::GetTokenInformation(token, TokenUser, bufer.data(), static_cast<DWORD>(bufer.size()), &largo)) {
      if (::GetLastError() != ERROR_INSUFFICIENT_BUFFER) return error_de_windows(::GetLastError());
      bufer.resize(largo);
      if (!::GetTokenInformation(token, TokenUser, bufer.data(), static_cast<DWORD>(bufer.size()), &largo))
        return error_de_windows(::GetLastError());
    }
    const auto* usuario = reinterpret_cast<const TOKEN_USER*>(bufer.data());
    if (::IsWellKnownSid(usuario->User.Sid, WinLocalSystemSid) || elevacion.TokenIsElevated) return std::wstring(L"BA");
    LPWSTR texto = nullptr;
    if (!::ConvertSidToStringSidW(usuario->User.Sid, &texto)) return error_de_windows(::GetLastError());
    std::wstring s = texto;
    ::LocalFree(texto);
    return s;
  }

  PSECURITY_DESCRIPTOR sd_;
};
}  // namespace

Resultado<ArchivoAnexo> ArchivoAnexo::abrir(const std::filesystem::path& ruta) {
  TAVRO_PROBAR(const DescriptorPrivado descriptor, DescriptorPrivado::crear(false));
  SECURITY_ATTRIBUTES sa = descriptor.atributos();
  // FILE_FLAG_OPEN_REPARSE_POINT: se abre el enlace mismo, nunca su destino.
  HANDLE h = ::CreateFileW(ruta.c_str(), FILE_APPEND_DATA | SYNCHRONIZE, FILE_SHARE_READ | FILE_SHARE_WRITE, &sa,
                           OPEN_ALWAYS, FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (h == INVALID_HANDLE_VALUE) return error_de_windows(::GetLastError());
  ArchivoAnexo archivo(reinterpret_cast<std::intptr_t>(h));
  BY_HANDLE_FILE_INFORMATION info{};
  if (!::GetFileInformationByHandle(h, &info)) return error_de_windows(::GetLastError());
  if (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT)
    return Error::mensaje(ruta.string() + " es un enlace", Categoria::entrada_invalida);
  if (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
    return Error::mensaje(ruta.string() + " no es un archivo normal", Categoria::entrada_invalida);
  return archivo;
}

Resultado<bool> ArchivoAnexo::crear_con(const std::filesystem::path& ruta, std::string_view contenido) {
  // Un temporal privado en la misma carpeta que se mueve al nombre final sin
  // sustituir: si otro proceso lo creó antes, el movimiento falla y se borra.
  static std::atomic<unsigned> contador{0};
  const std::filesystem::path temporal =
      ruta.parent_path() / (L".tavro-nuevo-" + std::to_wstring(::GetCurrentProcessId()) + L"-" +
                            std::to_wstring(::GetTickCount64()) + L"-" + std::to_wstring(contador++));
  TAVRO_PROBAR(const DescriptorPrivado descriptor, DescriptorPrivado::crear(false));
  SECURITY_ATTRIBUTES sa = descriptor.atributos();
  HANDLE h = ::CreateFileW(temporal.c_str(), GENERIC_WRITE, 0, &sa, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return error_de_windows(::GetLastError());
  Hecho escrito = ArchivoAnexo(reinterpret_cast<std::intptr_t>(h)).escribir_todo(contenido);
  if (!escrito) {
    ::DeleteFileW(temporal.c_str());
    return std::move(escrito).error();
  }
  if (::MoveFileExW(temporal.c_str(), ruta.c_str(), 0)) return true;
  const DWORD e = ::GetLastError();
  ::DeleteFileW(temporal.c_str());
  if (e == ERROR_ALREADY_EXISTS || e == ERROR_FILE_EXISTS) return false;
  return error_de_windows(e);
}

Resultado<std::uint64_t> ArchivoAnexo::tamano() const {
  LARGE_INTEGER t{};
  if (!::GetFileSizeEx(reinterpret_cast<HANDLE>(manejador_), &t)) return error_de_windows(::GetLastError());
  return static_cast<std::uint64_t>(t.QuadPart);
}

Hecho ArchivoAnexo::escribir_todo(std::string_view datos) {
  while (!datos.empty()) {
    const DWORD pedir = datos.size() > 0x40000000 ? 0x40000000 : static_cast<DWORD>(datos.size());
    DWORD escritos = 0;
    if (!::WriteFile(reinterpret_cast<HANDLE>(manejador_), datos.data(), pedir, &escritos, nullptr)) {
      const DWORD e = ::GetLastError();
      if (e == ERROR_OPERATION_ABORTED) continue;
      return error_de_windows(e);
    }
    if (escritos == 0) return Error::mensaje("failed to write whole buffer", Categoria::otra);
    datos.remove_prefix(escritos);
  }
  return {};
}

void ArchivoAnexo::cerrar() noexcept {
  if (manejador_ != invalido) ::CloseHandle(reinterpret_cast<HANDLE>(manejador_));
  manejador_ = invalido;
}

Hecho crear_carpetas_privadas(const std::filesystem::path& carpeta) {
  std::vector<std::filesystem::path> faltan;
  for (std::filesystem::path p = carpeta; !p.empty(); p = p.parent_path()) {
    const DWORD atributos = ::GetFileAttributesW(p.c_str());
    if (atributos != INVALID_FILE_ATTRIBUTES) break;
    const DWORD e = ::GetLastError();
    if (e != ERROR_FILE_NOT_FOUND && e != ERROR_PATH_NOT_FOUND) return error_de_windows(e);
    faltan.push_back(p);
    if (p == p.parent_path()) break;
  }
  if (faltan.empty()) return {};
  TAVRO_PROBAR(const DescriptorPrivado descriptor, DescriptorPrivado::crear(true));
  SECURITY_ATTRIBUTES sa = descriptor.atributos();
  for (auto it = faltan.rbegin(); it != faltan.rend(); ++it) {
    if (::CreateDirectoryW(it->c_str(), &sa)) continue;
    const DWORD e = ::GetLastError();
    const DWORD atributos = ::GetFileAttributesW(it->c_str());
    if (e == ERROR_ALREADY_EXISTS && atributos != INVALID_FILE_ATTRIBUTES && (atributos & FILE_ATTRIBUTE_DIRECTORY))
      continue;
    return error_de_windows(e);
  }
  return {};
}

void escribir_error_estandar(std::string_view texto) {
  // El manejador de cada momento: el del panel, si la entrada lo cambió.
  HANDLE h = ::GetStdHandle(STD_ERROR_HANDLE);
  if (h == nullptr || h == INVALID_HANDLE_VALUE) return;
  while (!texto.empty()) {
    DWORD escritos = 0;
    if (!::WriteFile(h, texto.data(), static_cast<DWORD>(texto.size()), &escritos, nullptr) || escritos == 0) return;
    texto.remove_prefix(escritos);
  }
}

}  // namespace tavro::registro
