#include "api/conexion.hpp"

#include <optional>
#include <string>
#include <utility>

#include "api/administrador.hpp"
#include "api/derechos.hpp"
#include "api/flujo.hpp"
#include "api/limites.hpp"
#include "api/respuesta.hpp"
#include "kit/plazo.hpp"
#include "kit/ranura.hpp"
#include "kit/reloj.hpp"
#include "proto/trama.hpp"
#include "registro/capas.hpp"

namespace tavro::api {

namespace {

Error fallo(std::string_view texto, Categoria categoria) { return Error::mensaje(std::string(texto), categoria); }

// Entrega la petición al monitor y espera su respuesta. Sin respuesta a
// tiempo, o si el monitor suelta la ranura sin contestar, la del servidor.
// Falla solo si la cola está cerrada: el monitor ya no saca peticiones.
kit::Tarea<Resultado<proto::RespuestaApi>> preguntar_al_monitor(kit::Emisor<PeticionLocal>& cola,
                                                                 proto::PeticionApi peticion, bool es_admin) {
  const auto ejecutor = co_await asio::this_coro::executor;
  // Los 25 s del monitor cuentan desde la entrega; esperar hueco en una cola
  // llena gasta de ellos, y como mucho `PLAZO_DE_LA_COLA`.
  const kit::Instante fin = kit::ahora(ejecutor) + PLAZO_DEL_MONITOR;
  auto [responder, respuesta] = kit::ranura<proto::RespuestaApi>();
  // Con nombre y no como temporal dentro del co_await: GCC 12 destruye mal
  // un agregado temporal ahí y soltaría la ranura dos veces.
  PeticionLocal local{std::move(peticion), es_admin, std::move(responder)};
  auto entrada = co_await kit::con_plazo(PLAZO_DE_LA_COLA, cola.enviar(std::move(local)));
  if (!entrada || entrada->cancelada()) co_return respuesta_con_error(textos::SIN_RESPUESTA);
  if (!**entrada) co_return fallo(textos::SE_APAGA, Categoria::otra);
  const auto queda = fin - kit::ahora(ejecutor);
  auto contestada = co_await kit::con_plazo(queda, respuesta.recibir());
  if (!contestada || contestada->cancelada() || !**contestada) co_return respuesta_con_error(textos::SIN_RESPUESTA);
  co_return std::move(***contestada);
}

}  // namespace

kit::Tarea<Hecho> atender_peticion(windows::TuberiaServidor& conexion, kit::Emisor<PeticionLocal>& cola) {
  auto leida = co_await kit::con_plazo(PLAZO_DE_LA_PETICION, leer_peticion(conexion.flujo()));
  if (!leida) co_return fallo(textos::PETICION_LENTA, Categoria::plazo_agotado);
  TAVRO_CO_PROBAR(proto::PeticionApi peticion, std::move(*leida));
  TAVRO_CO_PROBAR(const bool es_admin, es_admin_del_cliente(conexion));

  proto::RespuestaApi respuesta;
  if (!peticion.peticion.puesto()) {
    respuesta = respuesta_con_error(textos::PETICION_VACIA);
  } else if (const auto no = negativa(peticion, es_admin)) {
    respuesta = respuesta_con_error(*no);
  } else {
    TAVRO_CO_PROBAR(respuesta, co_await preguntar_al_monitor(cola, std::move(peticion), es_admin));
  }

  const proto::Bytes trama = proto::codificar_trama(respuesta);
  auto escrita = co_await kit::con_plazo(PLAZO_DE_LA_ESCRITURA, escribir_todo(conexion.flujo(), trama));
  if (!escrita) co_return fallo(textos::RESPUESTA_SIN_LEER, Categoria::plazo_agotado);
  co_return std::move(*escrita);
}

kit::Tarea<void> atender_conexion(windows::TuberiaServidor conexion, Plaza plaza, kit::Emisor<PeticionLocal> cola) {
  const Hecho hecho = co_await atender_peticion(conexion, cola);
  if (!hecho.ok()) TAVRO_DEPURAR("tavro::api", "API: " + hecho.error().texto());
  // Se cierra sin vaciar ni desconectar: lo escrito ya está en la tubería.
  { windows::TuberiaServidor cerrada = std::move(conexion); }
  { Plaza devuelta = std::move(plaza); }
  { kit::Emisor<PeticionLocal> suelto = std::move(cola); }
}

}  // namespace tavro::api
