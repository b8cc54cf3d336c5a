#include "tavro/ejecutar_elevado.hpp"

#include <asio/experimental/awaitable_operators.hpp>
#include <asio/write.hpp>

#include "tavro/borrado.hpp"
#include "tavro/lectura.hpp"
#include "tavro/texto_de_error.hpp"

namespace panel::tavro {

kit::Tarea<void> escribir_linea(sistema::TuberiaPanel& entrada, std::string_view texto) {
  std::string linea;
  linea.reserve(texto.size() + 1);
  linea.append(texto);
  linea.push_back('\n');
  std::error_code ec;
  // Un fallo no se dice: el programa contará el suyo (sin frase, o sin respuesta).
  co_await asio::async_write(entrada, asio::buffer(linea), asio::redirect_error(asio::use_awaitable, ec));
  borrar_entero(linea);
}

std::vector<proto::SalidaPanel> partir_tramas(std::span<const std::uint8_t> salida) {
  std::vector<proto::SalidaPanel> tramas;
  std::size_t i = 0;
  while (salida.size() - i >= 4) {
    const std::uint32_t largo = static_cast<std::uint32_t>(salida[i]) << 24 |
                                static_cast<std::uint32_t>(salida[i + 1]) << 16 |
                                static_cast<std::uint32_t>(salida[i + 2]) << 8 | salida[i + 3];
    i += 4;
    if (largo > TOPE_TRAMA_PANEL || salida.size() - i < largo) break;
    auto trama = decodificar_salida(salida.subspan(i, largo));
    if (!trama) break;
    tramas.push_back(std::move(*trama));
    i += largo;
  }
  return tramas;
}

kit::Tarea<ResultadoPanel<std::vector<proto::SalidaPanel>>> ejecutar_elevado(ClienteServicio cliente,
                                                                             std::vector<std::string> palabras,
                                                                             std::optional<std::string> frase) {
  BorrarAlSalir borrar{frase};
  auto lanzada = co_await sistema::lanzar_elevado(cliente, std::move(palabras));
  if (!lanzada.ok()) co_return std::move(lanzada).error();
  sistema::EjecucionElevada ejecucion = std::move(lanzada).valor();

  if (frase) co_await escribir_linea(*ejecucion.entrada, *frase);
  borrar_entero(frase);
  // El programa ve el final de su entrada justo tras la línea de la frase.
  std::error_code ec;
  ejecucion.entrada->close(ec);

  // Las dos a la vez: un programa con mucho texto de error no se queda
  // atascado con la tubería llena mientras se lee la otra.
  std::vector<std::uint8_t> salida;
  std::vector<std::uint8_t> errores;
  using namespace asio::experimental::awaitable_operators;
  auto [leida, errores_leidos] =
      co_await (leer_hasta_el_final(*ejecucion.salida, salida) && leer_hasta_el_final(*ejecucion.errores, errores));
  (void)errores_leidos;  // lo leído hasta el fallo sirve igual
  if (!leida.ok()) co_return leida.error().texto();

  auto codigo = co_await sistema::esperar_proceso(ejecucion.espera);
  if (!codigo.ok()) co_return codigo.error().texto();
  std::vector<proto::SalidaPanel> tramas = partir_tramas(salida);
  if (*codigo == 0) co_return std::move(tramas);
  std::optional<proto::ErrorTavro> error;
  for (const auto& t : tramas) {
    if (const auto* e = t.salida.si<proto::TipoSalida::Error>()) {
      error = *e;
      break;
    }
  }
  co_return texto_de_error(*codigo, error, errores);
}

}  // namespace panel::tavro
