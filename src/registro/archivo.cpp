#include "registro/archivo.hpp"

#include <fmt/format.h>

#include <atomic>
#include <system_error>
#include <vector>

#include "registro/formato.hpp"
#include "registro/retencion.hpp"
#include "tavro/textos_fijos.hpp"
#include "tavro_windows/archivos.hpp"

namespace tavro::registro {

namespace {
std::atomic<ArchivoRegistro*> celda_de_archivo{nullptr};

// Una escritura que entra de nuevo en el mismo hilo (el gancho de pánico
// lanzado a media escritura) se descarta en vez de esperar al propio cerrojo.
thread_local bool escribiendo = false;

struct Marca {
  explicit Marca(bool& b) : b_(b) { b_ = true; }
  ~Marca() { b_ = false; }
  bool& b_;
};
}  // namespace

Resultado<std::unique_ptr<ArchivoRegistro>> ArchivoRegistro::abrir(std::filesystem::path carpeta, const RelojDePared& reloj,
                                                                    Avisos avisos) {
  std::unique_ptr<ArchivoRegistro> a(new ArchivoRegistro(std::move(carpeta), reloj, std::move(avisos)));
  const auto hoy = reloj.ahora().fecha;
  std::lock_guard cerrojo(a->cerrojo_);
  TAVRO_COMPROBAR(a->abrir_dia(a->dia_, hoy));
  return a;
}

void ArchivoRegistro::barrer(const std::chrono::year_month_day& fecha) {
  std::error_code ec;
  std::filesystem::directory_iterator it(carpeta_, ec);
  if (ec) return;
  std::vector<std::string> nombres;
  for (; it != std::filesystem::directory_iterator(); it.increment(ec)) {
    if (ec) break;
    nombres.push_back(texto_de_ruta(it->path().filename()));
  }
  for (const std::string& n : nombres_a_borrar(nombres, fecha)) {
    const std::filesystem::path ruta = carpeta_ / n;
    if (!std::filesystem::remove(ruta, ec) && ec)
      avisos_(fmt::format("tavro: no se pudo borrar {}: {}\n", texto_de_ruta(ruta), ec.message()));
  }
}

Hecho ArchivoRegistro::abrir_dia(EstadoDia& estado, const std::chrono::year_month_day& fecha) {
  // Desde aquí un fallo deja el día cerrado: no se reintenta hasta otra fecha.
  estado = EstadoDia{};
  estado.fecha = fecha;
  barrer(fecha);
  const std::filesystem::path ruta = carpeta_ / nombre_de_dia(fecha);
  // Un archivo nuevo nace ya con su marca: si dos procesos abren a la vez un
  // día que no existe, los dos lo verían vacío y la marca saldría dos veces.
  auto creado = ArchivoAnexo::crear_con(ruta, textos::MARCA_UTF8);
  if (!creado) return std::move(creado).error().contexto("no se pudo abrir " + texto_de_ruta(ruta));
  auto abierto = ArchivoAnexo::abrir(ruta);
  if (!abierto) return std::move(abierto).error().contexto("no se pudo abrir " + texto_de_ruta(ruta));
  ArchivoAnexo archivo = std::move(abierto).valor();
  TAVRO_PROBAR(const std::uint64_t tamano, archivo.tamano());
  if (creado.valor()) {
    // Recién creado: cuenta como encontrado vacío; la marca no cuenta.
  } else if (tamano > 0) {
    estado.bytes = tamano;
    estado.lleno = tamano >= TOPE_DIARIO;
  } else {
    TAVRO_COMPROBAR(archivo.escribir_todo(textos::MARCA_UTF8));
  }
  estado.abierto = std::move(archivo);
  return {};
}

void ArchivoRegistro::escribir(std::string_view linea) {
  if (escribiendo) return;
  const auto hoy = reloj_.ahora().fecha;
  std::lock_guard cerrojo(cerrojo_);
  Marca marca(escribiendo);
  if (hoy != dia_.fecha) {
    if (auto r = abrir_dia(dia_, hoy); !r)
      avisos_(fmt::format("tavro: no se pudo abrir el registro de hoy: {}\n", r.error().texto()));
  }
  if (!dia_.abierto || dia_.lleno) return;
  const std::uint64_t largo = linea.size();
  const std::uint64_t total = dia_.bytes > UINT64_MAX - largo ? UINT64_MAX : dia_.bytes + largo;
  if (total <= TOPE_DIARIO) {
    if (auto r = dia_.abierto->escribir_todo(linea); r) {
      dia_.bytes += largo;
    } else if (!dia_.fallo_avisado) {
      dia_.fallo_avisado = true;
      avisos_(fmt::format("tavro: no se pudo escribir el registro: {}\n", r.error().externo().texto));
    }
    return;
  }
  // La línea pasaría el tope: se cierra el día con un único aviso, que no cuenta.
  dia_.lleno = true;
  const std::string aviso = formatear_linea(
      marca_de_tiempo(reloj_), clase_de_proceso(), NivelRegistro::aviso, "tavro::registro",
      fmt::format("el registro de hoy llegó a {} MB: lo que falte del día no se guarda", TOPE_DIARIO / (1024 * 1024)));
  (void)dia_.abierto->escribir_todo(aviso);
}

namespace {
// Componente a componente: "C:\ProgramData\Tavro\registro" está dentro de
// la carpeta del programa; "C:\ProgramData\TavroOtra" no.
bool dentro_de(const std::filesystem::path& ruta, const std::filesystem::path& carpeta) {
  auto r = ruta.begin();
  for (auto c = carpeta.begin(); c != carpeta.end(); ++c, ++r)
    if (r == ruta.end() || *r != *c) return false;
  return true;
}

Hecho crear_carpeta_del_registro(const std::filesystem::path& carpeta) {
  const std::filesystem::path programa = windows::carpeta_de_programa();
  if (dentro_de(carpeta, programa)) {
    std::error_code ec;
    const bool existe = std::filesystem::exists(programa, ec);
    if (ec) return Error::sistema(ec.message(), Categoria::otra, ec.value());
    if (!existe) TAVRO_COMPROBAR(windows::preparar_carpeta_de_datos());
  }
  return windows::crear_carpetas_privadas(texto_de_ruta(carpeta));
}
}  // namespace

Hecho preparar(const std::filesystem::path& carpeta) {
  if (auto r = crear_carpeta_del_registro(carpeta); !r)
    return std::move(r).error().contexto("no se pudo crear " + texto_de_ruta(carpeta));
  TAVRO_PROBAR(auto archivo, ArchivoRegistro::abrir(carpeta, reloj_de_pared()));
  ArchivoRegistro* vacia = nullptr;
  // El primero se queda para toda la vida del proceso; un segundo se suelta.
  if (celda_de_archivo.compare_exchange_strong(vacia, archivo.get())) (void)archivo.release();
  return {};
}

bool preparado() { return celda_de_archivo.load(std::memory_order_acquire) != nullptr; }

void escribir(std::string_view linea) {
  if (ArchivoRegistro* a = celda_de_archivo.load(std::memory_order_acquire)) a->escribir(linea);
}

void anotar(NivelRegistro nivel, std::string_view destino, std::string_view mensaje) {
  ArchivoRegistro* a = celda_de_archivo.load(std::memory_order_acquire);
  if (a == nullptr) return;
  a->escribir(formatear_linea(marca_de_tiempo(a->reloj()), clase_de_proceso(), nivel, destino, mensaje));
}

}  // namespace tavro::registro
