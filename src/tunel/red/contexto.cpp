/*
 * Sets up the shared context, answers small queries about it by value, and queues packets for the
 * interface writer, waiting only when the queue is full.
 */
#include "tunel/red/contexto.hpp"

#include <cerrno>

namespace tavro::red {

std::optional<CaminoConexion> camino_de_conexion(const ConexionEnlace& c) {
  const auto camino = c.conexion.camino();
  if (!camino) return std::nullopt;
  return CaminoConexion{camino->rtt, camino->relay, camino->texto()};
}

kit::Tarea<Hecho> SalidaTun::escribir(Paquete paquete) {
  // Con hueco, sin la espera: es el caso de casi todos los paquetes.
  if (!cola_.cerrada() && cola_.en_cola() < capacidad_) {
    (void)cola_.intentar_enviar(std::move(paquete));
    co_return Hecho{};
  }
  if (!cola_.cerrada()) {
    // Cancellation and a queue that closes during the wait both fall through to the broken-pipe
    // error.
    const auto puesto = co_await cola_.enviar(std::move(paquete));
    if (!puesto.cancelada() && *puesto) co_return Hecho{};
  }
  co_return Error::de_errno(EPIPE).contexto("la tubería de paquetes está cerrada");
}

// Members are initialised in declaration order, and id_red comes before almacen in the class, so
// the store is still in the parameter when id_red is read from it.
ContextoRed::ContextoRed(kit::Ejecutor ej, Datos d, nexo::Endpoint e, SalidaTun t, std::unique_ptr<AlmacenRed> a,
                         kit::Emisor<proto::Aviso> av)
    : ejecutor(std::move(ej)),
      equipo(d.equipo),
      id_red(a->con_estado([](const identidad::EstadoRed& s) { return s.id_red(); })),
      direcciones(std::move(d.direcciones)),
      con_ipv4(d.con_ipv4),
      dns(d.dns),
      puertos_propios(std::move(d.puertos_propios)),
      pistas(std::move(d.pistas)),
      interfaz(std::move(d.interfaz)),
      tiempos(d.tiempos),
      endpoint(std::move(e)),
      tun(std::move(t)),
      almacen(std::move(a)),
      avisos(std::move(av)),
      zona(std::make_shared<ZonaDns>()) {}

ZonaCompartida ContextoRed::zona_actual() {
  std::lock_guard cerrojo(m_zona);
  return zona;
}

std::optional<IdEquipo> ContextoRed::nodo_de_control() {
  // This device being the control node gives nothing, the same as having none.
  const auto control = almacen->datos_de_control().control;
  if (control && *control != equipo) return control;
  return std::nullopt;
}

}  // namespace tavro::red
