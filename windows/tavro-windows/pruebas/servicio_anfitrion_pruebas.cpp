// El anfitrión del servicio frente a un gestor falso que hace de SCM: lanza
// ServiceMain en su hilo, entrega los controles en el hilo del despachador y
// puede meter controles en la ventana entre el registro del manejador y el
// momento en que ServiceMain marca la ranura como registrada.

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <future>
#include <mutex>
#include <thread>

#include "tavro_windows/servicio.hpp"
#include "tavro_windows/texto.hpp"

namespace tavro::windows::servicio {
namespace {

std::atomic<int> paradas{0}, recargas{0};
void al_detener() { ++paradas; }
void al_recargar() { ++recargas; }

class GestorFalso final : public GestorDeServicios {
 public:
  enum class Modo { consola, fallo_del_despachador, sin_arrancar, servicio };
  Modo modo = Modo::servicio;
  std::vector<std::u16string> argumentos;    // argv[1..] de ServiceMain
  bool falla_el_registro = false;
  std::vector<std::uint32_t> en_la_ventana;  // controles antes de marcar la ranura

  Hecho despachar(const std::u16string& nombre) override {
    switch (modo) {
      case Modo::consola: return Error::sistema("fuera del SCM", Categoria::otra, ERROR_FUERA_DEL_SCM);
      case Modo::fallo_del_despachador: return Error::sistema("acceso denegado", Categoria::permiso_denegado, 5);
      case Modo::sin_arrancar: return {};
      case Modo::servicio: break;
    }
    std::vector<std::u16string> argv{nombre};
    argv.insert(argv.end(), argumentos.begin(), argumentos.end());
    std::atomic<bool> fin{false};
    std::thread service_main([&] {
      principal(argv);
      // Bajo el candado: si no, el aviso puede llegar entre la comprobación
      // del predicado y la espera, y el despachador se queda esperando.
      {
        std::lock_guard aviso(m_);
        fin = true;
      }
      cv_.notify_all();
    });
    // Los controles se entregan en este hilo, como hace el SCM.
    std::unique_lock g(m_);
    while (true) {
      cv_.wait(g, [&] { return fin || !pedidos_.empty(); });
      if (pedidos_.empty()) break;
      auto [control, promesa] = std::move(pedidos_.front());
      pedidos_.pop_front();
      g.unlock();
      promesa.set_value(manejar_control(control, 0, nullptr, nullptr));
      g.lock();
    }
    g.unlock();
    service_main.join();
    return {};
  }

  ManejadorDeEstado registrar_manejador(const std::u16string& nombre) override {
    nombre_registrado = nombre;
    if (falla_el_registro) return 0;
    for (auto c : en_la_ventana) manejar_control(c, 0, nullptr, nullptr);
    return 77;
  }

  void informar(ManejadorDeEstado h, const EstadoInformado& e) override {
    std::lock_guard g(m_);
    EXPECT_EQ(h, 77u);
    informes.push_back(e);
  }

  // Lo que pide `sc control`: espera la respuesta del manejador.
  std::uint32_t pedir_control(std::uint32_t control) {
    std::promise<std::uint32_t> p;
    auto f = p.get_future();
    {
      std::lock_guard g(m_);
      pedidos_.emplace_back(control, std::move(p));
    }
    cv_.notify_all();
    return f.get();
  }

  std::vector<std::uint32_t> estados() {
    std::lock_guard g(m_);
    std::vector<std::uint32_t> r;
    for (const auto& e : informes) r.push_back(e.estado);
    return r;
  }

  std::vector<EstadoInformado> informes;
  std::u16string nombre_registrado;

