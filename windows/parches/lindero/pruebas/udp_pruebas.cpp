#include <algorithm>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "comun.hpp"

namespace lindero::pruebas {
namespace {

using udp::ClaseIo;

class SocketUdp : public ::testing::TestWithParam<bool> {
 protected:
  void SetUp() override {
    ipv6_ = GetParam();
    auto s = udp::enlazar(rt_.ejecutor(), local_de(ipv6_));
    if (!s && ipv6_) GTEST_SKIP() << "sin IPv6 en loopback: " << s.error().texto();
    ASSERT_TRUE(s.ok()) << s.error().texto();
    s_ = *s;
    auto p = udp::enlazar(rt_.ejecutor(), local_de(ipv6_));
    ASSERT_TRUE(p.ok()) << p.error().texto();
    par_ = *p;
  }
  udp::Direccion dir(const udp::SocketCompartido& s) { return s->direccion_local().valor(); }
  // Un datagrama de `de` a `a` llega entero.
  void llega(const udp::SocketCompartido& de, const udp::SocketCompartido& a, const std::string& texto) {
    auto e = enviar_texto(*de, dir(a), texto);
    ASSERT_TRUE(e.ok()) << e.error().texto();
    ASSERT_TRUE(*e);
    auto r = recibir_con_tope(rt_, a);
    ASSERT_TRUE(r) << "no llegó";
    ASSERT_TRUE(r->ok()) << r->error().texto();
    EXPECT_EQ(**r, texto);
  }

