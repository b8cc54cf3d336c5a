#pragma once
// Ayudas de COM para los motores Win32: punteros que sueltan su referencia,
// BSTR que se liberan, y el error de un HRESULT con la información de error
// de COM soltada.

#include <windows.h>
#include <oleauto.h>

#include <string>
#include <string_view>

#include "tavro_windows/errores.hpp"
#include "tavro_windows/texto.hpp"

namespace tavro::windows::com {

template <class T>
class Ptr {
 public:
  Ptr() = default;
  Ptr(const Ptr&) = delete;
  Ptr& operator=(const Ptr&) = delete;
  Ptr(Ptr&& o) noexcept : p_(o.p_) { o.p_ = nullptr; }
  ~Ptr() {
    if (p_) p_->Release();
  }
  T** dir() { return &p_; }
  void** dir_void() { return reinterpret_cast<void**>(&p_); }
  T* operator->() const { return p_; }
  T* get() const { return p_; }
  explicit operator bool() const { return p_ != nullptr; }

 private:
  T* p_ = nullptr;
};

class Bstr {
 public:
  Bstr() = default;
  explicit Bstr(std::string_view texto) {
    const std::u16string u = a_utf16(texto);
    b_ = ::SysAllocStringLen(reinterpret_cast<const OLECHAR*>(u.data()), static_cast<UINT>(u.size()));
  }
  Bstr(const Bstr&) = delete;
  Bstr& operator=(const Bstr&) = delete;
  ~Bstr() { ::SysFreeString(b_); }
  BSTR get() const { return b_; }
  BSTR* dir() { return &b_; }
  std::string texto() const {
    if (!b_) return {};
    return de_utf16(std::u16string_view(reinterpret_cast<const char16_t*>(b_), ::SysStringLen(b_)));
  }

 private:
  BSTR b_ = nullptr;
};

// El error de un HRESULT fallido; la información de error de COM se suelta.
inline Error fallo(HRESULT hr) {
  IErrorInfo* info = nullptr;
  if (::GetErrorInfo(0, &info) != S_OK) info = nullptr;
  auto r = error_de_hresult(info, static_cast<std::int32_t>(hr));
  if (r.ok()) return error_win32(static_cast<std::int32_t>(hr));
  return std::move(r).error();
}

// Entrar en el apartamento multihilo de COM en el hilo que llama.
inline Hecho entrar_mta() {
  const HRESULT hr = ::CoInitializeEx(nullptr, COINIT_MULTITHREADED);
  if (FAILED(hr)) return fallo(hr);
  return {};
}

}  // namespace tavro::windows::com

// Devuelve el error de un HRESULT fallido.
#define TAVRO_HR(expr)                          \
  do {                                          \
    const HRESULT tavro_hr_ = (expr);           \
    if (FAILED(tavro_hr_)) return ::tavro::windows::com::fallo(tavro_hr_); \
  } while (0)
