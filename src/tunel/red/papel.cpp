#include "tunel/red/papel.hpp"

#include "canal/canal.hpp"
#include "canal/extremo_de_red.hpp"
#include "tunel/red/endpoint.hpp"
#include "windows/sistema/rutas.hpp"
#include "windows/sistema/senales.hpp"

namespace tavro::red {

namespace {

// La tubería de paquetes como conducto: las dos tareas de su extremo
// trabajan directamente sobre las dos colas del proceso de red. Un paquete no
// pasa de cola en cola ni despierta a una tarea que solo lo reenvía: cada
// salto así es un despertar más por paquete, y en el camino de un ping eso
// se nota.
class ConductoTuberia final : public ConductoPaquetes {
 public:
  explicit ConductoTuberia(std::shared_ptr<canal::ExtremoDeRed> extremo) : extremo_(std::move(extremo)) {}

  kit::Tarea<void> leer_paquetes(kit::Emisor<Paquete> entrada) override {
    co_await extremo_->leer_paquetes(std::move(entrada));
  }

  kit::Tarea<void> escribir_lotes(kit::Receptor<Paquete> salida) override {
    co_await extremo_->escribir_lotes(std::move(salida));
  }

 private:
  std::shared_ptr<canal::ExtremoDeRed> extremo_;
};

class ViaCanal final : public ViaMonitor {
 public:
  explicit ViaCanal(canal::Canal c) : c_(std::move(c)) {}
  kit::Tarea<Resultado<std::optional<proto::Orden>>> recibir_orden() override {
    co_return co_await canal::recibir_orden(c_.tramas);
  }
  kit::Tarea<Hecho> enviar_aviso(const proto::Aviso& a) override { co_return co_await canal::enviar_aviso(c_.escritor, a); }

 private:
  canal::Canal c_;
};

class SenalesDelSistema final : public SenalesDeParada {
 public:
  explicit SenalesDelSistema(sistema::OyentesDeParada o) : o_(std::move(o)) {}
  kit::Tarea<Senal> esperar() override {
    const bool recarga = co_await sistema::esperar_senal(o_);
    co_return recarga ? Senal::recarga : Senal::parada;
  }

 private:
  sistema::OyentesDeParada o_;
};

std::vector<proto::Choque> choques(const identidad::RangoIpv4& rango, const std::string& interfaz) {
  std::vector<proto::Choque> s;
  for (const auto& r : sistema::rutas_ipv4_del_equipo(rango.red, rango.prefijo, interfaz)) {
    proto::Choque c;
    c.red = r.red;
    c.prefijo = r.prefijo;
    c.interfaz = r.interfaz;
    s.push_back(std::move(c));
  }
  return s;
}

}  // namespace

kit::Tarea<Hecho> papel_de_red(proceso_de_red::Arranque arranque) {
  // En dos pasos: GCC 12 no sabe copiar el arreglo de los ganchos desde un
  // temporal dentro de la corrutina.
  OpcionesRed opciones;
  co_return co_await papel_de_red(std::move(arranque), std::move(opciones));
}

kit::Tarea<Hecho> papel_de_red(proceso_de_red::Arranque arranque, OpcionesRed opciones) {
  const auto ejecutor = co_await asio::this_coro::executor;
  TAVRO_CO_PROBAR(auto oyentes, sistema::escuchar_senales_de_parada(ejecutor));
  TAVRO_CO_PROBAR(auto c, canal::desde_handle(ejecutor, std::move(arranque.canal)));
  if (!arranque.tuberia_de_paquetes)
    co_return Error::mensaje("inicio sin TUN", Categoria::entrada_invalida);
  auto tun = canal::extremo_de_red(ejecutor, std::move(*arranque.tuberia_de_paquetes));
  if (!tun) co_return std::move(tun).error().contexto("la TUN recibida no sirve");
  if (!arranque.validado.estado) co_return Error::mensaje("inicio sin estado", Categoria::entrada_invalida);
  const auto* red = arranque.inicio.rol.si<proto::TipoRol::Red>();
  if (!red) co_return Error::mensaje("inicio sin rol", Categoria::entrada_invalida);

  const auto& conf = arranque.validado.configuracion;
  // Campo a campo: GCC 12 no sabe guardar una lista entre llaves en el marco de la corrutina.
  InicioRedValidado inicio{{}, 0, {}, {}, std::move(*arranque.validado.estado), std::move(arranque.llave), red->ipv4};
  inicio.endpoint.relay = conf.relay;
  inicio.endpoint.descubrimiento = conf.descubrimiento;
  inicio.puerto = conf.puerto;
  inicio.interfaz = conf.interfaz;
  for (const auto& [id, direcciones] : conf.pista)
    for (const auto& d : direcciones) inicio.pistas[id].push_back(direccion_de(d));
  if (!opciones.ganchos.rutas_ipv4) opciones.ganchos.rutas_ipv4 = choques;

  ExtremosRed extremos;
  extremos.tun = std::make_shared<ConductoTuberia>(std::move(*tun));
  extremos.monitor = std::make_unique<ViaCanal>(std::move(c));
  extremos.senales = std::make_unique<SenalesDelSistema>(std::move(oyentes));
  co_return co_await proceso_de_red(std::move(inicio), std::move(extremos), std::move(opciones));
}

}  // namespace tavro::red
