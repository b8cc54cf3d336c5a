#include "canal/extremo_de_red.hpp"

#include "canal/tuberia_asincrona.hpp"
#include "canal/tuberia_tun.hpp"

namespace tavro::canal {

namespace {

// La tubería con nombre registrada en el runtime: sus dos tareas leen y
// escriben con E/S superpuesta desde el hilo del runtime.
class ExtremoEnRuntime final : public ExtremoDeRed {
 public:
  explicit ExtremoEnRuntime(std::shared_ptr<TuberiaAsincrona> t) : tuberia_(std::move(t)) {}
  // Las tareas se quedan con la tubería: corren después, y el extremo ya puede no estar.
  kit::Tarea<void> leer_paquetes(kit::Emisor<proto::Bytes> cola) override {
    return canal::leer_paquetes(tuberia_, std::move(cola));
  }
  kit::Tarea<void> escribir_lotes(kit::Receptor<proto::Bytes> cola) override {
    return canal::escribir_lotes(tuberia_, std::move(cola));
  }

 private:
  std::shared_ptr<TuberiaAsincrona> tuberia_;
};

}  // namespace

Resultado<std::shared_ptr<ExtremoDeRed>> extremo_de_red(const kit::Ejecutor& ejecutor, windows::Handle handle) {
  TAVRO_PROBAR(auto tuberia, TuberiaAsincrona::registrar(ejecutor, std::move(handle)));
  return std::shared_ptr<ExtremoDeRed>(std::make_shared<ExtremoEnRuntime>(std::move(tuberia)));
}

}  // namespace tavro::canal
