#pragma once
// Ayudas internas de los motores Win32: cadenas anchas y errores de GetLastError.

#include <windows.h>

#include <string>
#include <string_view>

#include "tavro_windows/errores.hpp"
#include "tavro_windows/texto.hpp"

namespace tavro::windows {

static_assert(sizeof(wchar_t) == sizeof(char16_t));

// El texto como cadena ancha terminada en NUL; vive lo que viva `u16`.
inline const wchar_t* ancho(const std::u16string& u16) { return reinterpret_cast<const wchar_t*>(u16.c_str()); }
inline std::string de_ancho(const wchar_t* texto, std::size_t largo) {
  return de_utf16(std::u16string_view(reinterpret_cast<const char16_t*>(texto), largo));
}

inline Error ultimo_error() { return error_win32(static_cast<std::int64_t>(::GetLastError())); }

// Cierra un HANDLE al salir del ámbito.
class HandleLocal {
 public:
  explicit HandleLocal(HANDLE h) : h_(h) {}
  HandleLocal(const HandleLocal&) = delete;
  HandleLocal& operator=(const HandleLocal&) = delete;
  ~HandleLocal() {
    if (h_ != nullptr && h_ != INVALID_HANDLE_VALUE) ::CloseHandle(h_);
  }
  HANDLE get() const { return h_; }
  HANDLE soltar() { HANDLE h = h_; h_ = nullptr; return h; }

 private:
  HANDLE h_;
};

// Libera con LocalFree al salir del ámbito lo que Windows reservó.
class LocalLocal {
 public:
  LocalLocal() = default;
  explicit LocalLocal(void* p) : p_(p) {}
  LocalLocal(const LocalLocal&) = delete;
  LocalLocal& operator=(const LocalLocal&) = delete;
  ~LocalLocal() {
    if (p_ != nullptr) ::LocalFree(p_);
  }
  void** dir() { return &p_; }

 private:
  void* p_ = nullptr;
};

}  // namespace tavro::windows