 private:
  std::mutex m_;
  std::condition_variable cv_;
  std::deque<std::pair<std::uint32_t, std::promise<std::uint32_t>>> pedidos_;
};

class Anfitrion : public ::testing::Test {
 protected:
  void SetUp() override { paradas = 0, recargas = 0; }
  GestorFalso gestor;
};

TEST_F(Anfitrion, DesdeUnaConsolaElCuerpoCorreEnPrimerPlano) {
  gestor.modo = GestorFalso::Modo::consola;
  bool llamado = false;
  auto r = ejecutar(gestor, "tavro", [&](std::optional<std::vector<std::string>> args) -> Hecho {
    llamado = true;
    EXPECT_FALSE(args.has_value());
    return Error::mensaje("fallo del cuerpo");
  }, al_detener, al_recargar);
  EXPECT_TRUE(llamado);
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error().texto(), "fallo del cuerpo");
  EXPECT_TRUE(gestor.informes.empty());
  // En primer plano la ranura está preparada: una parada llega al gancho sin informe.
  EXPECT_EQ(manejar_control(CONTROL_PARAR, 0, nullptr, nullptr), 0u);
  EXPECT_EQ(paradas, 1);
  EXPECT_TRUE(gestor.informes.empty());
}

TEST_F(Anfitrion, ArgumentosDelServicio) {
  struct Caso {
    std::vector<std::u16string> argv;
    std::vector<std::string> esperados;
  };
  const std::vector<Caso> casos = {
      {{}, {}},
      {{u"olvidar"}, {"olvidar"}},
      {{u"a", std::u16string{u'x', char16_t(0xD800)}, u"ñ"}, {"a", "ñ"}},  // el UTF-16 inválido se omite
  };
  for (const auto& c : casos) {
    GestorFalso g;
    g.argumentos = c.argv;
    std::optional<std::vector<std::string>> recibidos;
    auto r = ejecutar(g, "tavro", [&](auto args) -> Hecho { recibidos = args; return {}; }, al_detener, al_recargar);
    EXPECT_TRUE(r.ok());
    ASSERT_TRUE(recibidos.has_value());
    EXPECT_EQ(*recibidos, c.esperados);
    EXPECT_EQ(g.nombre_registrado, u"tavro");
    const std::vector<EstadoInformado> esperados = {
        {ARRANQUE_PENDIENTE, 0, 0, 0, 30000}, {EN_MARCHA, 0x0D, 0, 0, 0}, {DETENIDO, 0, 0, 0, 0}};
    EXPECT_EQ(g.informes, esperados);
  }
}

TEST_F(Anfitrion, UnCuerpoQueFallaSeInformaComo1066) {
  auto r = ejecutar(gestor, "tavro", [](auto) -> Hecho { return Error::mensaje("sin red activa"); }, al_detener,
                    al_recargar);
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error().texto(), "sin red activa");
  ASSERT_FALSE(gestor.informes.empty());
  EXPECT_EQ(gestor.informes.back(), (EstadoInformado{DETENIDO, 0, ERROR_PROPIO_DEL_SERVICIO, 1, 0}));
}

TEST_F(Anfitrion, RespuestasALosControles) {
  auto r = ejecutar(gestor, "tavro", [&](auto) -> Hecho {
    EXPECT_EQ(gestor.pedir_control(CONTROL_PAUSAR), ERROR_NO_IMPLEMENTADO);
    EXPECT_EQ(gestor.pedir_control(CONTROL_CONTINUAR), ERROR_NO_IMPLEMENTADO);
    EXPECT_EQ(gestor.pedir_control(200), ERROR_NO_IMPLEMENTADO);
    EXPECT_EQ(gestor.pedir_control(CONTROL_INTERROGAR), 0u);
    EXPECT_EQ(gestor.pedir_control(CONTROL_PARAMETROS), 0u);
    EXPECT_EQ(recargas, 1);
    // Dos paradas: cada una informa PARADA_PENDIENTE y llama al gancho.
    EXPECT_EQ(gestor.pedir_control(CONTROL_PARAR), 0u);
    EXPECT_EQ(gestor.pedir_control(CONTROL_APAGADO), 0u);
    EXPECT_EQ(paradas, 2);
    return {};
  }, al_detener, al_recargar);
  EXPECT_TRUE(r.ok());
  EXPECT_EQ(gestor.estados(),
            (std::vector<std::uint32_t>{ARRANQUE_PENDIENTE, EN_MARCHA, PARADA_PENDIENTE, PARADA_PENDIENTE, DETENIDO}));
  EXPECT_EQ(gestor.informes[2].espera_ms, 30000u);
}

TEST_F(Anfitrion, ControlesEnLaVentanaDelRegistro) {
  gestor.en_la_ventana = {CONTROL_PARAMETROS, CONTROL_PARAR};
  auto r = ejecutar(gestor, "tavro", [](auto) -> Hecho { return {}; }, al_detener, al_recargar);
  EXPECT_TRUE(r.ok());
  EXPECT_EQ(recargas, 1);
  EXPECT_EQ(paradas, 1);
  // La parada de la ventana no tenía a quién informar.
  EXPECT_EQ(gestor.estados(), (std::vector<std::uint32_t>{ARRANQUE_PENDIENTE, EN_MARCHA, DETENIDO}));
}

TEST_F(Anfitrion, FallosDelArranque) {
  const std::string no_iniciado = "el SCM terminó el servicio sin llegar a iniciarlo";
  {
    GestorFalso g;
    g.falla_el_registro = true;
    bool llamado = false;
    auto r = ejecutar(g, "tavro", [&](auto) -> Hecho { llamado = true; return {}; }, al_detener, al_recargar);
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error().texto(), no_iniciado);
    EXPECT_FALSE(llamado);
    EXPECT_TRUE(g.informes.empty());
  }
  {
    GestorFalso g;
    g.modo = GestorFalso::Modo::sin_arrancar;
    auto r = ejecutar(g, "tavro", [](auto) -> Hecho { ADD_FAILURE(); return {}; }, al_detener, al_recargar);
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error().texto(), no_iniciado);
  }
  {
    GestorFalso g;
    g.modo = GestorFalso::Modo::fallo_del_despachador;
    auto r = ejecutar(g, "tavro", [](auto) -> Hecho { ADD_FAILURE(); return {}; }, al_detener, al_recargar);
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error().externo().codigo_sistema, 5);
  }
}

}  // namespace
}  // namespace tavro::windows::servicio
