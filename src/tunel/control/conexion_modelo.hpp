#pragma once
// Solo para pruebas y bancos: dos planos de control unidos en memoria. Cada
// mensaje se codifica, pasa al otro lado y allí se atiende como si hubiera
// llegado por un stream; la respuesta vuelve codificada.

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "kit/ranura.hpp"
#include "tunel/control/conexion.hpp"

namespace tavro::control {

class PlanoControl;

class ConexionModelo final : public ConexionControl, public std::enable_shared_from_this<ConexionModelo> {
 public:
  // `remoto` atiende lo que sale por esta conexión y ve como remitente a
  // `propio`; `vuelta` es la conexión por la que el remoto contesta.
  ConexionModelo(kit::Ejecutor ejecutor, Id propio) : ejecutor_(std::move(ejecutor)), propio_(propio) {}
  void unir(std::weak_ptr<PlanoControl> remoto, std::weak_ptr<ConexionModelo> vuelta) {
    remoto_ = std::move(remoto);
    vuelta_ = std::move(vuelta);
  }

  kit::Tarea<Resultado<std::unique_ptr<Respuesta>>> enviar_peticion(proto::Bytes mensaje) override;
  void enviar_mensaje(proto::Mensaje mensaje) override;
  bool por_relay() const override { return relay; }
  bool viva() const override { return !cierre.has_value(); }
  void cerrar(std::uint64_t codigo, std::string_view motivo) override;

  // --- Lo que la prueba mira o cambia ---
  bool relay = false;
  bool muda = false;  // el otro lado no contesta nunca
  // Cambia los bytes de cada respuesta antes de que se lean.
  std::function<proto::Bytes(proto::Bytes)> alterar;
  std::size_t peticiones = 0;
  std::uint64_t bytes_enviados = 0;
  std::uint64_t bytes_recibidos = 0;
  std::vector<proto::Mensaje> enviados;  // los de un solo sentido
  std::optional<std::pair<std::uint64_t, std::string>> cierre;

 private:
  kit::Ejecutor ejecutor_;
  Id propio_;
  std::weak_ptr<PlanoControl> remoto_;
  std::weak_ptr<ConexionModelo> vuelta_;
  // Las respuestas que nunca llegan: sus emisores siguen vivos aquí.
  std::vector<kit::RanuraEmisor<Resultado<proto::Bytes>>> sin_contestar_;
};

// Une dos planos: la primera conexión es la de `a` hacia `b`, la segunda la de vuelta.
std::pair<std::shared_ptr<ConexionModelo>, std::shared_ptr<ConexionModelo>> unir_en_memoria(
    const std::shared_ptr<PlanoControl>& a, const Id& id_a, const std::shared_ptr<PlanoControl>& b, const Id& id_b);

}  // namespace tavro::control
