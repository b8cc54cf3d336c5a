/*
 * Opens, reads and creates files and folders on Windows with explicit control over who may touch
 * them. A protected read goes through one handle from start to end: abrir_sin_enlaces refuses
 * links and folders, leer_protegido checks the owner and DACL of what was opened, and leer_abierto
 * takes the bytes from that same handle, so check and read concern one object even if the path
 * changes meanwhile. The folder functions pass the security descriptor at creation, which leaves
 * no moment with default permissions.
 */
#include "win.hpp"
#include "descriptor_win.hpp"

#include <aclapi.h>

#include <algorithm>
#include <filesystem>
#include <vector>

#include "tavro_windows/archivos.hpp"
#include "tavro_windows/seguridad.hpp"
#include "tavro_windows/textos.hpp"

namespace tavro::windows {

namespace {

bool es_carpeta(const std::u16string& ruta) {
  const DWORD a = ::GetFileAttributesW(ancho(ruta));
  // INVALID_FILE_ATTRIBUTES has all its bits set and would pass the directory test, so it is ruled
  // out first.
  return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY);
}

}  // namespace

std::string carpeta_de_programa() { return "C:\\ProgramData\\Tavro"; }

Resultado<Handle> abrir_sin_enlaces(const std::string& ruta, std::uint32_t acceso, Disposicion disposicion,
                                    const DescriptorSeguridad* descriptor, std::uint32_t compartir) {
  const std::u16string ancha = a_utf16(ruta);
  SECURITY_ATTRIBUTES sa{};
  if (descriptor) sa = atributos(*descriptor);
  // With FILE_FLAG_OPEN_REPARSE_POINT a link is opened itself instead of its target; without it
  // the reparse check below would see the target's attributes and find nothing. The security
  // attributes count only when the call creates the file.
  HANDLE h = ::CreateFileW(ancho(ancha), acceso, compartir, descriptor ? &sa : nullptr,
                           static_cast<DWORD>(disposicion), FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (h == INVALID_HANDLE_VALUE) return ultimo_error();
  Handle handle(h);
  BY_HANDLE_FILE_INFORMATION info{};
  if (!::GetFileInformationByHandle(h, &info)) return ultimo_error();
  if (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) return detalle::es_un_enlace(ruta);
  if (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) return detalle::no_es_archivo_normal(ruta);
  return handle;
}

Resultado<Secreto> leer_protegido(const std::string& ruta) {
  const std::string contexto = "no se pudo abrir " + ruta;
  auto abierto = abrir_sin_enlaces(ruta, LECTURA_DE_ARCHIVO, Disposicion::abrir_existente, nullptr, COMPARTIR_LECTURA);
  if (!abierto.ok()) return std::move(abierto).error().contexto(contexto);
  Handle h = std::move(abierto).valor();
  // Grouping the checks in a lambda gives each early return in it the same "no se pudo abrir"
  // context below.
  auto revisar = [&]() -> Hecho {
    TAVRO_PROBAR(auto confianza, detalle::confianza_de_lectura());
    PSID dueno = nullptr;
    PACL dacl = nullptr;
    PSECURITY_DESCRIPTOR sd = nullptr;
    const DWORD r = ::GetSecurityInfo(static_cast<HANDLE>(h.win()), SE_FILE_OBJECT,
                                      OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION, &dueno, nullptr,
                                      &dacl, nullptr, &sd);
    if (r != ERROR_SUCCESS) return error_win32(r);
    // dueno and dacl point into the block at sd, so both are used only inside this scope.
    LocalLocal liberar(sd);
    // El dueño vive dentro del descriptor: sus bytes llegan hasta el final de él.
    TAVRO_PROBAR(Sid sid_dueno, Sid::copiar(dueno, dueno ? ::GetLengthSid(dueno) : 0));
    // A null DACL means unrestricted access, while an empty one grants nothing. The empty optional
    // keeps the first case apart for revisar_protegido.
    std::optional<LecturaDacl> lectura;
    if (dacl != nullptr) {
      TAVRO_PROBAR(auto leida, leer_dacl({reinterpret_cast<const std::uint8_t*>(dacl), dacl->AclSize}));
      lectura = std::move(leida);
    }
    return revisar_protegido(ruta, sid_dueno, lectura, confianza);
  };
  auto revision = revisar();
  if (!revision.ok()) return std::move(revision).error().contexto(contexto);
  return detalle::leer_abierto(h, ruta, MAXIMO_PROTEGIDO);
}

Resultado<Secreto> detalle::leer_abierto(const Handle& h, const std::string& ruta, std::size_t maximo) {
  LARGE_INTEGER tam{};
  if (!::GetFileSizeEx(static_cast<HANDLE>(h.win()), &tam)) return ultimo_error();
  // A file of exactly maximo bytes still passes.
  if (static_cast<unsigned long long>(tam.QuadPart) > maximo) return demasiado_grande(ruta);
  return leer_hasta_el_limite(
      static_cast<std::size_t>(tam.QuadPart), maximo, ruta,
      [&](std::uint8_t* destino, std::size_t largo) -> Resultado<std::size_t> {
        DWORD n = 0;
        // Each request is capped at 1 MiB, so the cast to DWORD cannot truncate: a request for
        // 3,000,000 bytes asks for 1,048,576.
        const DWORD pedir = static_cast<DWORD>(std::min<std::size_t>(largo, 1 << 20));
        if (!::ReadFile(static_cast<HANDLE>(h.win()), destino, pedir, &n, nullptr)) return ultimo_error();
        return static_cast<std::size_t>(n);
      });
}

// Walks up from ruta to the nearest existing ancestor, then creates from the outside in. With only
// C:\a present, C:\a\b\c collects c and b, and the reverse loop makes b before c.
Hecho crear_carpetas_privadas(const std::string& ruta) {
  std::vector<std::filesystem::path> faltan;
  for (std::filesystem::path p(std::u16string_view(a_utf16(ruta))); !p.empty();) {
    if (::GetFileAttributesW(p.c_str()) != INVALID_FILE_ATTRIBUTES) break;
    const DWORD e = ::GetLastError();
    // Only the two "not found" codes mean the folder is missing; another error, such as denied
    // access, ends the call before anything is created.
    if (e != ERROR_FILE_NOT_FOUND && e != ERROR_PATH_NOT_FOUND) return error_win32(e);
    faltan.push_back(p);
    const auto padre = p.parent_path();
    // The parent of a root is the root itself, so this ends the climb.
    if (padre == p) break;
    p = padre;
  }
  if (faltan.empty()) return {};
  TAVRO_PROBAR(auto descriptor, descriptor_privado(true));
  SECURITY_ATTRIBUTES sa = atributos(descriptor);
  for (auto it = faltan.rbegin(); it != faltan.rend(); ++it) {
    if (::CreateDirectoryW(it->c_str(), &sa)) continue;
    const DWORD e = ::GetLastError();
    // Another process may have created the folder since the first loop; that is accepted if it is
    // a folder and not a file.
    if (e == ERROR_ALREADY_EXISTS && es_carpeta(it->u16string())) continue;
    return error_win32(e);
  }
  return {};
}

Hecho preparar_carpeta_de_datos() { return preparar_carpeta_de_datos(carpeta_de_programa()); }

Hecho preparar_carpeta_de_datos(const std::string& ruta) {
  TAVRO_PROBAR(auto descriptor, detalle::descriptor_de_datos());
  const std::u16string ancha = a_utf16(ruta);
  WIN32_FILE_ATTRIBUTE_DATA datos{};
  if (!::GetFileAttributesExW(ancho(ancha), GetFileExInfoStandard, &datos)) {
    const DWORD e = ::GetLastError();
    if (e != ERROR_FILE_NOT_FOUND && e != ERROR_PATH_NOT_FOUND) return error_win32(e);
    SECURITY_ATTRIBUTES sa = atributos(descriptor);
    if (::CreateDirectoryW(ancho(ancha), &sa)) return {};
    const DWORD c = ::GetLastError();
    if (c != ERROR_ALREADY_EXISTS) return error_win32(c);
    // The folder appeared between the two calls. Its attributes are read again so that it goes
    // through the same check and permission reset as one that was there from the start.
    if (!::GetFileAttributesExW(ancho(ancha), GetFileExInfoStandard, &datos)) return ultimo_error();
  }
  // The mask keeps the directory bit (0x10) and the reparse point bit (0x400). A plain folder
  // gives 0x10 and passes; a junction gives 0x410 and a file 0, and both are refused.
  if ((datos.dwFileAttributes & 0x410) != FILE_ATTRIBUTE_DIRECTORY) return detalle::no_es_carpeta_normal(ruta);
  TAVRO_PROBAR(Sid administradores, Sid::de_texto(SID_ADMINISTRADORES));
  // SetNamedSecurityInfoW takes a non-const, zero-terminated name, hence the copy.
  std::vector<wchar_t> ruta_escribible(ancha.begin(), ancha.end());
  ruta_escribible.push_back(0);
  // An existing folder keeps its old permissions until this call replaces owner and DACL; the
  // PROTECTED flag stops entries inherited from the parent folder.
  const DWORD r = ::SetNamedSecurityInfoW(
      ruta_escribible.data(), SE_FILE_OBJECT,
      OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION | PROTECTED_DACL_SECURITY_INFORMATION,
      administradores.puntero(), nullptr, static_cast<PACL>(descriptor.puntero_dacl()), nullptr);
  if (r != ERROR_SUCCESS) return error_win32(r);
  return {};
}

}  // namespace tavro::windows
