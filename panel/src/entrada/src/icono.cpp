#include "panel/icono.hpp"

#include <png.h>

#include <csetjmp>
#include <cstring>
#include <limits>

namespace panel {
namespace {

const char* nombre_de_tipo(int t) {
  switch (t) {
    case PNG_COLOR_TYPE_GRAY: return "Grayscale";
    case PNG_COLOR_TYPE_RGB: return "Rgb";
    case PNG_COLOR_TYPE_PALETTE: return "Indexed";
    case PNG_COLOR_TYPE_GRAY_ALPHA: return "GrayscaleAlpha";
    case PNG_COLOR_TYPE_RGBA: return "Rgba";
    default: return "?";
  }
}

const char* nombre_de_profundidad(int p) {
  switch (p) {
    case 1: return "One";
    case 2: return "Two";
    case 4: return "Four";
    case 8: return "Eight";
    case 16: return "Sixteen";
    default: return "?";
  }
}

// Lo que libpng necesita entre sus llamadas: los bytes por leer y el texto
// del último error. Solo tipos triviales: los errores de libpng vuelven con
// longjmp y no pasan por destructores.
struct Lector {
  const std::uint8_t* datos;
  std::size_t largo;
  std::size_t pos;
  char error[256];
};

void leer(png_structp png, png_bytep destino, png_size_t n) {
  auto* l = static_cast<Lector*>(png_get_io_ptr(png));
  if (n > l->largo - l->pos) png_error(png, "el PNG se acaba antes de tiempo");
  std::memcpy(destino, l->datos + l->pos, n);
  l->pos += n;
}

void fallo(png_structp png, png_const_charp mensaje) {
  auto* l = static_cast<Lector*>(png_get_error_ptr(png));
  std::snprintf(l->error, sizeof l->error, "%s", mensaje);
  png_longjmp(png, 1);
}

void aviso(png_structp, png_const_charp) {}

struct Cabecera {
  png_uint_32 ancho, alto;
  int profundidad, tipo;
  std::size_t bytes_por_fila;
};

// Paso 1 y 3: la cabecera y el primer fotograma entero en `pixeles`, que el
// llamador reserva con el tamaño que pide `medir`. Devuelve falso con el
// texto en `l.error`.
bool decodificar(Lector& l, Cabecera& c, std::uint8_t* pixeles, bool (*medir)(const Cabecera&, void*), void* medida) {
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &l, fallo, aviso);
  if (!png) {
    std::snprintf(l.error, sizeof l.error, "sin memoria para el decodificador");
    return false;
  }
  png_infop info = png_create_info_struct(png);
  if (!info || setjmp(png_jmpbuf(png))) {
    png_destroy_read_struct(&png, info ? &info : nullptr, nullptr);
    if (!l.error[0]) std::snprintf(l.error, sizeof l.error, "PNG no válido");
    return false;
  }
  png_set_read_fn(png, &l, leer);
  png_read_info(png, info);
  c.ancho = png_get_image_width(png, info);
  c.alto = png_get_image_height(png, info);
  c.profundidad = png_get_bit_depth(png, info);
  c.tipo = png_get_color_type(png, info);
  png_set_interlace_handling(png);
  png_read_update_info(png, info);
  c.bytes_por_fila = png_get_rowbytes(png, info);
  if (!pixeles) {
    const bool ok = medir(c, medida);
    png_destroy_read_struct(&png, &info, nullptr);
    return ok;
  }
  // Las filas apuntan al búfer del llamador: nada que soltar si hay longjmp.
  for (int pasada = png_set_interlace_handling(png); pasada > 0; --pasada)
    for (png_uint_32 y = 0; y < c.alto; ++y) png_read_row(png, pixeles + y * c.bytes_por_fila, nullptr);
  png_destroy_read_struct(&png, &info, nullptr);
  return true;
}

}  // namespace

std::variant<ImagenIcono, std::string> decodificar_icono(std::span<const std::uint8_t> bytes) {
  Lector l{bytes.data(), bytes.size(), 0, {}};
  Cabecera c{};
  std::size_t tamano = 0;
  auto medir = [](const Cabecera& c, void* m) {
    // El tamaño del fotograma tiene que poder calcularse.
    if (c.alto != 0 && c.bytes_por_fila > std::numeric_limits<std::size_t>::max() / c.alto) return false;
    *static_cast<std::size_t*>(m) = c.bytes_por_fila * c.alto;
    return true;
  };
  if (!decodificar(l, c, nullptr, medir, &tamano)) {
    if (!l.error[0]) return std::string("imagen demasiado grande");
    return std::string(l.error);
  }
  std::vector<std::uint8_t> pixeles(tamano);
  l = Lector{bytes.data(), bytes.size(), 0, {}};
  if (!decodificar(l, c, pixeles.data(), medir, &tamano)) return std::string(l.error);
  if (c.tipo != PNG_COLOR_TYPE_RGBA || c.profundidad != 8)
    return std::string("se esperaba RGBA de 8 bits, no ") + nombre_de_tipo(c.tipo) + " de " +
           nombre_de_profundidad(c.profundidad);
  return ImagenIcono{std::move(pixeles), c.ancho, c.alto};
}

std::variant<ImagenIcono, std::string> comprobar_icono(ImagenIcono imagen) {
  if (imagen.rgba.size() != std::size_t{4} * imagen.ancho * imagen.alto)
    return std::string("el búfer del icono no tiene cuatro bytes por píxel");
  return imagen;
}

}  // namespace panel
