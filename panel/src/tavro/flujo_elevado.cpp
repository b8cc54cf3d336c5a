#include "tavro/flujo_elevado.hpp"

#include <asio/experimental/awaitable_operators.hpp>
#include <asio/write.hpp>

#include "tavro/borrado.hpp"
#include "tavro/ejecutar_elevado.hpp"
#include "tavro/lectura.hpp"
#include "tavro/texto_de_error.hpp"

namespace panel::tavro {

namespace {

// Las respuestas del usuario, cada una como su línea entera. Con el canal
// cerrado se queda quieta (sin cerrar la entrada) hasta que la salida acabe
// y la abandone.
kit::Tarea<void> escribir_respuestas(sistema::TuberiaPanel& entrada, ReceptorRespuestas& respuestas) {
  co_await asio::this_coro::throw_if_cancelled(false);
  for (;;) {
    auto r = co_await respuestas.recibir_async();
    if (r.cancelada()) co_return;
    if (!*r) break;
    const char* linea = **r ? "s\n" : "n\n";
    std::error_code ec;
    co_await asio::async_write(entrada, asio::buffer(linea, 2), asio::redirect_error(asio::use_awaitable, ec));
  }
  kit::Espera quieta(co_await asio::this_coro::executor);
  (void)co_await quieta.esperar();
}

// Las tramas según llegan. Un `Error` se guarda (el último vale) y no se
// reenvía. Cuando ya no se pueden leer tramas, lo que quede de la salida se
// lee y se tira: un programa que sigue escribiendo no debe quedarse
// atascado con la tubería llena, o nunca terminaría.
kit::Tarea<void> reenviar_tramas(sistema::TuberiaPanel& salida, EmisorEventos& eventos,
                                 std::optional<proto::ErrorTavro>& error) {
  for (;;) {
    TramaLeida leida = co_await leer_trama(salida);
    if (!leida.trama) {
      // Tras su final la tubería no se vuelve a leer: no daría nada, y una
      // lectura más podría no acabar nunca.
      if (leida.acabada) co_return;
      break;
    }
    auto& trama = leida.trama;
    if (auto* e = trama->salida.si<proto::TipoSalida::Error>()) {
      error = std::move(*e);
      continue;
    }
    // Sin nadie que lea los eventos, se sigue leyendo igual. El evento va en
    // una variable: GCC 12 destruye mal un agregado temporal dentro de co_await.
    EventoElevado evento{EventoElevado::Salida{std::move(*trama)}};
    (void)co_await eventos.enviar(std::move(evento));
  }
  co_await descartar_hasta_el_final(salida);
}

kit::Tarea<void> leer_errores(sistema::TuberiaPanel& errores, std::vector<std::uint8_t>& bytes) {
  // Un fallo acaba la lectura; lo leído hasta entonces vale.
  (void)co_await leer_hasta_el_final(errores, bytes);
}

kit::Tarea<void> leer_salida_entera(sistema::EjecucionElevada& ejecucion, EmisorEventos& eventos,
                                    std::optional<proto::ErrorTavro>& error, std::vector<std::uint8_t>& errores) {
  using namespace asio::experimental::awaitable_operators;
  co_await (reenviar_tramas(*ejecucion.salida, eventos, error) && leer_errores(*ejecucion.errores, errores));
}

}  // namespace

kit::Tarea<void> flujo_elevado(ClienteServicio cliente, std::vector<std::string> palabras,
                               std::optional<std::string> frase, EmisorEventos salida,
                               ReceptorRespuestas respuestas) {
  BorrarAlSalir borrar{frase};
  auto lanzada = co_await sistema::lanzar_elevado(cliente, std::move(palabras));
  if (!lanzada.ok()) {
    borrar_entero(frase);
    EventoElevado fin{EventoElevado::Fin{std::move(lanzada).error()}};
    (void)co_await salida.enviar(std::move(fin));
    co_return;
  }
  sistema::EjecucionElevada ejecucion = std::move(lanzada).valor();
  // La entrada sigue abierta: por ella van las respuestas.
  if (frase) co_await escribir_linea(*ejecucion.entrada, *frase);
  borrar_entero(frase);

  std::optional<proto::ErrorTavro> error;
  std::vector<std::uint8_t> errores;
  {
    using namespace asio::experimental::awaitable_operators;
    // Acaba cuando acaba la salida; las respuestas se abandonan entonces.
    co_await (leer_salida_entera(ejecucion, salida, error, errores) ||
              escribir_respuestas(*ejecucion.entrada, respuestas));
  }

  auto codigo = co_await sistema::esperar_proceso(ejecucion.espera);
  std::error_code ec;
  ejecucion.entrada->close(ec);
  EventoElevado::Fin fin;
  if (!codigo.ok()) {
    fin.error = codigo.error().texto();
  } else if (*codigo != 0) {
    fin.error = texto_de_error(*codigo, error, errores);
  }
  EventoElevado ultimo{std::move(fin)};
  (void)co_await salida.enviar(std::move(ultimo));
  salida.soltar();
  respuestas.cerrar();
  respuestas.soltar();
}

}  // namespace panel::tavro
