/*
 * Routes each record through the layers of one process-wide dispatcher, held in an atomic pointer
 * that is set at most once. A record is first tested against the layers' filters; its message and
 * fields are then composed once, and each layer that admits it formats its own line from that text
 * and hands it to its output. Until a dispatcher is installed, the free functions answer "not
 * enabled" and drop records.
 */
#include "registro/capas.hpp"

#include <atomic>
#include <string>

#include "registro/anexo.hpp"
#include "registro/archivo.hpp"
#include "registro/formato.hpp"

namespace tavro::registro {

namespace {
std::atomic<const Despachador*> despachador_del_proceso{nullptr};

// Cada hilo compone en un búfer suyo que reutiliza; un registro hecho mientras
// ese hilo ya compone otro (un campo que registra al formatearse) usa uno nuevo.
thread_local std::string bufer_del_hilo;
thread_local bool bufer_ocupado = false;
}  // namespace

Capa capa_terminal(Filtro filtro, ClaseDeProceso proceso, bool con_hora) {
  return Capa{std::move(filtro), proceso, con_hora, [](std::string_view l) { escribir_error_estandar(l); }};
}

Capa capa_archivo(Filtro filtro, ClaseDeProceso proceso) {
  return Capa{std::move(filtro), proceso, true, [](std::string_view l) { escribir(l); }};
}

bool Despachador::habilitado(NivelRegistro nivel, std::string_view destino) const {
  for (const Capa& c : capas_)
    if (c.filtro.permite(destino, nivel)) return true;
  return false;
}

void Despachador::registrar(NivelRegistro nivel, std::string_view destino, std::string_view mensaje,
                            std::span<const Campo> campos) const {
  if (!habilitado(nivel, destino)) return;
  std::string propio;
  // Only the call that borrowed the thread's buffer releases the flag at the end; a nested call
  // finds it set, composes in `propio` and leaves the outer text intact.
  const bool prestado = !bufer_ocupado;
  std::string& bufer = prestado ? bufer_del_hilo : propio;
  if (prestado) bufer_ocupado = true;
  bufer.clear();
  componer_mensaje(bufer, mensaje, campos);
  std::string hora;
  for (const Capa& c : capas_) {
    if (!c.filtro.permite(destino, nivel)) continue;
    // Read at the first layer that needs it and then reused, so the timed lines of one record
    // share the same time.
    if (c.con_hora && hora.empty()) hora = marca_de_tiempo(reloj_);
    const std::string linea = c.con_hora ? formatear_linea(hora, c.proceso, nivel, destino, bufer)
                                         : formatear_linea_sin_hora(c.proceso, nivel, destino, bufer);
    if (c.salida) c.salida(linea);
  }
  if (prestado) bufer_ocupado = false;
}

bool instalar(Despachador despachador) {
  auto* nuevo = new Despachador(std::move(despachador));
  const Despachador* vacio = nullptr;
  // Vive lo que el proceso: los hilos pueden registrar hasta el último momento.
  if (despachador_del_proceso.compare_exchange_strong(vacio, nuevo)) return true;
  // The losing object was never published, so no other thread can hold it.
  delete nuevo;
  return false;
}

bool habilitado(NivelRegistro nivel, std::string_view destino) {
  const Despachador* d = despachador_del_proceso.load(std::memory_order_acquire);
  return d != nullptr && d->habilitado(nivel, destino);
}

void registrar_campos(NivelRegistro nivel, std::string_view destino, std::string_view mensaje,
                      std::span<const Campo> campos) {
  if (const Despachador* d = despachador_del_proceso.load(std::memory_order_acquire))
    d->registrar(nivel, destino, mensaje, campos);
}

}  // namespace tavro::registro
