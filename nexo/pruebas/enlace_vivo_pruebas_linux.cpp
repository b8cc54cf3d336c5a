// Un enlace vivo sobrevive a un cambio de la red del que llama: dos
// endpoints en dos espacios de red (root) unidos por un par veth; la
// dirección del que llama se mueve a otra red y su ruta vieja se va. Los
// datagramas vuelven a pasar por la misma conexión, sin otro handshake.
// No se exige un tiempo: se mide y se deja en el resultado de la prueba.

#include <chrono>
#include <iostream>

#include "comun.hpp"
#include "tavro_pruebas/espacio_de_red.hpp"

namespace nexo::pruebas {
namespace {

using tavro::pruebas::EspacioDeRed;

// El que acepta tiene una sola dirección (con una ruta a la red nueva del que
// llama por el mismo enlace): así contesta siempre desde la dirección a la
// que se le llamó.
struct Plan {
  const char* familia;   // "-4" o "-6" para ip
  const char* servidor;  // la dirección del que acepta
  const char* servidor_red;
  const char* red_nueva;  // la red nueva del que llama, vista desde el que acepta
  const char* vieja;      // la del que llama, antes
  const char* nueva;      // y después
  const char* extra;      // opciones de `ip addr add`
};

void PrintTo(const Plan& p, std::ostream* os) { *os << p.familia; }

constexpr Plan IPV4{"-4", "10.9.0.1", "10.9.0.1/24", "10.10.0.0/24", "10.9.0.2/24", "10.10.0.2/24", ""};
constexpr Plan IPV6{"-6", "fd09::1", "fd09::1/64", "fd10::/64", "fd09::2/64", "fd10::2/64", " nodad"};

// Un datagrama de ida y otro de vuelta por la conexión; false si no pasan.
kit::Tarea<bool> pasan(Conexion c, Conexion s) {
  if (!c.enviar_datagrama(std::vector<std::uint8_t>(200, 1)).ok()) co_return false;
  auto ida = co_await kit::con_plazo(300ms, s.recibir_datagrama());
  if (!ida || !ida->ok()) co_return false;
  if (!s.enviar_datagrama(std::vector<std::uint8_t>(200, 2)).ok()) co_return false;
  auto vuelta = co_await kit::con_plazo(300ms, c.recibir_datagrama());
  co_return vuelta && vuelta->ok();
}

class EnlaceVivo : public ::testing::TestWithParam<Plan> {};

TEST_P(EnlaceVivo, SobreviveAQueLaDireccionDelQueLlamaSeMuevaYSuRutaSeVaya) {
  const Plan p = GetParam();
  EspacioDeRed a("vivoa"), b("vivob");
  if (!a.listo() || !b.listo()) GTEST_SKIP() << "hacen falta root y espacios de red";
  const std::string f = p.familia;
  ASSERT_TRUE(tavro::pruebas::unir_con_veth(a, "va", b, "vb"));
  ASSERT_TRUE(b.ip(f + " addr add " + p.servidor_red + " dev vb" + p.extra));
  ASSERT_TRUE(b.ip(f + " route add " + p.red_nueva + " dev vb"));
  ASSERT_TRUE(a.ip(f + " addr add " + p.vieja + " dev va" + p.extra));

  // El runtime corre en un hilo dentro del espacio del que llama: el
  // vigilante y las reasociaciones del socket ocurren allí, como en un
  // proceso de ese equipo. El que acepta abre sus sockets en el suyo.
  a.en([&] {
    auto rt = std::move(kit::crear_runtime().valor());
    auto ajustes_cliente = ajustes();
    ajustes_cliente.vigilar_red = true;  // el de verdad, con rtnetlink en su espacio
    auto cliente = Endpoint::abrir(rt.ejecutor(), std::move(ajustes_cliente));
    auto servidor = b.en([&] { return Endpoint::abrir(rt.ejecutor(), ajustes()); });
    ASSERT_TRUE(cliente.ok()) << cliente.error().texto();
    ASSERT_TRUE(servidor.ok()) << servidor.error().texto();
    const auto correr = [&]<class T>(kit::Tarea<T> t) {
      auto r = rt.bloquear(kit::con_plazo(60s, std::move(t)));
      if (!r) std::abort();
      return std::move(*r);
    };

    // Conectados por la red vieja.
    const Direccion destino(asio::ip::make_address(p.servidor), servidor->puertos().back());
    auto aceptada = kit::ranura<tavro::Resultado<Conexion>>();
    kit::lanzar(rt.ejecutor(), [](Endpoint& s, kit::RanuraEmisor<tavro::Resultado<Conexion>> t) -> kit::Tarea<void> {
      t.enviar(co_await aceptar_una(s));
    }(*servidor, std::move(aceptada.first)));
    auto c = correr(cliente->conectar(servidor->id(), {destino}));
    ASSERT_TRUE(c.ok()) << c.error().texto();
    auto s = correr(aceptada.second.recibir());
    ASSERT_TRUE(!s.cancelada() && *s && (**s).ok());
    Conexion servida = std::move(***s);
    ASSERT_TRUE(correr(pasan(*c, servida)));
    const auto remoto_antes = servida.camino()->remoto;

    // La dirección se mueve: la nueva y una ruta por defecto por el enlace
    // entran, la vieja se va y con ella la ruta de su red.
    const auto inicio = std::chrono::steady_clock::now();
    ASSERT_TRUE(a.ip(f + " addr add " + p.nueva + " dev va" + p.extra));
    ASSERT_TRUE(a.ip(f + " route add default dev va"));
    ASSERT_TRUE(a.ip(f + " addr del " + p.vieja + " dev va"));
    bool vuelven = false;
    for (int i = 0; i < 100 && !vuelven; ++i) vuelven = correr(pasan(*c, servida));
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - inicio).count();
    ASSERT_TRUE(vuelven) << "los datagramas no volvieron a pasar";
    RecordProperty("ms_hasta_que_vuelven", static_cast<int>(ms));
    std::cout << "[ enlace ] " << p.familia << ": los datagramas vuelven a pasar a los " << ms << " ms\n";

    // El vigilante ve el cambio tras el rebote: los sockets se renuevan y el
    // que llama migra al camino nuevo, validándolo. Después sigue pasando todo.
    const auto migrado = [&] {
      const auto e = cliente->estadisticas();
      return e.cambios_de_red >= 1 && e.migraciones_validadas >= 1;
    };
    for (int i = 0; i < 200 && !migrado(); ++i) (void)rt.bloquear(kit::dormir(50ms));
    const auto ms_migrado =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - inicio).count();
    ASSERT_TRUE(migrado()) << "el vigilante no renovó ni migró: cambios " << cliente->estadisticas().cambios_de_red << ", renovaciones " << cliente->estadisticas().renovaciones << ", migraciones " << cliente->estadisticas().migraciones;
    RecordProperty("ms_hasta_migrar", static_cast<int>(ms_migrado));
    std::cout << "[ enlace ] " << p.familia << ": migrada y validada a los " << ms_migrado << " ms\n";
    ASSERT_TRUE(correr(pasan(*c, servida)));

    // La misma conexión: el que acepta la sigue a la dirección nueva, nadie
    // llamó otra vez y el que llama migró validando el camino.
    EXPECT_FALSE(c->motivo_cierre());
    EXPECT_FALSE(servida.motivo_cierre());
    const auto remoto_despues = servida.camino()->remoto;
    EXPECT_NE(remoto_despues.address(), remoto_antes.address());
    EXPECT_EQ(remoto_despues.port(), remoto_antes.port());
    const auto e = cliente->estadisticas();
    EXPECT_GE(e.cambios_de_red, 1u);
    EXPECT_GE(e.renovaciones, 1u);
    EXPECT_GE(e.migraciones, 1u);
    EXPECT_GE(e.migraciones_validadas, 1u);
    auto otra = correr(kit::con_plazo(300ms, servidor->aceptar()));
    EXPECT_TRUE(!otra || !*otra) << "el que acepta vio otra conexión";
    cliente->cerrar();
    servidor->cerrar();
  });
}

INSTANTIATE_TEST_SUITE_P(Familias, EnlaceVivo, ::testing::Values(IPV4, IPV6),
                         [](const auto& i) { return std::string(i.param.familia) == "-4" ? "IPv4" : "IPv6"; });

}  // namespace
}  // namespace nexo::pruebas