  bool ipv6_ = false;
  kit::Runtime rt_ = std::move(kit::crear_runtime().valor());
  udp::SocketCompartido s_, par_;
};

TEST_P(SocketUdp, PuertoCeroDaUnoLibreYUnoOcupadoFallaConElErrorDelSistema) {
  const auto d = dir(s_);
  EXPECT_NE(d.port(), 0);
  EXPECT_EQ(d.address().is_v6(), ipv6_);
  auto otro = udp::enlazar(rt_.ejecutor(), d);
  ASSERT_FALSE(otro.ok());
  // El fallo es el de bind, no la comprobación del puerto.
  EXPECT_EQ(otro.error().texto().find("wrong port bound"), std::string::npos) << otro.error().texto();
  EXPECT_NE(otro.error().codigo_de_sistema(), 0);
  EXPECT_GE(s_->max_segmentos_gso(), 1u);
}

// La reasociación, venga de donde venga, deja el mismo objeto en el mismo
// puerto y los datagramas siguen llegando por él.
TEST_P(SocketUdp, SeReasociaEnElMismoPuertoYSigueRecibiendo) {
  Registros registros;
  struct Caso {
    const char* nombre;
    void (*romper)(udp::SocketUdp&);
  };
  const Caso casos[] = {
      {"reenlazar", [](udp::SocketUdp& s) { ASSERT_TRUE(s.reenlazar().ok()); }},
      {"marcado roto", [](udp::SocketUdp& s) { s.marcar_roto(); }},
      {"cerrado y reenlazado", [](udp::SocketUdp& s) {
         s.cerrar();
         ASSERT_TRUE(s.reenlazar().ok());
       }},
  };
  const auto antes = dir(s_);
  const auto* objeto = s_.get();
  for (const auto& caso : casos) {
    SCOPED_TRACE(caso.nombre);
    registros.vaciar();
    caso.romper(*s_);
    // Marcado roto, la primera operación (este envío) reasocia antes de nada.
    llega(s_, par_, std::string("tras ") + caso.nombre);
    EXPECT_EQ(dir(s_), antes);
    EXPECT_EQ(s_.get(), objeto);
    EXPECT_FALSE(s_->roto());
    EXPECT_EQ(registros.contar(Nivel::depuracion, "lindero::udp", "rebinding "), 1u);
    llega(par_, s_, "de vuelta");
  }
}

TEST_P(SocketUdp, CerradoTodoFallaConSocketClosedYLoRegistra) {
  Registros registros;
  const auto gso = s_->max_segmentos_gso();
  const auto fragmentar = s_->puede_fragmentar();
  s_->cerrar();
  s_->cerrar();  // dos veces no hace nada
  std::vector<std::uint8_t> bufer(100);
  std::vector<tavro::Error> errores;
  errores.push_back(s_->direccion_local().error());
  errores.push_back(s_->recibir(bufer).error());
  std::vector<udp::Recepcion> recepciones(2);
  errores.push_back(s_->recibir_varios(bufer, recepciones).error());
  errores.push_back(enviar_texto(*s_, dir(par_), "x").error());
  errores.push_back(s_->conectar(dir(par_)).error());
  errores.push_back(s_->recibir_conectado(bufer).error());
  errores.push_back(rt_.bloquear(s_->esperar_lectura()).error());
  errores.push_back(rt_.bloquear(s_->esperar_escritura()).error());
  for (const auto& e : errores) {
    EXPECT_EQ(e.texto(), "socket closed");
    EXPECT_TRUE(udp::es_socket_cerrado(e));
    EXPECT_EQ(udp::clase_io(e), ClaseIo::tuberia_rota);
  }
  EXPECT_EQ(registros.contar(Nivel::aviso, "lindero::udp", "socket closed"), errores.size());
  // Cerrado responde con lo último que supo; GSO nunca baja a 0.
  EXPECT_EQ(s_->max_segmentos_gso(), gso);
  EXPECT_EQ(s_->max_segmentos_gro(), udp::SEGMENTOS_GRO_CERRADO);
  EXPECT_EQ(s_->puede_fragmentar(), fragmentar);
  // Cerrar no marca roto: reenlazar_si_hace_falta no lo reabre.
  EXPECT_TRUE(s_->reenlazar_si_hace_falta().ok());
  EXPECT_FALSE(s_->direccion_local().ok());
}

// Si otro toma el puerto mientras está cerrado, la reasociación falla y el
// socket sigue cerrado; marcado roto, cada operación vuelve a intentarlo.
TEST_P(SocketUdp, ReasociacionFallidaDejaCerradoYSeReintenta) {
  Registros registros;
  const auto d = dir(s_);
  s_->cerrar();
  auto intruso = udp::enlazar(rt_.ejecutor(), d);
  ASSERT_TRUE(intruso.ok()) << intruso.error().texto();
  auto r = s_->reenlazar();
  ASSERT_FALSE(r.ok());
  EXPECT_FALSE(udp::es_socket_cerrado(r.error()));
  EXPECT_EQ(registros.contar(Nivel::depuracion, "lindero::udp", "rebind failed, will retry on next attempt: "), 1u);
  EXPECT_TRUE(udp::es_socket_cerrado(s_->direccion_local().error()));

  s_->marcar_roto();
  std::vector<std::uint8_t> bufer(100);
  for (int i = 0; i < 2; ++i) {
    auto e = s_->recibir(bufer);
    ASSERT_FALSE(e.ok());
    EXPECT_FALSE(udp::es_socket_cerrado(e.error())) << "debe ser el fallo de bind: " << e.error().texto();
    EXPECT_TRUE(s_->roto());
  }
  (*intruso)->cerrar();
  ASSERT_TRUE(s_->reenlazar_si_hace_falta().ok());
  llega(par_, s_, "otra vez en su puerto");
  EXPECT_EQ(dir(s_), d);
}

// El puerto propio que el sistema suelta un poco después de cerrarlo (Wine,
// con operaciones pendientes en el viejo): la reasociación espera un poco y
// lo recupera en vez de rendirse al primer «dirección en uso».
TEST_P(SocketUdp, ElPuertoQueSeSueltaAlMomentoSeRecupera) {
  const auto d = dir(s_);
  s_->cerrar();
  auto intruso = udp::enlazar(rt_.ejecutor(), d);
  ASSERT_TRUE(intruso.ok()) << intruso.error().texto();
  std::thread soltar([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    (*intruso)->cerrar();
  });
  auto r = s_->reenlazar();
  soltar.join();
  ASSERT_TRUE(r.ok()) << r.error().texto();
  EXPECT_EQ(dir(s_), d);
  llega(par_, s_, "en su puerto tras esperarlo");
}

// Una tarea que espera para leer durante la reasociación no lo nota: sigue
// esperando y recibe por el socket nuevo.
TEST_P(SocketUdp, QuienEsperaDuranteLaReasociacionRecibePorElNuevo) {
  std::optional<tavro::Resultado<std::string>> recibido;
  kit::lanzar(rt_.ejecutor(), [](udp::SocketCompartido s, std::optional<tavro::Resultado<std::string>>& r)
                                  -> kit::Tarea<void> { r.emplace(co_await recibir_texto(std::move(s))); }(s_, recibido));
  (void)rt_.bloquear(kit::dormir(10ms));
  ASSERT_FALSE(recibido);
  ASSERT_TRUE(s_->reenlazar().ok());
  (void)rt_.bloquear(kit::dormir(10ms));
  ASSERT_FALSE(recibido) << "la espera terminó con la reasociación: " << (recibido->ok() ? **recibido : recibido->error().texto());
  ASSERT_TRUE(*enviar_texto(*par_, dir(s_), "por el nuevo"));
  for (int i = 0; i < 1000 && !recibido; ++i) (void)rt_.bloquear(kit::dormir(5ms));
  ASSERT_TRUE(recibido);
  ASSERT_TRUE(recibido->ok()) << recibido->error().texto();
  EXPECT_EQ(**recibido, "por el nuevo");
}

// Un lote con segmento sale como datagramas de ese tamaño (con GSO o uno a
// uno) y del otro lado se reciben todos, con GRO o sin él.
TEST_P(SocketUdp, UnLoteSegmentadoLlegaComoSusDatagramas) {
  struct Caso {
    std::size_t total, segmento;
  };
  for (const auto caso : {Caso{1200 * 10, 1200}, Caso{1200 * 5 + 300, 1200}, Caso{500, 1200}}) {
    SCOPED_TRACE(caso.total);
    std::vector<std::uint8_t> datos(caso.total);
    for (std::size_t i = 0; i < datos.size(); ++i) datos[i] = static_cast<std::uint8_t>(i / caso.segmento);
    auto e = s_->enviar({dir(par_), datos, caso.segmento, 0});
    ASSERT_TRUE(e.ok() && *e);
    std::vector<std::uint8_t> llegados;
    std::vector<std::size_t> tamanos;
    std::vector<std::uint8_t> bufer(65536);
    while (llegados.size() < datos.size()) {
      auto r = rt_.bloquear(kit::con_plazo(10s, [](udp::SocketCompartido p, std::span<std::uint8_t> b)
                                                     -> kit::Tarea<tavro::Resultado<udp::Recepcion>> {
        for (;;) {
          auto x = p->recibir(b);
          if (!x) co_return std::move(x).error();
          if (*x) co_return std::move(**x);
          auto w = co_await p->esperar_lectura();
          if (!w) co_return std::move(w).error();
        }
      }(par_, bufer)));
      ASSERT_TRUE(r && r->ok());
      for (std::size_t d = 0; d < (*r)->largo; d += (*r)->segmento)
        tamanos.push_back(std::min((*r)->segmento, (*r)->largo - d));
      llegados.insert(llegados.end(), bufer.begin(), bufer.begin() + static_cast<std::ptrdiff_t>((*r)->largo));
    }
    EXPECT_EQ(llegados, datos);
    for (std::size_t i = 0; i < tamanos.size(); ++i)
      EXPECT_EQ(tamanos[i], std::min(caso.segmento, caso.total - i * caso.segmento));
  }
}

// Varios lotes por llamada, cada uno en su ranura con su origen y su
// segmento: un lote segmentado (junto por GRO donde lo hay) y uno suelto de
// otro origen. La tanda que vuelve con menos de los pedidos es la que vació
// el socket; vacío, 0 y sin error.
TEST_P(SocketUdp, VariosLotesEnSusRanurasConSuOrigenYSuSegmento) {
  auto tercero = udp::enlazar(rt_.ejecutor(), local_de(ipv6_));
  ASSERT_TRUE(tercero.ok()) << tercero.error().texto();
  constexpr std::size_t RANURA = 65536, RANURAS = 4, SEGMENTO = 1200;
  std::vector<std::uint8_t> segmentado(SEGMENTO * 3 + 300);
  for (std::size_t i = 0; i < segmentado.size(); ++i) segmentado[i] = static_cast<std::uint8_t>(1 + i / SEGMENTO);
  const std::vector<std::uint8_t> suelto(700, 0xee);
  auto e = par_->enviar({dir(s_), segmentado, SEGMENTO, 0});
  ASSERT_TRUE(e.ok() && *e);
  e = (*tercero)->enviar({dir(s_), suelto, 0, 0});
  ASSERT_TRUE(e.ok() && *e);

  std::vector<std::uint8_t> bufer(RANURA * RANURAS, 0);
  std::vector<udp::Recepcion> recepciones(RANURAS);
  std::vector<std::uint8_t> de_par, de_tercero;
  std::vector<std::size_t> tamanos_de_par;
  std::size_t llamadas = 0;
  while (de_par.size() < segmentado.size() || de_tercero.size() < suelto.size()) {
    ASSERT_LT(++llamadas, 100u) << "llegaron de más o se repiten";
    auto n = s_->recibir_varios(bufer, recepciones);
    ASSERT_TRUE(n.ok()) << n.error().texto();
    ASSERT_LE(*n, RANURAS);
    if (*n == 0) {
      auto w = rt_.bloquear(kit::con_plazo(10s, s_->esperar_lectura()));
      ASSERT_TRUE(w && w->ok()) << "no llegó todo";
      continue;
    }
    for (std::size_t i = 0; i < *n; ++i) {
      const auto& r = recepciones[i];
      ASSERT_GT(r.segmento, 0u);
      const auto ranura = std::span(bufer).subspan(i * RANURA, r.largo);
      if (r.origen == dir(par_)) {
        for (std::size_t d = 0; d < r.largo; d += r.segmento) tamanos_de_par.push_back(std::min(r.segmento, r.largo - d));
        de_par.insert(de_par.end(), ranura.begin(), ranura.end());
      } else {
        ASSERT_EQ(r.origen, dir(*tercero));
        EXPECT_EQ(r.segmento, r.largo);
        de_tercero.insert(de_tercero.end(), ranura.begin(), ranura.end());
      }
    }
  }
  EXPECT_EQ(de_par, segmentado);
  EXPECT_EQ(de_tercero, suelto);
  EXPECT_EQ(tamanos_de_par, (std::vector<std::size_t>{SEGMENTO, SEGMENTO, SEGMENTO, 300}));
  auto vacio = s_->recibir_varios(bufer, recepciones);
  ASSERT_TRUE(vacio.ok()) << vacio.error().texto();
  EXPECT_EQ(*vacio, 0u);
}

TEST_P(SocketUdp, ConectadoEnviaYRecibeSoloConSuPar) {
  ASSERT_TRUE(s_->conectar(dir(par_)).ok());
  const std::string t = "peticion";
  auto e = s_->enviar_conectado({reinterpret_cast<const std::uint8_t*>(t.data()), t.size()});
  ASSERT_TRUE(e.ok() && *e && **e == t.size());
  auto r = recibir_con_tope(rt_, par_);
  ASSERT_TRUE(r && r->ok());
  EXPECT_EQ(**r, t);
  ASSERT_TRUE(*enviar_texto(*par_, dir(s_), "respuesta"));
  std::vector<std::uint8_t> bufer(100);
  std::optional<std::size_t> n;
  for (int i = 0; i < 1000 && !n; ++i) {
    auto x = s_->recibir_conectado(bufer);
    ASSERT_TRUE(x.ok()) << x.error().texto();
    n = *x;
    if (!n) (void)rt_.bloquear(s_->esperar_lectura());
  }
  ASSERT_TRUE(n);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(bufer.data()), *n), "respuesta");
}

