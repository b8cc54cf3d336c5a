// El búfer de la ventana en X11: una imagen de memoria compartida (MIT-SHM)
// que el servidor lee directamente, el equivalente de la sección DIB de
// Windows. Sin MIT-SHM (servidor remoto) es una XImage normal, que Xlib
// copia en la petición.
//
// La conexión con X es la de SDL: se usa en el mismo hilo que SDL, que es
// el de la ventana.

#include <sys/ipc.h>
#include <sys/shm.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>

#include <cerrno>
#include <cstdlib>
#include <limits>
#include <new>
#include <string>
#include <utility>

#include <fmt/format.h>

#include "buffer_ventana.hpp"

namespace tavro::pincel {

namespace {

// Errores de X durante XShmAttach: el manejador de Xlib es del proceso, así
// que solo se pone alrededor de esa petición y se devuelve el de antes.
bool g_error_x = false;
int anotar_error_x(Display*, XErrorEvent*) {
  g_error_x = true;
  return 0;
}

// Las filas de X se pueden rellenar hasta un múltiplo; el búfer promete
// filas seguidas de palabras de 32 bits en orden de la máquina.
bool imagen_como_se_espera(const XImage* imagen, int ancho) {
  return imagen->bits_per_pixel == 32 && imagen->bytes_per_line == ancho * 4 &&
         imagen->byte_order == LSBFirst;
}

}  // namespace

struct BufferVentana::Estado {
  Display* pantalla = nullptr;
  Window ventana = 0;
  GC gc = nullptr;
  Visual* visual = nullptr;
  int profundidad = 0;
  bool shm = false;

  XImage* imagen = nullptr;
  XShmSegmentInfo segmento{};  // con MIT-SHM
  void* memoria = nullptr;     // sin MIT-SHM (de malloc, la libera Xlib)
  std::int32_t ancho = 0;
  std::int32_t alto = 0;
  EstadoPresentacion estado = EstadoPresentacion::sin_buffer;

  Estado() = default;
  Estado(const Estado&) = delete;
  Estado& operator=(const Estado&) = delete;

  ~Estado() {
    liberar_imagen(imagen, segmento);
    if (gc != nullptr) XFreeGC(pantalla, gc);
  }

  void liberar_imagen(XImage* img, XShmSegmentInfo& seg) {
    if (img == nullptr) return;
    if (shm) {
      XShmDetach(pantalla, &seg);
      // El servidor suelta el segmento antes de que se desenganche aquí.
      XSync(pantalla, False);
      img->data = nullptr;
      XDestroyImage(img);
      shmdt(seg.shmaddr);
    } else {
      XDestroyImage(img);  // libera también sus píxeles
    }
  }

