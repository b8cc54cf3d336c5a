// El perfil AppContainer del proceso de red, en modo LPAC, con sus cuatro
// capacidades, y el permiso de su SID sobre el ejecutable.

#include <windows.h>
#include <aclapi.h>
#include <userenv.h>

#include <vector>

#include "tavro_windows/capacidades.hpp"
#include "tavro_windows/errores.hpp"
#include "tavro_windows/textos.hpp"
#include "tavro_windows/texto.hpp"
#include "windows/sandbox/contenedor.hpp"
#include "windows/sandbox/mecanismos.hpp"

namespace tavro::sandbox {

namespace {
// FILE_READ_DATA, FILE_READ_EA, FILE_EXECUTE, FILE_READ_ATTRIBUTES, READ_CONTROL y SYNCHRONIZE.
constexpr DWORD LEER_Y_EJECUTAR = 0x1200A9;
}  // namespace

// Returns the package SID together with the capability SIDs. The account parameter is not used
// here; the profile depends on the name alone. Each failure is wrapped in the same message with
// its cause beneath.
Resultado<Contenedor> preparar_contenedor(const std::string& nombre, const CuentaDelProcesoDeRed&) {
  auto fallo = [](Error causa) {
    return Error::mensaje("no se pudo preparar el AppContainer del proceso de red").sobre(std::move(causa));
  };
  auto capacidades = windows::sids_de_capacidad(
      {std::begin(windows::CAPACIDADES_DEL_PROCESO_DE_RED), std::end(windows::CAPACIDADES_DEL_PROCESO_DE_RED)});
  if (!capacidades.ok()) return fallo(std::move(capacidades).error());
  // Each entry holds only a pointer to a SID inside `capacidades`, so that vector must stay in
  // place until CreateAppContainerProfile has returned. It is moved only in the final return.
  std::vector<SID_AND_ATTRIBUTES> atributos;
  for (const auto& c : *capacidades) atributos.push_back({c.puntero(), SE_GROUP_ENABLED});

  const std::u16string ancho = windows::a_utf16(nombre);
  const std::u16string descripcion = windows::a_utf16(DESCRIPCION_DEL_PERFIL);
  const auto* n = reinterpret_cast<const wchar_t*>(ancho.c_str());
  PSID psid = nullptr;
  HRESULT hr = ::CreateAppContainerProfile(n, n, reinterpret_cast<const wchar_t*>(descripcion.c_str()), atributos.data(),
                                           static_cast<DWORD>(atributos.size()), &psid);
  // Ya existe: su SID sale del nombre y sus capacidades quedan como estaban.
  if (hr == HRESULT_FROM_WIN32(ERROR_ALREADY_EXISTS)) hr = ::DeriveAppContainerSidFromAppContainerName(n, &psid);
  if (FAILED(hr)) return fallo(windows::error_de_hresult(static_cast<std::int32_t>(hr)).error());
  if (psid == nullptr || !::IsValidSid(psid)) {
    // A SID that was returned but is malformed still has to be freed; null must not reach FreeSid.
    if (psid) ::FreeSid(psid);
    return fallo(Error::mensaje(std::string(windows::textos::SID_MAL_FORMADO), Categoria::datos_invalidos));
  }
  // Copied before FreeSid, so the `Contenedor` does not depend on memory that the system
  // allocated.
  auto sid = windows::Sid::copiar(psid, ::GetLengthSid(psid));
  ::FreeSid(psid);
  if (!sid.ok()) return fallo(std::move(sid).error());
  return Contenedor{std::move(sid).valor(), std::move(capacidades).valor()};
}

// Reads the file's DACL, merges one entry for the package SID into it and writes the result back.
// The entries that other accounts already have are kept.
Hecho dar_acceso_al_binario(const Contenedor& contenedor, const CuentaDelProcesoDeRed&, const std::string& ejecutable) {
  auto fallo = [](DWORD codigo) {
    return Error::mensaje("no se pudo dar acceso al binario").sobre(windows::error_win32(codigo));
  };
  std::u16string ruta = windows::a_utf16(ejecutable);
  auto* r = reinterpret_cast<wchar_t*>(ruta.data());
  // `actual` points inside `descriptor` and is not freed by itself. The descriptor must therefore
  // outlive SetEntriesInAclW, while `nueva` is a separate allocation with its own LocalFree.
  PACL actual = nullptr;
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  DWORD e = ::GetNamedSecurityInfoW(r, SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr, &actual, nullptr,
                                    &descriptor);
  if (e != ERROR_SUCCESS) return fallo(e);
  EXPLICIT_ACCESS_W acceso{};
  acceso.grfAccessPermissions = LEER_Y_EJECUTAR;
  // GRANT_ACCESS adds to the rights the SID already has, so repeating the launch does not take any
  // away.
  acceso.grfAccessMode = GRANT_ACCESS;
  acceso.grfInheritance = NO_INHERITANCE;
  acceso.Trustee.TrusteeForm = TRUSTEE_IS_SID;
  acceso.Trustee.TrusteeType = TRUSTEE_IS_WELL_KNOWN_GROUP;
  // With TRUSTEE_IS_SID this field carries the address of a SID, despite its string type.
  acceso.Trustee.ptstrName = static_cast<LPWSTR>(contenedor.paquete.puntero());
  PACL nueva = nullptr;
  e = ::SetEntriesInAclW(1, &acceso, actual, &nueva);
  // The file is touched only if the merge worked. `e` keeps the first error past both frees, so
  // memory is released before the result is judged.
  if (e == ERROR_SUCCESS)
    e = ::SetNamedSecurityInfoW(r, SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr, nueva, nullptr);
  if (nueva) ::LocalFree(nueva);
  ::LocalFree(descriptor);
  if (e != ERROR_SUCCESS) return fallo(e);
  return {};
}

}  // namespace tavro::sandbox
