#include <functional>
#include <string>

#include "comun.hpp"

namespace nexo::pruebas {
namespace {

using Cancelacion = ConRuntime;

// Cada espera de nexo, abandonada al vencer un plazo que la envuelve, termina
// con un valor que lo dice (su error, nada o `kit::cancelada`) y no con una
// excepción; y la conexión sigue sirviendo después.
TEST_F(Cancelacion, CadaEsperaAbandonadaTerminaConUnValorYLaConexionSigue) {
  auto a = abrir(ajustes());
  auto b = abrir(ajustes());
  auto par = correr(conectar_par(a, b));
  ASSERT_TRUE(par.cliente.ok() && par.servidor.ok());
  Conexion c = *par.cliente, s = *par.servidor;
  const auto es_cancelada = [](const tavro::Error& e) { return e.texto() == "la espera se canceló"; };

  struct Caso {
    std::string nombre;
    std::function<kit::Tarea<bool>()> esperar;  // true si terminó diciendo que se abandonó
  };
  const std::vector<Caso> casos{
      {"aceptar un stream", [&]() -> kit::Tarea<bool> {
         auto r = co_await s.aceptar_bidi();
         co_return !r && es_cancelada(r.error());
       }},
      {"recibir un datagrama", [&]() -> kit::Tarea<bool> {
         auto r = co_await s.recibir_datagrama();
         co_return !r && es_cancelada(r.error());
       }},
      {"esperar el cierre", [&]() -> kit::Tarea<bool> { co_return (co_await s.cerrada()).cancelada(); }},
      {"aceptar un intento", [&]() -> kit::Tarea<bool> { co_return !(co_await b.aceptar()); }},
      {"esperar el cierre del endpoint", [&]() -> kit::Tarea<bool> { co_return (co_await b.cerrado()).cancelada(); }},
  };
  for (const auto& caso : casos) {
    SCOPED_TRACE(caso.nombre);
    std::optional<bool> visto;
    EXPECT_FALSE(rt_.bloquear(kit::con_plazo(50ms, [](const Caso& c, std::optional<bool>& v) -> kit::Tarea<void> {
      v = co_await c.esperar();
    }(caso, visto))));
    EXPECT_EQ(visto, std::optional<bool>(true));
  }
  // Nada quedó a medias: un stream abierto ahora se acepta y lleva sus bytes.
  EXPECT_FALSE(s.motivo_cierre());
  auto stream = correr(c.abrir_bidi());
  ASSERT_TRUE(stream.ok());
  const std::vector<std::uint8_t> hola{'h', 'o', 'l', 'a'};
  ASSERT_TRUE(correr(stream->envio.escribir_todo(hola)).ok());
  ASSERT_TRUE(stream->envio.terminar().ok());
  auto aceptado = correr(s.aceptar_bidi());
  ASSERT_TRUE(aceptado.ok()) << aceptado.error().texto();
  auto leido = correr(aceptado->recepcion.leer_hasta_el_final(10));
  ASSERT_TRUE(leido.ok()) << leido.error().texto();
  EXPECT_EQ(*leido, hola);
}

}  // namespace
}  // namespace nexo::pruebas
