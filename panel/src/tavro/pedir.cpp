#include "tavro/pedir.hpp"

#include <optional>
#include <variant>

#include "kit/plazo.hpp"
#include "proto/trama.hpp"
#include "tavro/canal_entre_hilos.hpp"
#include "tavro_windows/cliente_de_servicio.hpp"
#include "tavro_windows/hilo.hpp"

namespace panel::tavro {

namespace {

// Lo que el hilo manda a la tarea: el cuerpo de la respuesta, o nada si algo
// falló (el texto del fallo no le sirve al panel).
struct Desenlace {
  std::optional<proto::Bytes> cuerpo;
};
using Canal = CanalEntreHilos<Desenlace>;

// El cuerpo del hilo "tavro-panel": el intercambio bloqueante, con `limite`
// para encontrar una instancia libre y para cada lectura y escritura.
void tarea_conectar_al_servicio(const std::string& nombre, const proto::Bytes& trama, std::chrono::nanoseconds limite,
                                Canal::Emisor emisor) {
  Desenlace desenlace;
  if (auto conectado = ::tavro::windows::conectar_al_servicio(nombre, limite); conectado.ok()) {
    auto cuerpo = ::tavro::windows::intercambiar_trama(*conectado, trama, proto::TOPE_RESPUESTA_API);
    if (cuerpo.ok()) desenlace.cuerpo = std::move(cuerpo).valor();
  }
  // La tubería se cierra antes de mandar; si nadie espera ya, se suelta.
  (void)emisor.enviar_ya(std::move(desenlace));
}

}  // namespace

kit::Tarea<ResultadoPanel<proto::RespuestaApi>> pedir(proto::PeticionApi peticion, std::chrono::nanoseconds limite,
                                                      ClienteServicio cliente) {
  // Con la configuración ilegible no se llega a tocar el servicio.
  if (const auto* error = std::get_if<ErrorDeConfiguracion>(&cliente.tuberia)) co_return std::string(error->texto);
  // El plazo empieza aquí: cuenta también el arranque del hilo.
  const auto ejecutor = co_await asio::this_coro::executor;
  const kit::Instante fin = kit::ahora(ejecutor) + limite;
  proto::Bytes trama = proto::codificar_trama(peticion);
  std::string nombre = std::get<std::string>(cliente.tuberia);
  auto [emisor, receptor] = Canal::crear(1);
  auto partes = std::make_shared<std::tuple<std::string, proto::Bytes, Canal::Emisor>>(std::move(nombre), std::move(trama),
                                                                                       std::move(emisor));
  auto hilo = ::tavro::windows::hilo_suelto("tavro-panel", [partes, limite] {
    auto& [n, t, e] = *partes;
    tarea_conectar_al_servicio(n, t, limite, std::move(e));
  });
  partes.reset();
  if (!hilo.ok()) co_return std::string(SERVICIO_PARADO);

  auto llegado = co_await kit::con_plazo(fin - kit::ahora(ejecutor), receptor.recibir_async());
  std::optional<std::optional<Desenlace>> desenlace;
  if (llegado && !llegado->cancelada()) desenlace = std::move(**llegado);
  // Venció el plazo: si la respuesta llegó en el mismo despertar, vale ella.
  if (!desenlace) desenlace = receptor.intentar();
  if (!desenlace) co_return std::string(SERVICIO_CALLADO);
  // El hilo se fue sin mandar nada, o falló. Cada espera del hilo tiene el
  // mismo límite y empezó después de `fin`: un fallo que llega con el plazo
  // vencido es su propia espera agotada (o algo peor tras ella), y lo que
  // cuenta es que el servicio no contestó a tiempo.
  if (!*desenlace || !(*desenlace)->cuerpo) {
    co_return std::string(kit::ahora(ejecutor) >= fin ? SERVICIO_CALLADO : SERVICIO_PARADO);
  }
  auto respuesta = proto::RespuestaApi::decodificar(*(*desenlace)->cuerpo);
  if (!respuesta.ok()) co_return std::string(SERVICIO_PARADO);
  co_return std::move(respuesta).valor();
}

}  // namespace panel::tavro
