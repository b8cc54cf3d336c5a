/*
 * Simulates the Windows service manager in memory. Services are stored by UTF-16 name, and each
 * handle given out maps to a name, so an operation goes from handle to name to service and fails
 * with code 6 if either step finds nothing. Stopping follows the clock: a stop request may record
 * a due time, and the service turns stopped only when a later call looks at it. One mutex guards
 * all the state; the helpers de, avanzar and sondeado do not lock because their callers already
 * hold it.
 */
#include "tavro_windows/control_servicio_modelo.hpp"

#include "tavro_windows/servicio.hpp"
#include "tavro_windows/texto.hpp"

namespace tavro::windows::servicio {

namespace {
Error codigo(std::uint32_t c, Categoria cat = Categoria::otra) {
  return Error::sistema("error del gestor de servicios (os error " + std::to_string(c) + ")", cat, c);
}
}  // namespace

// Registering a name again returns the existing entry with its state kept. The lock covers the
// lookup, not later use of the reference.
ServicioModelo& ModeloDeServicios::registrar(const std::string& nombre) {
  std::lock_guard g(m_);
  return servicios_[a_utf16(nombre)];
}

ServicioModelo* ModeloDeServicios::servicio(const std::string& nombre) {
  std::lock_guard g(m_);
  auto it = servicios_.find(a_utf16(nombre));
  return it == servicios_.end() ? nullptr : &it->second;
}

std::size_t ModeloDeServicios::manejadores_abiertos() const {
  std::lock_guard g(m_);
  return abiertos_.size();
}

Resultado<ManejadorServicio> ModeloDeServicios::abrir_gestor() {
  std::lock_guard g(m_);
  if (negar_) return codigo(5, Categoria::permiso_denegado);
  const auto h = siguiente_++;
  abiertos_[h] = u"";
  return h;
}

Resultado<ManejadorServicio> ModeloDeServicios::abrir_servicio(ManejadorServicio gestor, const std::u16string& nombre,
                                                               std::uint32_t) {
  std::lock_guard g(m_);
  // The handle is checked before the name, so a closed manager handle gives 6 even when the
  // service is unknown too.
  if (!abiertos_.contains(gestor)) return codigo(6);  // ERROR_INVALID_HANDLE
  if (!servicios_.contains(nombre)) return codigo(ERROR_NO_EXISTE, Categoria::no_encontrado);
  const auto h = siguiente_++;
  abiertos_[h] = nombre;
  return h;
}

void ModeloDeServicios::cerrar(ManejadorServicio h) {
  std::lock_guard g(m_);
  abiertos_.erase(h);
}

// Null means either a closed handle or a service erased while the handle was open.
ServicioModelo* ModeloDeServicios::de(ManejadorServicio h) {
  auto it = abiertos_.find(h);
  if (it == abiertos_.end()) return nullptr;
  auto s = servicios_.find(it->second);
  return s == servicios_.end() ? nullptr : &s->second;
}

// Called before the handle is checked, so failed stop requests and queries also leave a mark.
void ModeloDeServicios::sondeado() { sondeos_.push_back(reloj_.ahora()); }

std::vector<std::chrono::milliseconds> ModeloDeServicios::suenos() const {
  std::lock_guard g(m_);
  std::vector<std::chrono::milliseconds> v;
  // Starting at 1 yields one gap fewer than polls: marks at 0, 250 and 750 ms give 250 and 500,
  // while zero or one mark gives an empty list.
  for (std::size_t i = 1; i < sondeos_.size(); ++i)
    v.push_back(std::chrono::duration_cast<std::chrono::milliseconds>(sondeos_[i] - sondeos_[i - 1]));
  return v;
}

void ModeloDeServicios::olvidar_suenos() {
  std::lock_guard g(m_);
  sondeos_.clear();
}

// La parada se completa cuando el reloj llega a su hora.
void ModeloDeServicios::avanzar(ServicioModelo& s) {
  for (auto& [nombre, sm] : servicios_) {
    // The search goes by address because the map key is needed to find the due time. A pending
    // service without a due time stays pending.
    if (&sm != &s || sm.estado != PARADA_PENDIENTE) continue;
    auto it = parada_en_.find(nombre);
    if (it != parada_en_.end() && reloj_.ahora() >= it->second) {
      sm.estado = DETENIDO;
      parada_en_.erase(it);
    }
  }
}

Hecho ModeloDeServicios::iniciar(ManejadorServicio h, const std::vector<std::u16string>& argumentos) {
  std::lock_guard g(m_);
  auto* s = de(h);
  if (!s) return codigo(6);
  // Settles an overdue stop first; otherwise a service whose stop time has passed would be refused
  // as still running.
  avanzar(*s);
  if (s->estado != DETENIDO) return codigo(ERROR_YA_EN_MARCHA);
  s->estado = EN_MARCHA;
  s->arranques.push_back(argumentos);
  return {};
}

Resultado<EstadoDelServicio> ModeloDeServicios::pedir_parada(ManejadorServicio h) {
  std::lock_guard g(m_);
  sondeado();
  auto* s = de(h);
  if (!s) return codigo(6);
  avanzar(*s);
  if (s->estado == DETENIDO) return codigo(ERROR_NO_ACTIVO);
  // Asking again while pending succeeds and keeps the first due time.
  if (s->estado != PARADA_PENDIENTE) {
    s->estado = PARADA_PENDIENTE;
    if (s->tarda_en_parar) parada_en_[abiertos_.at(h)] = reloj_.ahora() + *s->tarda_en_parar;
  }
  return EstadoDelServicio{s->estado, s->espera_ms};
}

Resultado<EstadoDelServicio> ModeloDeServicios::consultar(ManejadorServicio h) {
  std::lock_guard g(m_);
  sondeado();
  auto* s = de(h);
  if (!s) return codigo(6);
  avanzar(*s);
  return EstadoDelServicio{s->estado, s->estado == PARADA_PENDIENTE ? s->espera_ms : 0};
}

Hecho ModeloDeServicios::borrar(ManejadorServicio h) {
  std::lock_guard g(m_);
  auto it = abiertos_.find(h);
  if (it == abiertos_.end() || !servicios_.erase(it->second)) return codigo(6);
  return {};
}

Hecho ModeloDeServicios::configurar(ManejadorServicio h, const Configuracion& c) {
  std::lock_guard g(m_);
  auto* s = de(h);
  if (!s) return codigo(6);
  // Appends instead of replacing, so the changes stay in the order they were made.
  s->configuracion.push_back(c);
  return {};
}

}  // namespace tavro::windows::servicio
