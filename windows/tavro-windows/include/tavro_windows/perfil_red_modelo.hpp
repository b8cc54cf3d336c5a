#pragma once
// Una lista de redes en memoria para probar el vigilante: conexiones con su
// adaptador y categoría, eventos que se entregan en un hilo propio (como los
// de COM), cambios de categoría que se pueden negar y fallos a pedido.

#include <map>
#include <mutex>
#include <vector>

#include "tavro_windows/fallos_com_modelo.hpp"
#include "tavro_windows/perfil_red.hpp"

namespace tavro::windows {

class ModeloDeRedes final : public ListaDeRedes {
 public:
  enum class Operacion { entrar, nuevo_gestor, suscribir, conexiones };
  struct Red {
    GuidAdaptador adaptador;
    std::uint32_t categoria = CATEGORIA_PUBLICA;
  };

  void poner_redes(std::vector<Red> redes);
  std::uint32_t categoria_de(const GuidAdaptador& a);
  void negar_cambio(bool si);  // SetCategory falla con E_ACCESSDENIED
  void fallar(Operacion op, std::int32_t hresult) { fallos_.fallar(op, hresult); }

  // Los eventos de INetworkEvents, cada uno en un hilo nuevo que se espera.
  void red_anadida();
  void conectividad_cambiada();
  void propiedad_cambiada();
  void red_borrada();

  int apartamentos() const { return fallos_.apartamentos(); }
  std::size_t suscritos() const;

  Hecho entrar() override;
  void salir() override;
  Resultado<std::unique_ptr<GestorDeRedes>> nuevo_gestor() override;
  Resultado<std::unique_ptr<SuscripcionRedes>> suscribir(GestorDeRedes& gestor,
                                                         std::shared_ptr<ReceptorEventosRed> receptor) override;

 private:
  friend class GestorModelo;
  friend class ConexionModelo;
  friend class SuscripcionModelo;
  std::optional<Error> fallo(Operacion op) { return fallos_.fallo(op); }
  void avisar();

  mutable std::mutex m_;
  std::vector<Red> redes_;
  bool negar_ = false;
  interno::FallosCom<Operacion> fallos_;
  std::map<int, std::shared_ptr<ReceptorEventosRed>> receptores_;
  int siguiente_ = 1;
};

}  // namespace tavro::windows