INSTANTIATE_TEST_SUITE_P(Familias, SocketUdp, ::testing::Values(false, true),
                         [](const auto& i) { return i.param ? "IPv6" : "IPv4"; });

// El socket cerrado se reconoce por su clase, no por su texto: con contexto
// encima lo sigue siendo, y el mismo texto sin esa clase (el de otro error
// cualquiera) no lo es.
TEST(SocketUdpCerrado, SeReconocePorSuClaseYNoPorSuTexto) {
  EXPECT_TRUE(udp::es_socket_cerrado(udp::error_socket_cerrado()));
  EXPECT_TRUE(udp::es_socket_cerrado(udp::error_socket_cerrado().contexto("enviar").contexto("enlace")));
  EXPECT_EQ(udp::clase_io(udp::error_socket_cerrado().contexto("enviar")), ClaseIo::tuberia_rota);
  EXPECT_FALSE(udp::es_socket_cerrado(tavro::Error::mensaje("socket closed")));
  EXPECT_FALSE(udp::es_socket_cerrado(tavro::Error::sistema("socket closed", tavro::Categoria::otra, 32)));
  EXPECT_FALSE(udp::es_socket_cerrado(tavro::Error::mensaje("channel closed", tavro::Categoria::cerrado)));
}

TEST(SocketUdpIPv6, SoloIPv6NoRecibeIPv4) {
  auto rt = std::move(kit::crear_runtime().valor());
  auto s6 = udp::enlazar(rt.ejecutor(), udp::Direccion(asio::ip::address_v6::any(), 0));
  if (!s6) GTEST_SKIP() << "sin IPv6: " << s6.error().texto();
  ASSERT_TRUE(s6.ok());
  const auto puerto = (*s6)->direccion_local()->port();
  auto s4 = udp::enlazar(rt.ejecutor(), local_de(false));
  ASSERT_TRUE(s4.ok());
  ASSERT_TRUE(*enviar_texto(**s4, local_de(false, puerto), "v4"));
  ASSERT_TRUE(*enviar_texto(**s4, local_de(false, puerto), "v4"));
  (void)rt.bloquear(kit::dormir(50ms));
  std::vector<std::uint8_t> bufer(100);
  auto r = (*s6)->recibir(bufer);
  ASSERT_TRUE(r.ok());
  EXPECT_FALSE(*r) << "un datagrama IPv4 llegó al socket IPv6";
  // Y el mismo puerto sigue libre en IPv4: no lo tiene el socket IPv6.
  EXPECT_TRUE(udp::enlazar(rt.ejecutor(), udp::Direccion(asio::ip::address_v4::any(), puerto)).ok());
}

}  // namespace
}  // namespace lindero::pruebas
