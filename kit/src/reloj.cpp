/*
 * Finds an executor's clock through a service in its execution context, with the system's steady
 * clock as the default. Temporizador arms itself on that clock, which ends the wait through
 * vencer.
 */
#include "kit/reloj.hpp"

#include <asio/post.hpp>

#include <memory>
#include <utility>

#include "kit/temporizador.hpp"
#include "servicio_reloj.hpp"

namespace kit {

namespace {

// El monótono del sistema: Asio espera los vencimientos por su cuenta.
class RelojDelSistema final : public Reloj {
 public:
  Instante ahora() const override { return std::chrono::steady_clock::now(); }

 protected:
  void armar(Temporizador& t) override { espera_asio(t).expires_at(vencimiento(t)); }
  // Nothing to undo here, because Temporizador::cancelar cancels the Asio wait itself.
  void desarmar(Temporizador&) override {}
};

}  // namespace

Reloj& reloj_del_sistema() {
  static RelojDelSistema reloj;
  return reloj;
}

Instante Reloj::vencimiento(const Temporizador& t) { return t.vence_; }
asio::steady_timer& Reloj::espera_asio(Temporizador& t) { return t.espera_; }

void Reloj::vencer(Temporizador& t) {
  // Must precede the cancel: it records which arming expired, as the wait ends by cancellation
  // either way.
  t.marca_->vencido = t.marca_->turno;
  t.espera_.cancel();
}

void Reloj::vencer_luego(Temporizador& t) {
  // The handler shares ownership of the mark, so it can compare turns even after the timer is
  // destroyed: posted at turn 4, a cancel makes it 5 and t is not touched.
  asio::post(t.espera_.get_executor(), [m = t.marca_, turno = t.marca_->turno, t = &t] {
    // Con el turno intacto, el temporizador sigue vivo y armado igual.
    if (m->turno == turno) vencer(*t);
  });
}

namespace detalle {

asio::execution_context::id ServicioReloj::id;

ServicioReloj::ServicioReloj(asio::execution_context& contexto)
    : ServicioReloj(contexto, std::unique_ptr<Reloj>()) {}

ServicioReloj::ServicioReloj(asio::execution_context& contexto, std::unique_ptr<Reloj> reloj)
    : asio::execution_context::service(contexto), propio_(std::move(reloj)),
      reloj_(propio_ ? propio_.get() : &reloj_del_sistema()) {}

}  // namespace detalle

Reloj& reloj_de(const Ejecutor& ejecutor) {
  auto& contexto = asio::query(ejecutor, asio::execution::context_as<asio::execution_context&>);
  return asio::use_service<detalle::ServicioReloj>(contexto).reloj();
}

}  // namespace kit