  // Una imagen nueva de ancho × alto; en `seg` su segmento si es de MIT-SHM.
  Resultado<XImage*> imagen_nueva(std::int32_t w, std::int32_t h, XShmSegmentInfo& seg) {
    const auto bytes = static_cast<std::size_t>(w) * static_cast<std::size_t>(h) * 4;
    if (shm) {
      XImage* img = XShmCreateImage(pantalla, visual, static_cast<unsigned>(profundidad), ZPixmap,
                                    nullptr, &seg, static_cast<unsigned>(w),
                                    static_cast<unsigned>(h));
      if (img == nullptr) return Error::mensaje("no se pudo crear la imagen de memoria compartida");
      if (!imagen_como_se_espera(img, w)) {
        XDestroyImage(img);
        return Error::mensaje("la imagen de X no es de palabras de 32 bits seguidas");
      }
      seg.shmid = shmget(IPC_PRIVATE, bytes, IPC_CREAT | 0600);
      if (seg.shmid < 0) {
        const int e = errno;
        XDestroyImage(img);
        return Error::de_errno(e).contexto("no se pudo crear el segmento de memoria compartida");
      }
      seg.shmaddr = static_cast<char*>(shmat(seg.shmid, nullptr, 0));
      if (seg.shmaddr == reinterpret_cast<char*>(-1)) {
        const int e = errno;
        shmctl(seg.shmid, IPC_RMID, nullptr);
        XDestroyImage(img);
        return Error::de_errno(e).contexto("no se pudo enganchar el segmento de memoria compartida");
      }
      img->data = seg.shmaddr;
      seg.readOnly = False;
      XSync(pantalla, False);
      g_error_x = false;
      auto* previo = XSetErrorHandler(anotar_error_x);
      const Status enganchado = XShmAttach(pantalla, &seg);
      XSync(pantalla, False);
      XSetErrorHandler(previo);
      // Marcado para borrar ya: el segmento desaparece con el último que lo
      // suelte, también si el programa muere sin liberarlo.
      shmctl(seg.shmid, IPC_RMID, nullptr);
      if (!enganchado || g_error_x) {
        img->data = nullptr;
        XDestroyImage(img);
        shmdt(seg.shmaddr);
        return Error::mensaje("el servidor de X no pudo usar el segmento de memoria compartida");
      }
      return img;
    }
    void* datos = std::malloc(bytes);
    if (datos == nullptr) return Error::mensaje("no hay memoria para los píxeles de la ventana");
    XImage* img = XCreateImage(pantalla, visual, static_cast<unsigned>(profundidad), ZPixmap, 0,
                               static_cast<char*>(datos), static_cast<unsigned>(w),
                               static_cast<unsigned>(h), 32, w * 4);
    if (img == nullptr) {
      std::free(datos);
      return Error::mensaje("no se pudo crear la imagen de la ventana");
    }
    // Xlib pasa los bytes al orden del servidor si es otro.
    img->byte_order = LSBFirst;
    if (!imagen_como_se_espera(img, w)) {
      XDestroyImage(img);
      return Error::mensaje("la imagen de X no es de palabras de 32 bits seguidas");
    }
    return img;
  }
};

BufferVentana::BufferVentana(std::unique_ptr<Estado> estado) : e_(std::move(estado)) {}
BufferVentana::BufferVentana(BufferVentana&&) noexcept = default;
BufferVentana& BufferVentana::operator=(BufferVentana&&) noexcept = default;
BufferVentana::~BufferVentana() = default;

Resultado<BufferVentana> BufferVentana::crear(const telar::dibujo::VentanaNativa& asa) {
  auto* pantalla = static_cast<Display*>(asa.pantalla);
  if (pantalla == nullptr || asa.ventana == 0) {
    return Error::mensaje("la ventana no es de X11", Categoria::entrada_invalida);
  }
  auto e = std::make_unique<Estado>();
  e->pantalla = pantalla;
  e->ventana = static_cast<Window>(asa.ventana);

  XWindowAttributes atributos{};
  if (XGetWindowAttributes(pantalla, e->ventana, &atributos) == 0) {
    return Error::mensaje("no se pudieron leer los atributos de la ventana de X");
  }
  const Visual* v = atributos.visual;
  // SDL elige un visual DirectColor cuando lo hay (para sus rampas de gamma)
  // y le pone una paleta lineal: los píxeles valen lo mismo que en TrueColor.
  if (v == nullptr || (v->c_class != TrueColor && v->c_class != DirectColor) ||
      (atributos.depth != 24 && atributos.depth != 32) ||
      v->red_mask != 0x00FF0000 || v->green_mask != 0x0000FF00 || v->blue_mask != 0x000000FF) {
    return Error::mensaje(fmt::format(
        "la pantalla de X no es de color directo de 24 o 32 bits con rojo, verde y azul de 8 bits "
        "(clase {}, profundidad {}, máscaras {:#x} {:#x} {:#x})",
        v == nullptr ? -1 : v->c_class, atributos.depth, v == nullptr ? 0 : v->red_mask,
        v == nullptr ? 0 : v->green_mask, v == nullptr ? 0 : v->blue_mask));
  }
  e->visual = atributos.visual;
  e->profundidad = atributos.depth;
  e->gc = XCreateGC(pantalla, e->ventana, 0, nullptr);
  if (e->gc == nullptr) return Error::mensaje("no se pudo crear el contexto gráfico de X");
  // MIT-SHM solo sirve con un servidor de esta máquina; XShmQueryExtension
  // dice si el servidor la ofrece, y el primer XShmAttach si la puede usar.
  e->shm = XShmQueryExtension(pantalla) == True;
  return BufferVentana(std::move(e));
}

Hecho BufferVentana::configurar(std::int32_t ancho, std::int32_t alto) {
  if (auto r = comprobar_tamano_de_buffer(ancho, alto); !r.ok()) return r;
  if (e_->estado != EstadoPresentacion::sin_buffer && ancho == e_->ancho && alto == e_->alto) {
    return {};
  }
  XShmSegmentInfo segmento{};
  auto nueva = e_->imagen_nueva(ancho, alto, segmento);
  if (!nueva.ok() && e_->shm && e_->imagen == nullptr) {
    // El servidor ofrece MIT-SHM pero no la puede usar con este proceso (otra
    // máquina, otro espacio de IPC): se sigue sin ella.
    e_->shm = false;
    nueva = e_->imagen_nueva(ancho, alto, segmento);
  }
  if (!nueva.ok()) return std::move(nueva).error().contexto("no se pudo crear el búfer de la ventana");
  e_->liberar_imagen(e_->imagen, e_->segmento);
  e_->imagen = nueva.valor();
  e_->segmento = segmento;
  // XShmPutImage encuentra el segmento por el puntero que la imagen guardó
  // al crearla, que era el de la copia local.
  if (e_->shm) e_->imagen->obdata = reinterpret_cast<char*>(&e_->segmento);
  e_->ancho = ancho;
  e_->alto = alto;
  e_->estado = EstadoPresentacion::sin_presentar;
  return {};
}

std::uint32_t* BufferVentana::pixeles() const {
  if (e_->imagen == nullptr) return nullptr;
  return reinterpret_cast<std::uint32_t*>(e_->imagen->data);
}
std::int32_t BufferVentana::ancho() const { return e_->ancho; }
std::int32_t BufferVentana::alto() const { return e_->alto; }
EstadoPresentacion BufferVentana::estado() const { return e_->estado; }
// Hasta el primer `configurar` no se sabe si el servidor puede usar MIT-SHM.
const char* BufferVentana::via() const { return e_->shm ? "mit-shm" : "xputimage"; }

Hecho BufferVentana::presentar() {
  if (e_->imagen == nullptr) return Error::mensaje("el búfer de la ventana aún no tiene tamaño");
  const auto w = static_cast<unsigned>(e_->ancho);
  const auto h = static_cast<unsigned>(e_->alto);
  if (e_->shm) {
    XShmPutImage(e_->pantalla, e_->ventana, e_->gc, e_->imagen, 0, 0, 0, 0, w, h, False);
    // El servidor lee los píxeles del segmento al atender la petición: hasta
    // que la atiende no se puede volver a dibujar en ellos.
    XSync(e_->pantalla, False);
  } else {
    XPutImage(e_->pantalla, e_->ventana, e_->gc, e_->imagen, 0, 0, 0, 0, w, h);
    XFlush(e_->pantalla);
  }
  e_->estado = EstadoPresentacion::presentado;
  return {};
}

}  // namespace tavro::pincel
