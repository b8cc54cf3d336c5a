#pragma once
// Errores del sistema de Windows como valores de Tavro: un código de Win32 o
// un HRESULT se vuelve un `tavro::Error::sistema` con su categoría, para que
// los llamadores decidan (p. ej. el código 6 del panel ante un acceso
// denegado) igual en los dos sistemas.

#include <cstdint>

#include "tavro/error.hpp"
#include "tavro/resultado.hpp"

#if defined(_WIN32)
struct IErrorInfo;
#endif

namespace tavro::windows {

// La categoría de un código de Win32 (también envuelto como HRESULT de Win32).
Categoria categoria_de_win32(std::uint32_t codigo);

// Un HRESULT de la facilidad Win32 (0x8007xxxx) da su código de Win32; otro
// valor queda tal cual.
std::int64_t desenvolver_hresult(std::int32_t hresult);

// El error del sistema de un código de Win32 o de un HRESULT, con la
// descripción del sistema y su categoría.
Error error_win32(std::int64_t codigo);

// Nada para S_OK; cualquier otro HRESULT es un error del sistema (los de la
// facilidad Win32 con su código de Win32).
Hecho error_de_hresult(std::int32_t hresult);
#if defined(_WIN32)
// Igual, y suelta el objeto de información de error de COM si lo hay.
Hecho error_de_hresult(IErrorInfo* informacion, std::int32_t hresult);
#endif

// La descripción del sistema de un código; la da cada motor.
std::string descripcion_del_sistema(std::int64_t codigo);

}  // namespace tavro::windows
