/*
 * Gets the SID of a named capability from Windows itself. The system function is looked up at run
 * time, its first capability SID is copied into the result, and the memory it allocated is
 * released on leaving the function.
 */
#include "win.hpp"

#include "tavro_windows/capacidades.hpp"
#include "tavro_windows/textos.hpp"

namespace tavro::windows {

Resultado<Sid> sid_de_capacidad_con_nombre(std::string_view nombre) {
  // DeriveCapabilitySidsFromName está en kernelbase.dll y no en las
  // bibliotecas de importación de mingw.
  using DerivarFn = BOOL(WINAPI*)(LPCWSTR, PSID**, DWORD*, PSID**, DWORD*);
  // The lookup runs once, on the first call, and its outcome is kept for the life of the process,
  // even when it is null.
  static DerivarFn derivar = [] {
    HMODULE m = ::GetModuleHandleW(L"kernelbase.dll");
    return m ? reinterpret_cast<DerivarFn>(reinterpret_cast<void*>(::GetProcAddress(m, "DeriveCapabilitySidsFromName")))
             : nullptr;
  }();
  if (derivar == nullptr) return ultimo_error();
  const std::u16string ancha = a_utf16(nombre);
  PSID* grupos = nullptr;
  PSID* capacidades = nullptr;
  DWORD n_grupos = 0, n_capacidades = 0;
  if (!derivar(ancho(ancha), &grupos, &n_grupos, &capacidades, &n_capacidades)) return ultimo_error();
  // Cada identificador devuelto y los dos arreglos se liberan con LocalFree
  // en todo camino.
  struct Liberar {
    PSID* lista;
    DWORD n;
    ~Liberar() {
      if (lista == nullptr) return;
      for (DWORD i = 0; i < n; ++i) ::LocalFree(lista[i]);
      ::LocalFree(lista);
    }
  } liberar_grupos{grupos, n_grupos}, liberar_capacidades{capacidades, n_capacidades};
  if (n_capacidades == 0)
    return Error::mensaje("la capacidad " + std::string(nombre) + " no tiene SID", Categoria::otra);
  PSID primero = capacidades[0];
  // GetLengthSid has no defined result for an invalid SID, so validity is tested first.
  if (primero == nullptr || !::IsValidSid(primero))
    return Error::mensaje(std::string(textos::SID_MAL_FORMADO), Categoria::datos_invalidos);
  // The return value is built before the Liberar destructors run, while primero still points to
  // live memory.
  return Sid::copiar(primero, ::GetLengthSid(primero));
}

}  // namespace tavro::windows
