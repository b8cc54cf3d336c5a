// Los sockets del endpoint sobre lindero: cada datagrama pasa por
// `lindero::udp::SocketUdp`, con su GSO, su GRO y su reasociación.

#include <string>
#include <vector>

#include "bufer_socket.hpp"
#include "comun/avisar.hpp"
#include "nexo/socket.hpp"

namespace nexo {

namespace {

class SocketLindero final : public SocketDatagramas {
 public:
  explicit SocketLindero(lindero::udp::SocketCompartido s) : s_(std::move(s)) {
    // Asociado, la dirección local no cambia (ni al reasociar: mismo puerto);
    // se lee una vez y no en cada paquete.
    if (auto d = s_->direccion_local()) local_ = *d;
  }

  tavro::Resultado<bool> enviar(const Direccion& destino, std::span<const std::uint8_t> datos) override {
    return s_->enviar({destino, datos, 0, 0});
  }
  tavro::Resultado<bool> enviar_lote(const Direccion& destino, std::span<const std::uint8_t> datos,
                                     std::size_t segmento) override {
    return s_->enviar({destino, datos, segmento, 0});
  }
  tavro::Resultado<std::optional<Recibido>> recibir(Direccion& origen, std::span<std::uint8_t> bufer) override {
    auto r = s_->recibir(bufer);
    if (!r) return std::move(r).error();
    if (!*r) return std::optional<Recibido>{};
    origen = (*r)->origen;
    return std::optional<Recibido>{Recibido{(*r)->largo, (*r)->segmento ? (*r)->segmento : (*r)->largo}};
  }
  tavro::Resultado<std::size_t> recibir_varios(std::span<std::uint8_t> bufer, std::span<Llegada> llegadas) override {
    // Las recepciones de lindero se guardan con el socket: ni una reserva por
    // lectura, y la tanda que pide el bucle de lectura siempre cabe.
    if (recepciones_.size() < llegadas.size()) recepciones_.resize(llegadas.size());
    const auto recepciones = std::span(recepciones_).first(llegadas.size());
    auto n = s_->recibir_varios(bufer, recepciones);
    if (!n) return std::move(n).error();
    for (std::size_t i = 0; i < *n; ++i) {
      const auto& r = recepciones[i];
      llegadas[i] = Llegada{r.origen, r.largo, r.segmento ? r.segmento : r.largo};
    }
    return *n;
  }
  kit::Tarea<tavro::Hecho> esperar_lectura() override { return s_->esperar_lectura(); }
  kit::Tarea<tavro::Hecho> esperar_escritura() override { return s_->esperar_escritura(); }
  Direccion local() const override { return local_; }
  void cerrar() override { s_->cerrar(); }
  tavro::Hecho reenlazar() override { return s_->reenlazar(); }

 private:
  lindero::udp::SocketCompartido s_;
  Direccion local_;
  std::vector<lindero::udp::Recepcion> recepciones_;
};

// lindero pide búferes grandes; aquí se mira qué dejó el sistema y se avisa
// si los recortó, porque en las ráfagas se perderán paquetes.
void mirar_buferes(std::intptr_t nativo, bool ipv6, const Avisos& avisos) {
  for (const bool recepcion : {true, false}) {
    const auto b = pedir_bufer(nativo, recepcion, static_cast<std::size_t>(lindero::udp::TAMANO_BUFER));
    if (b.obtenido >= b.pedido) continue;
    avisar(avisos, std::string("el sistema dejó el búfer de ") + (recepcion ? "recepción" : "envío") +
                       " del socket UDP " + (ipv6 ? "IPv6" : "IPv4") + " en " + std::to_string(b.obtenido / 1024) +
                       " KiB de los " + std::to_string(b.pedido / 1024) +
                       " KiB pedidos: en las ráfagas se perderán paquetes");
  }
}

}  // namespace

tavro::Resultado<std::unique_ptr<SocketDatagramas>> abrir_socket_lindero(const kit::Ejecutor& ejecutor,
                                                                         lindero::udp::FamiliaIp familia,
                                                                         std::uint16_t puerto, const Avisos& avisos) {
  const bool ipv6 = familia == lindero::udp::FamiliaIp::V6;
  const auto local = ipv6 ? Direccion(asio::ip::address_v6::any(), puerto) : Direccion(asio::ip::address_v4::any(), puerto);
  auto s = lindero::udp::enlazar(ejecutor, local);
  if (!s)
    return std::move(s).error().contexto("no se pudo asociar el puerto UDP " + std::to_string(puerto) +
                                         (ipv6 ? " (IPv6)" : " (IPv4)"));
  mirar_buferes((*s)->nativo(), ipv6, avisos);
  return std::unique_ptr<SocketDatagramas>(new SocketLindero(std::move(*s)));
}

}  // namespace nexo
