/*
 * Reads a whole file on Windows through a single open handle. The type, the owner and permissions
 * when required, and the size are checked on that handle before the first byte is read, so every
 * check concerns the same file that is then read, even if the path is replaced meanwhile.
 */
#include <windows.h>
#include <aclapi.h>

#include "configuracion/lectura.hpp"
#include "tavro_windows/cuentas.hpp"
#include "tavro_windows/descriptor.hpp"
#include "tavro_windows/errores.hpp"
#include "tavro_windows/handle.hpp"

namespace tavro {

namespace {

// Call it right after the failing function, before another Windows call can overwrite the thread's
// last error.
Error ultimo() { return windows::error_win32(::GetLastError()); }

// Los derechos que dejan cambiar el archivo o sus permisos.
constexpr std::uint32_t DERECHOS_DE_ESCRITURA = windows::GENERICO_TODO | windows::GENERICO_ESCRITURA |
                                                0x0002 /* FILE_WRITE_DATA */ | 0x0004 /* FILE_APPEND_DATA */ |
                                                0x00010000 /* DELETE */ | 0x00040000 /* WRITE_DAC */ |
                                                0x00080000 /* WRITE_OWNER */;

// Frees the descriptor that GetSecurityInfo allocates, on every way out of the function.
struct LiberarLocal {
  PSECURITY_DESCRIPTOR sd = nullptr;
  ~LiberarLocal() {
    if (sd != nullptr) ::LocalFree(sd);
  }
};

// A SID text that fails to parse is passed over, so a failure there can only make the answer
// false.
bool es_de_administracion(const windows::Sid& sid) {
  for (auto texto : {windows::SID_SISTEMA, windows::SID_ADMINISTRADORES}) {
    auto otro = windows::Sid::de_texto(texto);
    if (otro.ok() && sid.igual(*otro)) return true;
  }
  return false;
}

// Dueño SYSTEM o Administradores y ninguna otra cuenta con derechos de
// escritura en la DACL; una DACL nula deja escribir a cualquiera.
Hecho comprobar_de_administracion(HANDLE h) {
  // Owner and DACL will point inside the descriptor held by liberar: they must not be freed on
  // their own or used after it is destroyed.
  PSID dueno = nullptr;
  PACL dacl = nullptr;
  LiberarLocal liberar;
  const DWORD r = ::GetSecurityInfo(h, SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION, &dueno,
                                    nullptr, &dacl, nullptr, &liberar.sd);
  if (r != ERROR_SUCCESS) return windows::error_win32(r);
  TAVRO_PROBAR(windows::Sid sid_dueno, windows::Sid::copiar(dueno, dueno ? ::GetLengthSid(dueno) : 0));
  if (!es_de_administracion(sid_dueno)) return detalle::dueno_ajeno(sid_dueno.texto_o_vacio());
  // Must precede the read of AclSize, which would dereference the null pointer.
  if (dacl == nullptr) return detalle::escribible_por(std::string(windows::SID_TODOS));
  TAVRO_PROBAR(auto lectura, windows::leer_dacl({reinterpret_cast<const std::uint8_t*>(dacl), dacl->AclSize}));
  // An entry type that cannot be evaluated rejects the file instead of being ignored.
  if (lectura.tipo_extrano)
    return Error::mensaje("el archivo tiene permisos de un tipo que no se puede comprobar (" +
                              std::to_string(*lectura.tipo_extrano) + ")",
                          Categoria::permiso_denegado);
  // One shared bit is enough to refuse: a mask of 0x0006 held by another account matches both
  // data-writing rights, while 0x0001 matches none and passes.
  for (const auto& p : lectura.admitidos)
    if ((p.mascara & DERECHOS_DE_ESCRITURA) != 0 && !es_de_administracion(p.sid))
      return detalle::escribible_por(p.sid.texto_o_vacio());
  return {};
}

}  // namespace

Resultado<std::string> leer_bytes_de_archivo(const std::filesystem::path& ruta, Exigencia exigencia,
                                            std::size_t maximo) {
  // Sharing read, write and delete lets this open coexist with programs that already hold the
  // file, so its content may change while it is being read.
  HANDLE bruto = ::CreateFileW(ruta.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                               nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (bruto == INVALID_HANDLE_VALUE) return ultimo();
  windows::Handle h(bruto);
  BY_HANDLE_FILE_INFORMATION info{};
  if (::GetFileType(bruto) != FILE_TYPE_DISK) return detalle::no_es_archivo_normal();
  if (!::GetFileInformationByHandle(bruto, &info)) return ultimo();
  if (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) return detalle::no_es_archivo_normal();
  if (exigencia == Exigencia::de_administracion) TAVRO_COMPROBAR(comprobar_de_administracion(bruto));
  // Joins the two 32-bit halves: high 1 and low 0 give 4294967296 bytes.
  const std::uint64_t tam = (static_cast<std::uint64_t>(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
  if (tam > maximo) return detalle::demasiado_grande();
  std::string texto;
  char bufer[8192];
  for (;;) {
    DWORD n = 0;
    if (!::ReadFile(bruto, bufer, sizeof bufer, &n, nullptr)) return ultimo();
    // A successful read of zero bytes marks the end of the file.
    if (n == 0) break;
    texto.append(bufer, n);
    // The limit is checked again because the file may have grown since its size was taken; the
    // text exceeds it by at most one buffer before stopping.
    if (texto.size() > maximo) return detalle::demasiado_grande();
  }
  return texto;
}

}  // namespace tavro
