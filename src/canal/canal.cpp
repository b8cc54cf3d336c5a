#include "canal/canal.hpp"

#include <fmt/format.h>

#include <array>

#include "registro/capas.hpp"

namespace tavro::canal {

namespace {

constexpr const char* DESTINO = "tavro::canal";

void avisar(const Error& e) { TAVRO_AVISO(DESTINO, fmt::format("canal interno: {}", e.texto())); }

Error fin_a_media_trama() { return Error::mensaje("fin inesperado de los datos", Categoria::datos_invalidos); }

Resultado<Canal> construir(const kit::Ejecutor& ejecutor, windows::Handle handle) {
  TAVRO_PROBAR(auto tuberia, TuberiaAsincrona::registrar(ejecutor, std::move(handle)));
  auto [emisor, receptor] = kit::cola<proto::Bytes>(TRAMAS_EN_COLA);
  // Nadie la espera ni la cancela: termina sola con el canal.
  kit::lanzar(ejecutor, leer_tramas(tuberia, std::move(emisor)));
  return Canal{std::move(receptor), EscritorCanal(tuberia), tuberia};
}

template <class M>
kit::Tarea<Resultado<std::optional<M>>> recibir(kit::Receptor<proto::Bytes>& tramas) {
  auto trama = co_await tramas.recibir();
  if (trama.cancelada() || !*trama) co_return std::optional<M>();
  auto m = M::decodificar(**trama);
  if (!m.ok())
    co_return Error::mensaje("mensaje interno mal codificado", Categoria::datos_invalidos)
        .sobre(std::move(m).error().a_error());
  co_return std::optional<M>(std::move(m).valor());
}

}  // namespace

kit::Tarea<Hecho> EscritorCanal::escribir_trama(Secreto trama) {
  // En dos pasos: GCC 12 destruye mal un co_await dentro de un operador ternario.
  Hecho r = error_de_tuberia_rota();
  if (tuberia_) r = co_await tuberia_->escribir_todo(trama.bytes());
  trama.limpiar();
  if (!r.ok()) co_return Error::mensaje("el canal interno está cerrado").sobre(std::move(r).error());
  co_return Hecho{};
}

void Canal::cerrar() {
  tramas.cerrar();
  if (tuberia) tuberia->cerrar();
}

Resultado<Canal> desde_handle(const kit::Ejecutor& ejecutor, windows::Handle handle) {
  return construir(ejecutor, std::move(handle));
}

Resultado<Canal> desde_servidor(const kit::Ejecutor& ejecutor, windows::Handle servidor) {
  return construir(ejecutor, std::move(servidor));
}

kit::Tarea<void> leer_tramas(std::shared_ptr<TuberiaAsincrona> tuberia, kit::Emisor<proto::Bytes> cola) {
  for (;;) {
    std::array<std::uint8_t, 4> cabecera{};
    auto leidos = co_await leer_exacto(*tuberia, cabecera);
    if (!leidos.ok()) {
      avisar(leidos.error());
      co_return;
    }
    // El final entre tramas, o antes de completar el largo, es un cierre del otro lado.
    if (*leidos < cabecera.size()) co_return;
    const std::uint64_t largo = (std::uint64_t{cabecera[0]} << 24) | (std::uint64_t{cabecera[1]} << 16) |
                                (std::uint64_t{cabecera[2]} << 8) | cabecera[3];
    if (largo > TOPE_TRAMA) {
      avisar(proto::ErrorTrama(proto::ErrorTrama::TramaGrande{largo, TOPE_TRAMA}).a_error());
      co_return;
    }
    proto::Bytes cuerpo(static_cast<std::size_t>(largo), 0);
    auto r = co_await leer_exacto(*tuberia, cuerpo);
    if (!r.ok()) {
      avisar(r.error());
      co_return;
    }
    if (*r < cuerpo.size()) {
      avisar(fin_a_media_trama());
      co_return;
    }
    // Con la cola llena no se lee más de la tubería: un dueño lento frena al
    // otro lado en cuanto se llena el búfer de la tubería.
    if (const auto enviado = co_await cola.enviar(std::move(cuerpo)); enviado.cancelada() || !*enviado) co_return;
  }
}

kit::Tarea<Hecho> enviar_orden(EscritorCanal& escritor, const proto::Orden& orden) {
  return escritor.enviar(orden);
}

kit::Tarea<Hecho> enviar_aviso(EscritorCanal& escritor, const proto::Aviso& aviso) {
  return escritor.enviar(aviso);
}

kit::Tarea<Resultado<std::optional<proto::Aviso>>> recibir_aviso(kit::Receptor<proto::Bytes>& tramas) {
  return recibir<proto::Aviso>(tramas);
}

kit::Tarea<Resultado<std::optional<proto::Orden>>> recibir_orden(kit::Receptor<proto::Bytes>& tramas) {
  return recibir<proto::Orden>(tramas);
}

}  // namespace tavro::canal
