// El bucle que lee de cada socket del endpoint y lo que hace cuando recibir
// falla: avisar, contar y reabrir el socket, o cerrar el endpoint con el
// error. Nunca vuelve a esperar sin más sobre un socket que sigue listo y
// sigue fallando.

#include <algorithm>
#include <array>
#include <string>

#include "kit/listos.hpp"
#include "nucleo.hpp"

namespace nexo::detalle {

namespace {
// Se leen varios paquetes seguidos antes de ceder el hilo: las respuestas de
// cada conexión salen juntas en la siguiente vuelta. Se cuentan paquetes y no
// lecturas, porque con GRO una lectura trae decenas: cediendo a tiempo, la
// aplicación recoge sus datagramas antes de que se llene su cola.
constexpr std::size_t MAX_PAQUETES_POR_VUELTA = 256;
// Cabe el mayor datagrama UDP, o un grupo de GRO entero.
constexpr std::size_t BUFER_LECTURA = 65536;
// Lecturas por llamada al sistema: una tanda que vuelve con menos ya dice que
// el socket se quedó vacío, y se vuelve a esperar sin la lectura vacía que
// antes lo confirmaba en cada despertar. La espera del socket vuelve a mirar
// lo que ya estaba en la cola, así que lo que llegue después de la tanda no
// se queda sin leer.
constexpr std::size_t LECTURAS_POR_LLAMADA = 4;
// Un fallo pasajero se arregla reabriendo el socket; si el socket nuevo falla
// otra vez sin haber entregado ni un paquete, tantas veces, el fallo es de
// los que no se van y el endpoint se cierra con él.
constexpr std::size_t MAX_REAPERTURAS_SEGUIDAS = 3;

std::string nombre_socket(bool ipv6, std::uint16_t puerto) {
  return std::string("el socket UDP ") + (ipv6 ? "IPv6" : "IPv4") + " del puerto " + std::to_string(puerto);
}
}  // namespace

kit::Tarea<void> Nucleo::bucle_lectura(std::size_t socket) {
  auto yo = shared_from_this();
  // Una ranura de BUFER_LECTURA por lectura de la tanda, para toda la vida del bucle.
  std::vector<std::uint8_t> bufer(BUFER_LECTURA * LECTURAS_POR_LLAMADA);
  std::array<SocketDatagramas::Llegada, LECTURAS_POR_LLAMADA> llegadas;
  std::size_t seguidos = 0;  // fallos sin un paquete recibido entre medias
  while (!cerrado_) {
    auto listo = co_await sockets_[socket]->esperar_lectura();
    if (cerrado_) break;
    std::optional<tavro::Error> fallido;
    if (!listo) fallido = std::move(listo).error();
    // La tanda entera atendida: lo que despierta (los lectores de
    // datagramas, los escritores de las conexiones) corre al acabarla, en
    // este mismo turno, y no en una vuelta más del bucle.
    kit::atender(ejecutor(), [&] {
      for (std::size_t paquetes = 0; !fallido && paquetes < MAX_PAQUETES_POR_VUELTA && !cerrado_;) {
        auto n = sockets_[socket]->recibir_varios(bufer, llegadas);
        if (!n) {
          fallido = std::move(n).error();
          break;
        }
        if (*n == 0) break;
        seguidos = 0;
        for (std::size_t i = 0; i < *n && !cerrado_; ++i) {
          const auto& [origen, largo, segmento] = llegadas[i];
          // Las direcciones de los caminos por relay no llegan nunca de la red.
          if (ViasRelay::es_via(origen)) {
            ++paquetes;
            continue;
          }
          const std::uint8_t* ranura = bufer.data() + i * BUFER_LECTURA;
          for (std::size_t desde = 0; desde < largo && !cerrado_; desde += segmento, ++paquetes)
            procesar(socket, origen, {ranura + desde, std::min(segmento, largo - desde)});
        }
        // Menos que las pedidas: el socket se vació.
        if (*n < llegadas.size()) break;
      }
    });
    if (fallido && !cerrado_ && !tras_fallo_de_recepcion(socket, *fallido, seguidos)) break;
  }
  if (--lectores_vivos_ == 0) esperas_cierre_.avisar_todas();
}

bool Nucleo::tras_fallo_de_recepcion(std::size_t socket, const tavro::Error& error, std::size_t& seguidos) {
  const auto local = sockets_[socket]->local();
  const bool ipv6 = local.address().is_v6();
  const auto nombre = nombre_socket(ipv6, local.port());
  ++estadisticas_.fallos_recepcion;
  avisar("falló la recepción por " + nombre + ": " + error.texto());
  const auto cerrar_con = [&](tavro::Error e) {
    avisar("se cierra el endpoint: " + e.texto());
    fallo_ = std::move(e);
    cerrar();
    return false;
  };
  if (++seguidos > MAX_REAPERTURAS_SEGUIDAS)
    return cerrar_con(error.contexto(nombre + " sigue fallando tras reabrirlo " +
                                     std::to_string(MAX_REAPERTURAS_SEGUIDAS) + " veces"));
  // El mismo objeto renueva su socket del sistema en el mismo puerto: las
  // conexiones siguen apuntando a él.
  if (auto r = sockets_[socket]->reenlazar(); !r)
    return cerrar_con(std::move(r).error().contexto("no se pudo reabrir " + nombre));
  ++estadisticas_.reaperturas;
  avisar(nombre + " se reabrió");
  return true;
}

}  // namespace nexo::detalle
