#include "telar/registro_de_cuadros.hpp"

#include <cerrno>
#include <cinttypes>
#include <cstdlib>
#include <cstring>

#include "telar/registro.hpp"

namespace telar {

namespace {

// El arranque del proceso, tan cerca como se puede sin preguntar al sistema:
// se toma al iniciar los estáticos, antes de main. Los dos relojes a la vez,
// para que quien mide desde fuera pueda restar el suyo.
struct Origen {
  RegistroDeCuadros::Reloj::time_point monotono = RegistroDeCuadros::Reloj::now();
  std::chrono::system_clock::time_point pared = std::chrono::system_clock::now();
};
const Origen origen;

std::int64_t us(std::chrono::nanoseconds d) { return std::chrono::duration_cast<std::chrono::microseconds>(d).count(); }

}  // namespace

RegistroDeCuadros RegistroDeCuadros::desde_entorno() {
  const char* ruta = std::getenv("TELAR_CUADROS");
  return RegistroDeCuadros(ruta ? ruta : "");
}

RegistroDeCuadros::RegistroDeCuadros(const std::string& ruta) {
  if (ruta.empty()) return;
  archivo_.reset(std::fopen(ruta.c_str(), "w"));
  if (!archivo_) {
    registrar("no se pudo crear el registro de cuadros " + ruta + ": " + std::strerror(errno));
    return;
  }
  std::fprintf(archivo_.get(), "# telar cuadros: origen %" PRId64 "\n",
               static_cast<std::int64_t>(us(origen.pared.time_since_epoch())));
  std::fputs("# cuadro ms maquetacion_us dibujo_us presentacion_us mostrado rectangulos area\n", archivo_.get());
  std::fflush(archivo_.get());
}

void RegistroDeCuadros::sumar(Fase fase, Reloj::duration d) { fases_[static_cast<int>(fase)] += d; }

void RegistroDeCuadros::cuadro(std::uint64_t numero, const dibujo::Presentado& hecho) {
  if (!activo()) return;
  const double ms = static_cast<double>(us(Reloj::now() - origen.monotono)) / 1000;
  std::fprintf(archivo_.get(), "%" PRIu64 " %.3f %" PRId64 " %" PRId64 " %" PRId64 " %d %" PRIu32 " %.0f\n", numero,
               ms, us(fases_[0]), us(fases_[1]), us(fases_[2]), hecho.mostrado ? 1 : 0, hecho.rectangulos,
               static_cast<double>(hecho.area_repintada));
  // Cada línea entera en el archivo: quien mide lo lee mientras corre.
  std::fflush(archivo_.get());
  for (auto& f : fases_) f = {};
}

}  // namespace telar
