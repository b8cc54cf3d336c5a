#include <windows.h>

#include "tavro_pruebas/wine.hpp"

namespace tavro::pruebas {

std::optional<std::string> version_de_wine() {
  // Wine se reconoce por la exportación propia de su ntdll; Windows no la tiene.
  static const std::optional<std::string> version = []() -> std::optional<std::string> {
    const HMODULE ntdll = ::GetModuleHandleW(L"ntdll.dll");
    if (ntdll == nullptr) return std::nullopt;
    const FARPROC proc = ::GetProcAddress(ntdll, "wine_get_version");
    if (proc == nullptr) return std::nullopt;
    // Paso por void(*)(): la conversión genérica entre tipos de función.
    using Funcion = const char* (*)();
    const auto wine_get_version = reinterpret_cast<Funcion>(reinterpret_cast<void (*)()>(proc));
    const char* texto = wine_get_version();
    return std::string(texto != nullptr ? texto : "?");
  }();
  return version;
}

}  // namespace tavro::pruebas
