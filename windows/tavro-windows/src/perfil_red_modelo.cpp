/*
 * An in-memory network list that stands in for the system one and can be told to fail or deny
 * changes. Managers, enumerators and connections all refer back to one ModeloDeRedes, whose mutex
 * guards the networks, the denial switch and the subscribed receivers. Event methods pass through
 * avisar, which calls those receivers as a real notification would. The model must outlive every
 * object it hands out.
 */
#include "tavro_windows/perfil_red_modelo.hpp"

#include <thread>

#include "tavro_windows/errores.hpp"

namespace tavro::windows {

// Holds an index, not a copy, so each call reads the current list and a category set here shows in
// later reads and in categoria_de.
class ConexionModelo final : public ConexionDeRed {
 public:
  ConexionModelo(ModeloDeRedes& m, std::size_t i) : m_(m), i_(i) {}
  Resultado<GuidAdaptador> adaptador() override {
    std::lock_guard g(m_.m_);
    return m_.redes_.at(i_).adaptador;
  }
  Resultado<std::uint32_t> categoria() override {
    std::lock_guard g(m_.m_);
    return m_.redes_.at(i_).categoria;
  }
  Hecho poner_categoria(std::uint32_t c) override {
    std::lock_guard g(m_.m_);
    // Denial leaves the stored category unchanged.
    if (m_.negar_) return error_de_hresult(static_cast<std::int32_t>(0x80070005));
    m_.redes_.at(i_).categoria = c;
    return {};
  }

 private:
  ModeloDeRedes& m_;
  std::size_t i_;
};

// The count is fixed when the enumeration starts. A null pointer, not an error, marks the end, as
// poner_perfil_privado expects.
class ConexionesModelo final : public ConexionesDeRed {
 public:
  ConexionesModelo(ModeloDeRedes& m, std::size_t n) : m_(m), n_(n) {}
  Resultado<std::unique_ptr<ConexionDeRed>> siguiente() override {
    if (i_ >= n_) return std::unique_ptr<ConexionDeRed>();
    return std::unique_ptr<ConexionDeRed>(std::make_unique<ConexionModelo>(m_, i_++));
  }

 private:
  ModeloDeRedes& m_;
  std::size_t n_, i_ = 0;
};

class GestorModelo final : public GestorDeRedes {
 public:
  explicit GestorModelo(ModeloDeRedes& m) : m_(m) {}
  Resultado<std::unique_ptr<ConexionesDeRed>> conexiones() override {
    if (auto f = m_.fallo(ModeloDeRedes::Operacion::conexiones)) return std::move(*f);
    std::lock_guard g(m_.m_);
    return std::unique_ptr<ConexionesDeRed>(std::make_unique<ConexionesModelo>(m_, m_.redes_.size()));
  }

 private:
  ModeloDeRedes& m_;
};

class SuscripcionModelo final : public SuscripcionRedes {
 public:
  SuscripcionModelo(ModeloDeRedes& m, int n) : m_(m), n_(n) {}
  // Destroying the subscription is what unsubscribes; it takes the model's mutex, so it must not
  // happen while that mutex is held.
  ~SuscripcionModelo() override {
    std::lock_guard g(m_.m_);
    m_.receptores_.erase(n_);
  }

 private:
  ModeloDeRedes& m_;
  int n_;
};

void ModeloDeRedes::poner_redes(std::vector<Red> redes) {
  std::lock_guard g(m_);
  redes_ = std::move(redes);
}

std::uint32_t ModeloDeRedes::categoria_de(const GuidAdaptador& a) {
  std::lock_guard g(m_);
  for (const auto& r : redes_)
    if (r.adaptador == a) return r.categoria;
  // An adapter that is not in the list reads as public.
  return CATEGORIA_PUBLICA;
}

void ModeloDeRedes::negar_cambio(bool si) {
  std::lock_guard g(m_);
  negar_ = si;
}

void ModeloDeRedes::avisar() {
  // Receivers are copied under the lock and called without it. al_cambiar comes back into the
  // model from another thread and locks m_, so holding it across the join would deadlock. The
  // shared pointers also keep a receiver alive if it unsubscribes meanwhile.
  std::vector<std::shared_ptr<ReceptorEventosRed>> rs;
  {
    std::lock_guard g(m_);
    for (auto& [n, r] : receptores_) rs.push_back(r);
  }
  // Callbacks run on a separate thread, but the join means their effects are complete when the
  // event method returns.
  std::thread([&] {
    for (auto& r : rs) r->al_cambiar();
  }).join();
}

void ModeloDeRedes::red_anadida() { avisar(); }
void ModeloDeRedes::conectividad_cambiada() { avisar(); }
void ModeloDeRedes::propiedad_cambiada() { avisar(); }
void ModeloDeRedes::red_borrada() {}  // NetworkDeleted no hace nada

std::size_t ModeloDeRedes::suscritos() const {
  std::lock_guard g(m_);
  return receptores_.size();
}

Hecho ModeloDeRedes::entrar() { return fallos_.entrar(Operacion::entrar); }
void ModeloDeRedes::salir() { fallos_.salir(); }

Resultado<std::unique_ptr<GestorDeRedes>> ModeloDeRedes::nuevo_gestor() {
  if (auto f = fallo(Operacion::nuevo_gestor)) return std::move(*f);
  return std::unique_ptr<GestorDeRedes>(std::make_unique<GestorModelo>(*this));
}

Resultado<std::unique_ptr<SuscripcionRedes>> ModeloDeRedes::suscribir(GestorDeRedes&,
                                                                       std::shared_ptr<ReceptorEventosRed> receptor) {
  if (auto f = fallo(Operacion::suscribir)) return std::move(*f);
  std::lock_guard g(m_);
  // Each subscription takes a fresh key, so erasing one leaves the others alone even if they share
  // a receiver.
  const int n = siguiente_++;
  receptores_[n] = std::move(receptor);
  return std::unique_ptr<SuscripcionRedes>(std::make_unique<SuscripcionModelo>(*this, n));
}

}  // namespace tavro::windows
