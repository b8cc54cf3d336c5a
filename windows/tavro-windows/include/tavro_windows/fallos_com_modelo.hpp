#pragma once
// Lo común de los modelos de interfaces COM: fallos inyectados como HRESULT
// por operación y la cuenta de entradas al apartamento sin su salida.

#include <map>
#include <mutex>
#include <optional>

#include "tavro_windows/errores.hpp"

namespace tavro::windows::interno {

template <class Operacion>
class FallosCom {
 public:
  // Esa operación falla con el HRESULT dado hasta que se ponga 0.
  void fallar(Operacion op, std::int32_t hresult) {
    std::lock_guard g(m_);
    if (hresult == 0) fallos_.erase(op);
    else fallos_[op] = hresult;
  }
  std::optional<Error> fallo(Operacion op) {
    std::lock_guard g(m_);
    auto it = fallos_.find(op);
    if (it == fallos_.end()) return std::nullopt;
    auto r = error_de_hresult(it->second);
    if (r.ok()) return std::nullopt;
    return std::move(r).error();
  }
  // CoInitializeEx y CoUninitialize contados; entrar puede fallar como `op`.
  Hecho entrar(Operacion op) {
    if (auto f = fallo(op)) return std::move(*f);
    std::lock_guard g(m_);
    ++apartamentos_;
    return {};
  }
  void salir() {
    std::lock_guard g(m_);
    --apartamentos_;
  }
  int apartamentos() const {
    std::lock_guard g(m_);
    return apartamentos_;
  }

 private:
  mutable std::mutex m_;
  std::map<Operacion, std::int32_t> fallos_;
  int apartamentos_ = 0;
};

}  // namespace tavro::windows::interno
