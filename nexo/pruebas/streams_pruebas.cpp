/*
 * Passes streams between two endpoints that live in the same runtime and checks size limits,
 * chunked reads, a cancelled write and the cap on open streams. Where both sides must move at
 * once, one is launched as a background task with kit::lanzar and the other is driven with correr,
 * so a transfer larger than the window can advance. Each test starts from a freshly connected
 * pair.
 */
#include <numeric>
#include <string>

#include "comun.hpp"

namespace nexo::pruebas {
namespace {

class Streams : public ConRuntime {
 protected:
  void SetUp() override {
    a_.emplace(abrir(ajustes()));
    b_.emplace(abrir(ajustes()));
    auto par = correr(conectar_par(*a_, *b_));
    ASSERT_TRUE(par.cliente.ok() && par.servidor.ok());
    cliente_.emplace(std::move(*par.cliente));
    servidor_.emplace(std::move(*par.servidor));
  }
  std::optional<Endpoint> a_, b_;
  std::optional<Conexion> cliente_, servidor_;
};

// The size is also the seed, so two calls with the same n give the same bytes and a failed
// comparison can be repeated.
std::vector<std::uint8_t> bytes(std::size_t n) {
  std::vector<std::uint8_t> v(n);
  kit::SplitMix64 g(n);
  for (auto& b : v) b = static_cast<std::uint8_t>(g.siguiente());
  return v;
}

kit::Tarea<tavro::Hecho> enviar_uno(Conexion c, std::vector<std::uint8_t> datos) {
  TAVRO_CO_PROBAR(auto s, co_await c.abrir_uni());
  TAVRO_CO_COMPROBAR(co_await s.escribir_todo(datos));
  TAVRO_CO_COMPROBAR(s.terminar());
  TAVRO_CO_COMPROBAR(co_await s.esperar_confirmacion());
  co_return tavro::Hecho{};
}

kit::Tarea<tavro::Resultado<std::vector<std::uint8_t>>> recibir_uno(Conexion c, std::size_t limite) {
  TAVRO_CO_PROBAR(auto s, co_await c.aceptar_uni());
  co_return co_await s.leer_hasta_el_final(limite);
}

TEST_F(Streams, UnMensajeDe32MiBPasaYConUnByteMenosDeLimiteFalla) {
  constexpr std::size_t MiB32 = 32u << 20;
  const auto datos = bytes(MiB32);
  struct Caso { std::size_t limite; bool pasa; };
  // The limit is inclusive: 33554432 bytes pass with a limit of 33554432 and fail with 33554431,
  // the number the error text must carry.
  for (const auto caso : {Caso{MiB32, true}, Caso{MiB32 - 1, false}}) {
    SCOPED_TRACE(caso.limite);
    // The lambda captures nothing because its closure is a temporary that can die before the
    // coroutine finishes, whereas parameters are kept in the coroutine frame. Taking d by value
    // also leaves datos intact for the next case.
    kit::lanzar(rt_.ejecutor(), [](Conexion c, std::vector<std::uint8_t> d) -> kit::Tarea<void> {
      (void)co_await enviar_uno(c, std::move(d));
    }(*cliente_, datos));
    auto r = correr(recibir_uno(*servidor_, caso.limite));
    ASSERT_EQ(r.ok(), caso.pasa);
    if (caso.pasa) {
      EXPECT_TRUE(*r == datos);
    } else {
      EXPECT_NE(r.error().texto().find("supera el límite de 33554431 bytes"), std::string::npos) << r.error().texto();
    }
  }
  // La conexión sigue sana tras parar un stream.
  EXPECT_FALSE(cliente_->motivo_cierre());
}

kit::Tarea<tavro::Resultado<std::vector<std::uint8_t>>> leer_a_trozos(Conexion c, std::size_t tam_trozo) {
  TAVRO_CO_PROBAR(auto s, co_await c.aceptar_uni());
  std::vector<std::uint8_t> todo, trozo(tam_trozo);
  for (;;) {
    TAVRO_CO_PROBAR(auto n, co_await s.leer(trozo));
    if (!n) break;
    // An empty n already means the end, so a read of zero bytes could make the loop spin without
    // progress, and a count above the buffer size would make the insert run past trozo.
    if (*n == 0 || *n > trozo.size()) co_return tavro::Error::mensaje("trozo de " + std::to_string(*n) + " bytes");
    todo.insert(todo.end(), trozo.begin(), trozo.begin() + static_cast<std::ptrdiff_t>(*n));
  }
  // Pasado el final, el stream ya no se lee.
  if (co_await s.leer(trozo)) co_return tavro::Error::mensaje("se leyó pasado el final");
  co_return todo;
}

TEST_F(Streams, UnStreamLargoSeLeeATrozosEnOrdenConCualquierTamanoDeTrozo) {
  // Más que la ventana inicial del stream: solo pasa si leer devuelve el crédito.
  const auto datos = bytes(5u << 20);
  // 5242880 is not a multiple of 1000, so the smallest size also forces at least one read that
  // does not fill the buffer.
  for (const std::size_t tam : {std::size_t{1000}, std::size_t{64} << 10, std::size_t{1} << 20}) {
    SCOPED_TRACE(tam);
    kit::lanzar(rt_.ejecutor(), [](Conexion c, std::vector<std::uint8_t> d) -> kit::Tarea<void> {
      (void)co_await enviar_uno(c, std::move(d));
    }(*cliente_, datos));
    auto r = correr(leer_a_trozos(*servidor_, tam));
    ASSERT_TRUE(r.ok()) << r.error().texto();
    EXPECT_TRUE(*r == datos);
  }
}

TEST_F(Streams, UnaEscrituraCanceladaAMediasEntregaIgualTodosSusBytes) {
  // Nadie lee: la ventana del otro se llena y la escritura espera con parte del
  // mensaje aún sin copiar. Cancelada ahí, lo que faltaba pasa igual.
  const auto datos = bytes(16u << 20);
  auto s = correr(cliente_->abrir_uni());
  ASSERT_TRUE(s.ok());
  EXPECT_FALSE(rt_.bloquear(kit::con_plazo(300ms, s->escribir_todo(datos))));
  ASSERT_TRUE(s->terminar().ok());
  auto r = correr(recibir_uno(*servidor_, datos.size()));
  ASSERT_TRUE(r.ok()) << r.error().texto();
  EXPECT_TRUE(*r == datos);
}

TEST_F(Streams, MilStreamsBidireccionalesSeguidosConEco) {
  // El eco acepta tantos como lleguen; el límite de streams remotos (128) se
  // renueva al cerrarse cada uno.
  kit::lanzar(rt_.ejecutor(), [](Conexion c) -> kit::Tarea<void> {
    for (;;) {
      auto s = co_await c.aceptar_bidi();
      if (!s) co_return;
      auto d = co_await s->recepcion.leer_hasta_el_final(1024);
      if (!d) co_return;
      (void)co_await s->envio.escribir_todo(*d);
      (void)s->envio.terminar();
    }
  }(*servidor_));
  auto ida_y_vuelta = [](Conexion c) -> kit::Tarea<int> {
    int bien = 0;
    for (int i = 0; i < 1000; ++i) {
      auto s = co_await c.abrir_bidi();
      if (!s) break;
      const std::string texto = "mensaje " + std::to_string(i);
      std::vector<std::uint8_t> d(texto.begin(), texto.end());
      // The stream is finished before reading because the echo replies only after it has read to
      // the end; in the opposite order both sides would wait for each other.
      if (!co_await s->envio.escribir_todo(d) || !s->envio.terminar()) break;
      auto r = co_await s->recepcion.leer_hasta_el_final(1024);
      if (!r || *r != d) break;
      ++bien;
    }
    co_return bien;
  };
  EXPECT_EQ(correr(ida_y_vuelta(*cliente_), 120s), 1000);
}

TEST_F(Streams, ElOtroPuedeTenerAbiertosSoloLosStreamsPermitidos) {
  // 128 streams abiertos sin que el otro los lea entran; el 129 espera hasta
  // que el otro cierre alguno.
  std::vector<StreamEnvio> abiertos;
  auto abrir_muchos = [](Conexion c, std::vector<StreamEnvio>& v, int n) -> kit::Tarea<void> {
    const std::vector<std::uint8_t> uno(1, 1);
    for (int i = 0; i < n; ++i) {
      auto s = co_await c.abrir_uni();
      if (!s) co_return;
      (void)co_await s->escribir_todo(uno);
      // The handle is stored only after the open and the write, so a call cancelled while it waits
      // in abrir_uni leaves v as it was, still with 128 elements.
      v.push_back(std::move(*s));
    }
  };
  correr(abrir_muchos(*cliente_, abiertos, 128));
  ASSERT_EQ(abiertos.size(), 128u);
  EXPECT_FALSE(rt_.bloquear(kit::con_plazo(300ms, abrir_muchos(*cliente_, abiertos, 1))));
  EXPECT_EQ(abiertos.size(), 128u);
  // El otro lee uno hasta el final: queda sitio para otro.
  ASSERT_TRUE(abiertos.front().terminar().ok());
  // Only the front stream has been finished; reading any of the other 127 to the end would wait,
  // since their senders never call terminar.
  auto leido = correr(recibir_uno(*servidor_, 10));
  ASSERT_TRUE(leido.ok()) << leido.error().texto();
  correr(abrir_muchos(*cliente_, abiertos, 1));
  EXPECT_EQ(abiertos.size(), 129u);
}

}  // namespace
}  // namespace nexo::pruebas
