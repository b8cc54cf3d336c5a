/*
 * Keeps firewall rules in memory behind the same interfaces as the system store. Each
 * ColeccionModelo works on the ModeloDeReglas that created it, so rules added through one
 * collection are seen by the next. Every operation first asks fallo whether it must fail; if so it
 * returns that error before touching the rules or registro. Additions and removals are logged in
 * registro in call order, lookups are not.
 */
#include "tavro_windows/regla_cortafuegos_modelo.hpp"

#include "tavro_windows/errores.hpp"

namespace tavro::windows {

class ColeccionModelo final : public ReglasDelCortafuegos {
 public:
  explicit ColeccionModelo(ModeloDeReglas& m) : m_(m) {}

  Resultado<std::optional<ReglaCortafuegos>> buscar(std::string_view nombre) override {
    if (auto f = m_.fallo(ModeloDeReglas::Operacion::buscar)) return std::move(*f);
    std::lock_guard g(m_.m_);
    auto it = m_.reglas_guardadas.find(std::string(nombre));
    if (it == m_.reglas_guardadas.end()) return std::optional<ReglaCortafuegos>();
    // Returns a copy, so the caller can use it after the lock is released.
    return std::optional<ReglaCortafuegos>(it->second);
  }
  Hecho quitar(std::string_view nombre) override {
    if (auto f = m_.fallo(ModeloDeReglas::Operacion::quitar)) return std::move(*f);
    std::lock_guard g(m_.m_);
    m_.registro.push_back("quitar " + std::string(nombre));
    // Como INetFwRules::Remove, quitar una regla que no está no es un error.
    m_.reglas_guardadas.erase(std::string(nombre));
    return {};
  }
  Hecho anadir(const ReglaCortafuegos& regla) override {
    if (auto f = m_.fallo(ModeloDeReglas::Operacion::anadir)) return std::move(*f);
    std::lock_guard g(m_.m_);
    m_.registro.push_back("anadir " + regla.nombre);
    // The name is the key, so adding an existing name replaces that rule.
    m_.reglas_guardadas[regla.nombre] = regla;
    return {};
  }

 private:
  // Only a reference: the model must outlive its collections.
  ModeloDeReglas& m_;
};

Hecho ModeloDeReglas::entrar() { return fallos_.entrar(Operacion::entrar); }
void ModeloDeReglas::salir() { fallos_.salir(); }

Resultado<std::unique_ptr<ReglasDelCortafuegos>> ModeloDeReglas::reglas() {
  if (auto f = fallo(Operacion::reglas)) return std::move(*f);
  return std::unique_ptr<ReglasDelCortafuegos>(std::make_unique<ColeccionModelo>(*this));
}

}  // namespace tavro::windows
