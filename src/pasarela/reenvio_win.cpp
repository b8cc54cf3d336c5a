// En Windows este programa no hace de pasarela: el interruptor siempre se niega.

#include "pasarela/reenvio.hpp"

namespace tavro::pasarela {

namespace {

class ConmutadorWindows final : public ConmutadorReenvio {
 public:
  Resultado<bool> activado(const std::string&) override { return Error::mensaje(SIN_PASARELA); }
  Hecho poner(const std::string&, bool) override { return Error::mensaje(SIN_PASARELA); }
};

}  // namespace

ConmutadorReenvio& conmutador_del_sistema() {
  static ConmutadorWindows conmutador;
  return conmutador;
}

}  // namespace tavro::pasarela
