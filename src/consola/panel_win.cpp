/*
 * Carries out on Win32 handles the stream operations the panel mode asks for, with GetLastError as
 * the source of nearly every error.
 */
#include <windows.h>

#include <algorithm>

#include "consola/panel.hpp"
#include "tavro_windows/errores.hpp"

namespace tavro::consola::detalle {

namespace {
DWORD id_de(windows::Estandar cual) {
  return cual == windows::Estandar::entrada ? STD_INPUT_HANDLE
         : cual == windows::Estandar::salida ? STD_OUTPUT_HANDLE
                                             : STD_ERROR_HANDLE;
}
// Must run right after the failed call, since another API call in between can replace the thread's
// last error.
Error ultimo() { return windows::error_win32(::GetLastError()); }
}  // namespace

Hecho fijar_estandar(windows::Estandar cual, const windows::Handle& handle) {
  // SetStdHandle stores the value without duplicating it, so the handle's owner must keep it open
  // while it is a standard one.
  if (!::SetStdHandle(id_de(cual), static_cast<HANDLE>(handle.win()))) return ultimo();
  return {};
}

Resultado<windows::Handle> duplicar_salida_estandar() {
  HANDLE actual = ::GetStdHandle(STD_OUTPUT_HANDLE);
  if (actual == INVALID_HANDLE_VALUE) return ultimo();
  // A null handle means the process has no such stream; GetStdHandle sets no last error for that,
  // so the code is given by hand.
  if (actual == nullptr) return windows::error_win32(ERROR_INVALID_HANDLE);
  HANDLE copia = nullptr;
  // No heredable: ningún proceso hijo debe poder escribir tramas al panel.
  if (!::DuplicateHandle(::GetCurrentProcess(), actual, ::GetCurrentProcess(), &copia, 0, FALSE,
                         DUPLICATE_SAME_ACCESS))
    return ultimo();
  return windows::Handle(copia);
}

Resultado<windows::Handle> abrir_dispositivo_nulo() {
  HANDLE h = ::CreateFileW(L"NUL", GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0,
                           nullptr);
  if (h == INVALID_HANDLE_VALUE) return ultimo();
  return windows::Handle(h);
}

// La salida estándar del programa se escribe sin búfer (WriteFile): no queda
// nada por vaciar.
Hecho vaciar_salida_estandar() { return {}; }

Resultado<std::size_t> escribir_en(const windows::Handle& handle, std::span<const std::uint8_t> datos) {
  DWORD escritos = 0;
  // The cap of 1 MiB per call also makes the narrowing to DWORD lossless; a frame of 2.5 MiB needs
  // at least three calls from the loop in escribir_salida_panel.
  const DWORD pedir = static_cast<DWORD>(std::min<std::size_t>(datos.size(), 1u << 20));
  if (!::WriteFile(static_cast<HANDLE>(handle.win()), datos.data(), pedir, &escritos, nullptr)) return ultimo();
  return static_cast<std::size_t>(escritos);
}

}  // namespace tavro::consola::detalle
