// Linux no clasifica las redes: toda red cuenta como privada, así que el
// vigilante arranca, no encuentra nada que cambiar y espera a que lo paren.

#include "tavro_windows/perfil_red.hpp"

namespace tavro::windows {

namespace {

class SinConexiones final : public ConexionesDeRed {
 public:
  Resultado<std::unique_ptr<ConexionDeRed>> siguiente() override { return std::unique_ptr<ConexionDeRed>(); }
};

class GestorLinux final : public GestorDeRedes {
 public:
  Resultado<std::unique_ptr<ConexionesDeRed>> conexiones() override {
    return std::unique_ptr<ConexionesDeRed>(std::make_unique<SinConexiones>());
  }
};

class SinEventos final : public SuscripcionRedes {};

class ListaLinux final : public ListaDeRedes {
 public:
  Hecho entrar() override { return {}; }
  void salir() override {}
  Resultado<std::unique_ptr<GestorDeRedes>> nuevo_gestor() override {
    return std::unique_ptr<GestorDeRedes>(std::make_unique<GestorLinux>());
  }
  Resultado<std::unique_ptr<SuscripcionRedes>> suscribir(GestorDeRedes&, std::shared_ptr<ReceptorEventosRed>) override {
    return std::unique_ptr<SuscripcionRedes>(std::make_unique<SinEventos>());
  }
};

}  // namespace

ListaDeRedes& lista_de_redes_del_sistema() {
  static ListaLinux l;
  return l;
}

}  // namespace tavro::windows
