/*
 * Launches the network process behind a fresh packet pipe: the server end goes to bridges with the
 * interface, the client end to the sandboxed child. The bridges live in the `PuentesTun` that the
 * caller shares, so they outlast the call. The child comes back wrapped as a `ProcesoVigilado`.
 */
#include "tunel/monitor/lanzadera_de_red.hpp"

#include "canal/tuberia_asincrona.hpp"
#include "tavro_windows/tuberia.hpp"
#include "windows/lanzador/lanzar.hpp"

namespace tavro::monitor {

namespace {

class ProcesoDeRed final : public ProcesoVigilado {
 public:
  explicit ProcesoDeRed(sandbox::ProcesoRed p) : p_(std::move(p)) {}
  kit::Tarea<sandbox::ResultadoDeEspera> esperar() override { return p_->esperar(); }
  Hecho terminar_trabajo(std::uint32_t codigo) override { return p_->terminar_trabajo(codigo); }
  // Empties `p_` before suspending, so a second call returns at once. The other methods
  // dereference `p_` without checking, so none may be called after this one.
  kit::Tarea<void> terminar() override {
    if (!p_) co_return;
    auto p = std::move(*p_);
    p_.reset();
    co_await sandbox::ProcesoRed::terminar(std::move(p));
  }
  canal::Canal& canal() override { return p_->canal(); }

 private:
  std::optional<sandbox::ProcesoRed> p_;
};

}  // namespace

kit::Tarea<Resultado<std::unique_ptr<ProcesoVigilado>>> LanzaderaDeRed::lanzar(proto::Inicio inicio) {
  auto par = windows::crear_par_de_tuberias();
  if (!par.ok()) {
    // Until `inicio` is moved into `sandbox::lanzar` its secrets are still held here, so both
    // early exits wipe them.
    proto::borrar_secretos(inicio);
    co_return std::move(par).error().contexto("no se pudo crear la tubería de la TUN");
  }
  auto servidor = canal::TuberiaAsincrona::registrar(ejecutor_, std::move(par->servidor));
  if (!servidor.ok()) {
    proto::borrar_secretos(inicio);
    co_return std::move(servidor).error();
  }
  // Los del lanzamiento anterior se abortan al reemplazarlos.
  puentes_.puentes.reset();
  puentes_.puentes.emplace(canal::PuentesDePaquetes::lanzar(ejecutor_, puentes_.interfaz, std::move(servidor).valor()));
  auto p = co_await sandbox::lanzar(std::move(inicio), std::move(par->cliente), opciones_);
  if (!p.ok()) co_return std::move(p).error();
  co_return std::unique_ptr<ProcesoVigilado>(std::make_unique<ProcesoDeRed>(std::move(p).valor()));
}

}  // namespace tavro::monitor
