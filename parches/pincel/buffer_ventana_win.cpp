// El búfer de la ventana en Windows: una sección DIB de GDI seleccionada en
// un contexto de memoria compatible con el de la ventana. Presentar es un
// BitBlt del búfer entero y ValidateRect de toda el área de la ventana.

#include <windows.h>

#include <cstdint>
#include <limits>
#include <utility>

#include "buffer_ventana.hpp"

namespace tavro::pincel {

namespace {

Error error_win32(const char* que) {
  const DWORD codigo = GetLastError();
  return Error::sistema(que, Categoria::otra, static_cast<std::int64_t>(codigo));
}

// La cabecera de la sección DIB seguida de sus tres máscaras de color: filas
// de arriba abajo (alto negativo), 32 bits por píxel, campos de bits.
struct CabeceraDib {
  BITMAPINFOHEADER cabecera;
  DWORD mascaras[3];
};

}  // namespace

struct BufferVentana::Estado {
  HWND ventana = nullptr;
  HDC dc_ventana = nullptr;
  std::uint32_t* pixeles = nullptr;
  HDC dc_memoria = nullptr;
  HBITMAP mapa = nullptr;
  HGDIOBJ mapa_original = nullptr;  // el que tenía el contexto de memoria al crearlo
  std::int32_t ancho = 0;
  std::int32_t alto = 0;
  EstadoPresentacion estado = EstadoPresentacion::sin_buffer;

  Estado() = default;
  Estado(const Estado&) = delete;
  Estado& operator=(const Estado&) = delete;

  ~Estado() {
    soltar(dc_memoria, mapa, mapa_original);
    if (dc_ventana != nullptr) ReleaseDC(ventana, dc_ventana);
  }

  // Un mapa seleccionado en un contexto no se puede borrar: primero vuelve
  // el original del contexto, luego se borran el mapa y el contexto.
  static void soltar(HDC dc, HBITMAP bm, HGDIOBJ original) {
    if (dc != nullptr && original != nullptr) SelectObject(dc, original);
    if (bm != nullptr) DeleteObject(bm);
    if (dc != nullptr) DeleteDC(dc);
  }
};

BufferVentana::BufferVentana(std::unique_ptr<Estado> estado) : e_(std::move(estado)) {}
BufferVentana::BufferVentana(BufferVentana&&) noexcept = default;
BufferVentana& BufferVentana::operator=(BufferVentana&&) noexcept = default;
BufferVentana::~BufferVentana() = default;

Resultado<BufferVentana> BufferVentana::crear(const telar::dibujo::VentanaNativa& asa) {
  auto* hwnd = reinterpret_cast<HWND>(asa.ventana);
  if (hwnd == nullptr) return Error::mensaje("la ventana no es de Win32", Categoria::entrada_invalida);
  // El contexto de una ventana es del hilo que la creó.
  if (GetWindowThreadProcessId(hwnd, nullptr) != GetCurrentThreadId()) {
    return Error::mensaje("el búfer de la ventana se crea en el hilo de la ventana", Categoria::entrada_invalida);
  }
  auto e = std::make_unique<Estado>();
  e->ventana = hwnd;
  e->dc_ventana = GetDC(hwnd);
  if (e->dc_ventana == nullptr) return error_win32("GetDC de la ventana");
  return BufferVentana(std::move(e));
}

Hecho BufferVentana::configurar(std::int32_t ancho, std::int32_t alto) {
  if (auto r = comprobar_tamano_de_buffer(ancho, alto); !r.ok()) return r;
  if (e_->estado != EstadoPresentacion::sin_buffer && ancho == e_->ancho && alto == e_->alto) {
    return {};
  }
  HDC dc = CreateCompatibleDC(e_->dc_ventana);
  if (dc == nullptr) return error_win32("CreateCompatibleDC");
  CabeceraDib info{};
  info.cabecera.biSize = sizeof(BITMAPINFOHEADER);
  info.cabecera.biWidth = ancho;
  info.cabecera.biHeight = -alto;
  info.cabecera.biPlanes = 1;
  info.cabecera.biBitCount = 32;
  info.cabecera.biCompression = BI_BITFIELDS;
  info.mascaras[0] = 0x00FF0000;
  info.mascaras[1] = 0x0000FF00;
  info.mascaras[2] = 0x000000FF;
  void* bits = nullptr;
  HBITMAP bm = CreateDIBSection(dc, reinterpret_cast<const BITMAPINFO*>(&info), DIB_RGB_COLORS, &bits,
                                nullptr, 0);
  if (bm == nullptr || bits == nullptr) {
    Error e = error_win32("CreateDIBSection");
    if (bm != nullptr) DeleteObject(bm);
    DeleteDC(dc);
    return e;
  }
  HGDIOBJ original = SelectObject(dc, bm);
  if (original == nullptr || original == HGDI_ERROR) {
    Error e = error_win32("SelectObject de la sección DIB");
    DeleteObject(bm);
    DeleteDC(dc);
    return e;
  }
  Estado::soltar(e_->dc_memoria, e_->mapa, e_->mapa_original);
  e_->pixeles = static_cast<std::uint32_t*>(bits);
  e_->dc_memoria = dc;
  e_->mapa = bm;
  e_->mapa_original = original;
  e_->ancho = ancho;
  e_->alto = alto;
  e_->estado = EstadoPresentacion::sin_presentar;
  return {};
}

std::uint32_t* BufferVentana::pixeles() const { return e_->pixeles; }
std::int32_t BufferVentana::ancho() const { return e_->ancho; }
std::int32_t BufferVentana::alto() const { return e_->alto; }
EstadoPresentacion BufferVentana::estado() const { return e_->estado; }
const char* BufferVentana::via() const { return "seccion-dib"; }

Hecho BufferVentana::presentar() {
  if (e_->pixeles == nullptr) return Error::mensaje("el búfer de la ventana aún no tiene tamaño");
  if (!BitBlt(e_->dc_ventana, 0, 0, e_->ancho, e_->alto, e_->dc_memoria, 0, 0, SRCCOPY)) {
    return error_win32("BitBlt del búfer de la ventana");
  }
  ValidateRect(e_->ventana, nullptr);
  // GDI puede dejar la copia en su cola: antes de volver a escribir en los
  // píxeles de la sección DIB la copia tiene que estar hecha.
  GdiFlush();
  e_->estado = EstadoPresentacion::presentado;
  return {};
}

}  // namespace tavro::pincel
