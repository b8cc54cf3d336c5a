// Lo que hace el endpoint cuando cambia la red del equipo: un vigilante por
// endpoint; en cada cambio mayor se renuevan los sockets (el mismo objeto,
// el mismo puerto) y cada conexión saliente revisa su camino y migra a la
// dirección nueva si QUIC lo deja.

#include <string>

#include "conexion_interna.hpp"
#include "kit/seleccion.hpp"
#include "nucleo.hpp"

namespace nexo::detalle {

void Nucleo::vigilar_red() {
  auto m = ajustes_.crear_vigilante ? ajustes_.crear_vigilante(ejecutor_) : lindero::netmon::crear(ejecutor_);
  if (!m) {
    // Sin vigilante el endpoint funciona igual; solo tarda más en notar un
    // cambio (lo notan el cierre por inactividad y los reenvíos).
    avisar("no se vigilarán los cambios de la red: " + m.error().texto());
    return;
  }
  auto [emisor, receptor] = kit::ranura<bool>();
  fin_vigilancia_.emplace(std::move(emisor));
  auto lector = m->estado();
  vigilante_.emplace(std::move(*m));
  kit::lanzar(ejecutor_, bucle_vigilancia(std::move(lector), std::move(receptor)));
}

kit::Tarea<void> Nucleo::bucle_vigilancia(lindero::netmon::LectorEstado lector, kit::RanuraReceptor<bool> fin) {
  auto yo = shared_from_this();
  auto visto = lector.actual();
  while (!cerrado_) {
    auto e = co_await kit::elegir(lector, fin);
    if (e.cancelada() || e->index() == 1 || cerrado_) co_return;
    auto nuevo = std::get<0>(std::move(*e));
    const bool mayor = lindero::interfaces::es_cambio_mayor(visto, nuevo);
    visto = std::move(nuevo);
    if (mayor) tras_cambio_de_red(visto);
  }
}

void Nucleo::tras_cambio_de_red(const lindero::interfaces::State& nuevo) {
  if (cerrado_) return;
  ++estadisticas_.cambios_de_red;
  for (auto& s : sockets_) {
    const auto local = s->local();
    if (auto r = s->reenlazar(); !r) {
      // Queda cerrado; la recepción lo verá y volverá a intentarlo.
      avisar("no se pudo renovar el socket UDP del puerto " + std::to_string(local.port()) +
             " tras un cambio de red: " + r.error().texto());
      continue;
    }
    ++estadisticas_.renovaciones;
  }
  auto lista = std::vector<std::shared_ptr<ConexionInterna>>(conexiones_.begin(), conexiones_.end());
  for (auto& c : lista) c->tras_cambio_de_red(nuevo);
}

}  // namespace nexo::detalle
