// Una lluvia de Initials falsos, cada uno con su ClientHello entero, desde
// puertos al azar de loopback: la memoria del endpoint queda acotada, un
// cliente de verdad entra durante la lluvia y, pasada, la memoria vuelve.
// La medida es la memoria residente de este proceso (/proc/self/statm).

#include <malloc.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <fstream>
#include <thread>

#include "aceptador.hpp"

#if defined(__SANITIZE_ADDRESS__)
extern "C" void __sanitizer_purge_allocator();
#define CON_ASAN 1
#endif

namespace nexo::pruebas {
namespace {

// Con el reloj del sistema: la lluvia la manda otro hilo a su ritmo de verdad.
using Inundacion = ConRuntimeDelSistema;

constexpr std::size_t INTENTOS = 10000;
// La lluvia sigue (repitiendo vuelos) hasta que el bueno acaba, para que
// entre durante ella aunque la máquina vaya lenta; esto es lo más que dura.
constexpr std::size_t TOPE_DE_INTENTOS = 8 * INTENTOS;
constexpr auto INTERVALO = std::chrono::microseconds(500);  // 2000 por segundo
constexpr std::size_t MiB = 1024 * 1024;
constexpr std::size_t TOPE_DURANTE = 64 * MiB;
constexpr std::size_t TOPE_DESPUES = 16 * MiB;

std::size_t residente() {
  std::ifstream f("/proc/self/statm");
  std::size_t total = 0, paginas = 0;
  f >> total >> paginas;
  return paginas * static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
}

// Lo que la propia prueba liberó (los ClientHello ya hechos) no cuenta como
// memoria del endpoint: vuelve al sistema antes de medir el reposo.
void soltar_memoria_libre() {
#ifdef CON_ASAN
  __sanitizer_purge_allocator();
#else
  malloc_trim(0);
#endif
}

double en_mib(std::size_t bytes) { return static_cast<double>(bytes) / MiB; }

TEST_F(Inundacion, MilesDeInitialsFalsosNoSeLlevanLaMemoriaYUnClienteBuenoEntra) {
  auto s = abrir(ajustes());
  auto aceptados = std::make_shared<Aceptados>();
  kit::lanzar(rt_.ejecutor(), aceptar_todo(s, aceptados, false));
  auto bueno = abrir(ajustes());
  const auto servidor = en_loopback(s);
  {
    // Una conexión antes de medir: lo que se prepara una sola vez ya está.
    auto c = correr(bueno.conectar(s.id(), {servidor}));
    ASSERT_TRUE(c.ok()) << c.error().texto();
    c->cerrar(0, "");
  }

  // Los primeros vuelos, hechos antes: el que inunda no es el que se mide.
  std::vector<std::vector<Datagrama>> vuelos;
  vuelos.reserve(INTENTOS);
  {
    ContextoCrudo ctx({});
    const auto falsa = loopback("127.0.0.1", 9);
    for (std::size_t i = 0; i < INTENTOS; ++i) {
      ClienteCrudo c(ctx, rt_.reloj(), falsa, servidor);
      vuelos.push_back(c.escribir());
    }
  }
  ASSERT_GE(vuelos.front().size(), 1u);
  (void)rt_.bloquear(kit::dormir(500ms));
  soltar_memoria_libre();
  const std::size_t reposo = residente();

  std::atomic<bool> termino{false}, bueno_listo{false};
  std::atomic<std::size_t> pico{reposo}, enviados{0};
  std::thread inundador([&] {
    asio::io_context io;
    const auto t0 = std::chrono::steady_clock::now();
    for (std::size_t i = 0; i < TOPE_DE_INTENTOS && (i < INTENTOS || !bueno_listo); ++i) {
      {
        // Un puerto nuevo por intento, cerrado enseguida: nadie contesta.
        asio::ip::udp::socket so(io, loopback());
        asio::error_code ec;
        for (const auto& d : vuelos[i % INTENTOS]) so.send_to(asio::buffer(d), servidor, 0, ec);
      }
      enviados = i + 1;
      if (i % 20 == 0) pico = std::max(pico.load(), residente());
      std::this_thread::sleep_until(t0 + INTERVALO * static_cast<int>(i + 1));
    }
    termino = true;
  });

  // Entrada la lluvia, con la defensa ya puesta (lo en curso lleno de falsos
  // y Retry a los demás, ya a una cuarta parte de los vuelos), un cliente de
  // verdad. Se espera a verlo, no un rato: con la máquina cargada el endpoint
  // contesta más despacio de lo que se le manda.
  const auto cuarto = INTENTOS / 4 * vuelos.front().size();  // un Retry por cada Initial
  const bool en_marcha = esperar_hasta(rt_, [&] { return s.estadisticas().retries_enviados >= cuarto; }, 30s);
  EXPECT_TRUE(en_marcha) << "el endpoint no llegó a mandar Retry: " << s.estadisticas().retries_enviados;
  auto c = correr(bueno.conectar(s.id(), {servidor}), 20s);
  const bool durante = !termino;
  bueno_listo = true;
  const std::size_t enviados_al_entrar = enviados;
  EXPECT_TRUE(c.ok()) << c.error().texto();
  EXPECT_TRUE(durante) << "la lluvia acabó antes de que entrara";
  while (!termino) {
    (void)rt_.bloquear(kit::dormir(20ms));
    pico = std::max(pico.load(), residente());
  }
  inundador.join();
  const auto estadisticas = s.estadisticas();

  // Pasada la lluvia, lo en curso vence o acaba y la memoria vuelve.
  std::size_t despues = residente();
  esperar_hasta(rt_, [&] {
    despues = residente();
    return s.estadisticas().handshakes_en_curso == 0 && despues <= reposo + TOPE_DESPUES;
  }, 30s);

  std::printf("[ inundación ] %zu intentos en %zu datagramas; reposo %.1f MiB, pico %.1f MiB (+%.1f), "
              "después %.1f MiB (%+.1f); el bueno entró tras %zu intentos; %llu Retry, %llu descartados, "
              "%zu aceptados por la aplicación\n",
              enviados.load(), enviados.load() * vuelos.front().size(), en_mib(reposo), en_mib(pico), en_mib(pico - reposo),
              en_mib(despues), en_mib(despues) - en_mib(reposo), enviados_al_entrar,
              static_cast<unsigned long long>(estadisticas.retries_enviados),
              static_cast<unsigned long long>(estadisticas.handshakes_descartados), aceptados->entrantes);
  EXPECT_LE(pico, reposo + TOPE_DURANTE);
  EXPECT_LE(despues, reposo + TOPE_DESPUES);
  EXPECT_EQ(s.estadisticas().handshakes_en_curso, 0u);
  EXPECT_GT(estadisticas.retries_enviados, 0u);
}

}  // namespace
}  // namespace nexo::pruebas
