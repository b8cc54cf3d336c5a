// Bancos del programa nexo-relay bajo carga, como proceso aparte con su
// propio tope de descriptores: lo que tarda la bienvenida de un cliente de
// verdad con miles de conexiones ociosas abiertas (como las deja quien quiere
// agotarle los descriptores) y la memoria residente del relay con HTTPS tras
// rondas de miles de sesiones que luego se cierran.
//
// Abre miles de sockets desde 127.1.x.y: necesita un tope duro de
// descriptores de al menos 12000 (como root, `ulimit -Hn` suele bastar).

#include <benchmark/benchmark.h>
#include <openssl/evp.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "kit/plazo.hpp"
#include "kit/runtime.hpp"
#include "nexo/id.hpp"
#include "relay_flujo.hpp"
#include "relay_trama.hpp"
#include "tavro/aleatorio.hpp"
#include "tavro/secreto.hpp"

namespace {

using namespace std::chrono_literals;
using namespace nexo;
using namespace nexo::relay;
using Reloj = std::chrono::steady_clock;

[[noreturn]] void fallar(const std::string& texto) {
  std::fprintf(stderr, "relay_carga: %s\n", texto.c_str());
  std::abort();
}

void subir_tope_propio() {
  rlimit l{};
  ::getrlimit(RLIMIT_NOFILE, &l);
  l.rlim_cur = l.rlim_max;
  ::setrlimit(RLIMIT_NOFILE, &l);
}

// nexo-relay como proceso hijo en 127.0.0.1, con el tope de descriptores dado.
class RelayHijo {
 public:
  RelayHijo(rlim_t blando, rlim_t duro, bool tls) {
    carpeta_ = std::filesystem::temp_directory_path() / ("relay-carga-" + std::to_string(::getpid()));
    std::filesystem::create_directories(carpeta_);
    const auto puertos = (carpeta_ / "puertos").string();
    std::vector<std::string> args{NEXO_RELAY_PROGRAMA, "--escuchar", "127.0.0.1", "--puerto", "0", "--puertos", puertos};
    if (tls) {
      const auto cert = (carpeta_ / "relay.pem").string(), llave = (carpeta_ / "relay.llave").string();
      const auto o = "openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -days 1 -subj /CN=banco "
                     "-keyout " + llave + " -out " + cert + " >/dev/null 2>&1";
      if (std::system(o.c_str()) != 0) fallar("no se pudo crear el certificado");
      args.insert(args.end(), {"--certificado", cert, "--llave", llave});
    }
    pid_ = ::fork();
    if (pid_ == 0) {
      rlimit l{blando, duro};
      ::setrlimit(RLIMIT_NOFILE, &l);
      std::vector<char*> argv;
      for (auto& a : args) argv.push_back(a.data());
      argv.push_back(nullptr);
      ::execv(argv[0], argv.data());
      ::_exit(127);
    }
    for (int i = 0; i < 400 && !std::filesystem::exists(puertos); ++i) std::this_thread::sleep_for(25ms);
    std::ifstream(puertos) >> puerto_;
    if (puerto_ == 0) fallar("el relay no arrancó");
  }
  ~RelayHijo() {
    ::kill(pid_, SIGTERM);
    ::waitpid(pid_, nullptr, 0);
    std::filesystem::remove_all(carpeta_);
  }
  std::uint16_t puerto() const { return puerto_; }
  double residente_mib() const {
    std::ifstream f("/proc/" + std::to_string(pid_) + "/status");
    std::string l;
    while (std::getline(f, l))
      if (l.starts_with("VmRSS:")) return std::stod(l.substr(6)) / 1024;
    return 0;
  }
  std::size_t descriptores() const {
    std::size_t n = 0;
    for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator("/proc/" + std::to_string(pid_) + "/fd")) ++n;
    return n;
  }

 private:
  std::filesystem::path carpeta_;
  pid_t pid_ = -1;
  std::uint16_t puerto_ = 0;
};

std::array<std::uint8_t, LARGO_FIRMA> firmar(const tavro::Secreto& semilla, std::span<const std::uint8_t> m) {
  std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> llave(
      EVP_PKEY_new_raw_private_key(EVP_PKEY_ED25519, nullptr, semilla.bytes().data(), 32), EVP_PKEY_free);
  std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), EVP_MD_CTX_free);
  std::array<std::uint8_t, LARGO_FIRMA> f{};
  std::size_t largo = f.size();
  EVP_DigestSignInit(ctx.get(), nullptr, nullptr, nullptr, llave.get());
  EVP_DigestSign(ctx.get(), f.data(), &largo, m.data(), m.size());
  return f;
}

// La siguiente trama del flujo (con lo que sobró antes en `pendiente`).
kit::Tarea<std::optional<Trama>> leer_trama(Flujo& f, LectorTramas& lector, std::vector<std::uint8_t>& pendiente) {
  std::array<std::uint8_t, 4096> b;
  for (;;) {
    while (!pendiente.empty()) {
      auto n = lector.anadir(pendiente);
      if (!n) co_return std::nullopt;
      pendiente.erase(pendiente.begin(), pendiente.begin() + static_cast<std::ptrdiff_t>(*n));
      if (lector.lista()) co_return lector.tomar();
    }
    auto n = co_await f.leer(b);
    if (!n || *n == 0) co_return std::nullopt;
    pendiente.assign(b.begin(), b.begin() + static_cast<std::ptrdiff_t>(*n));
  }
}

// Saludo HTTP, reto, prueba de la llave y bienvenida; true si llegó la bienvenida.
kit::Tarea<bool> entrar(Flujo& f) {
  const std::string p = "GET /nexo/relay HTTP/1.1\r\nHost: x\r\nUpgrade: nexo-relay/1\r\nConnection: Upgrade\r\n\r\n";
  if (!co_await f.escribir({reinterpret_cast<const std::uint8_t*>(p.data()), p.size()})) co_return false;
  std::string sobrante;
  auto c = co_await leer_cabecera_http(f, sobrante, 4096);
  if (!c || !c->starts_with("HTTP/1.1 101")) co_return false;
  std::vector<std::uint8_t> pendiente(sobrante.begin(), sobrante.end());
  LectorTramas lector(65535);
  auto reto = co_await leer_trama(f, lector, pendiente);
  if (!reto || reto->tipo != TipoTrama::reto) co_return false;
  tavro::Secreto semilla(32);
  tavro::bytes_al_azar(semilla.bytes());
  Prueba prueba;
  prueba.id = *id_de_semilla(semilla.bytes());
  prueba.firma = firmar(semilla, mensaje_a_firmar(reto->cuerpo));
  if (!co_await f.escribir(codificar(TipoTrama::prueba, cuerpo_prueba(prueba)))) co_return false;
  auto b = co_await leer_trama(f, lector, pendiente);
  co_return b && b->tipo == TipoTrama::bienvenida;
}

std::vector<asio::ip::tcp::socket> abrir_ociosas(asio::io_context& io, std::uint16_t puerto, unsigned n,
                                                 unsigned origenes) {
  std::vector<asio::ip::tcp::socket> v;
  v.reserve(n);
  for (unsigned i = 0; i < n; ++i) {
    asio::ip::tcp::socket s(io);
    asio::error_code ec;
    s.open(asio::ip::tcp::v4(), ec);
    s.bind({asio::ip::address_v4(0x7F010001u + i % origenes), 0}, ec);
    s.connect({asio::ip::make_address("127.0.0.1"), puerto}, ec);
    v.push_back(std::move(s));
  }
  return v;
}

// Argumentos: ociosas, tope blando y duro del relay. Cada vuelta abre las
// ociosas de nuevo (sin medirlo) y mide desde que el cliente conecta hasta
// su bienvenida.
void BienvenidaConOciosas(benchmark::State& estado) {
  subir_tope_propio();
  const auto ociosas = static_cast<unsigned>(estado.range(0));
  RelayHijo relay(static_cast<rlim_t>(estado.range(1)), static_cast<rlim_t>(estado.range(2)), false);
  kit::Runtime rt{std::make_unique<asio::io_context>()};
  double peor = 0;
  for (auto _ : estado) {
    estado.PauseTiming();
    auto abiertas = abrir_ociosas(rt.contexto(), relay.puerto(), ociosas, ociosas / 25);
    estado.ResumeTiming();
    const auto t0 = Reloj::now();
    FlujoTcp f(rt.ejecutor());
    const bool bien = rt.bloquear(kit::con_plazo(20s, [&]() -> kit::Tarea<bool> {
                        asio::error_code ec;
                        co_await f.socket().async_connect({asio::ip::make_address("127.0.0.1"), relay.puerto()},
                                                          asio::redirect_error(asio::use_awaitable, ec));
                        if (ec) co_return false;
                        co_return co_await entrar(f);
                      }())).value_or(false);
    const double s = std::chrono::duration<double>(Reloj::now() - t0).count();
    if (!bien) fallar("el cliente no recibió su bienvenida en 20 s");
    estado.SetIterationTime(s);
    peor = std::max(peor, s);
    estado.PauseTiming();
    abiertas.clear();
    f.cerrar();
    estado.ResumeTiming();
  }
  estado.counters["peor_ms"] = peor * 1000;
}
BENCHMARK(BienvenidaConOciosas)
    ->Args({1100, 1024, 1024})
    ->Args({5000, 1024, 65536})
    ->Iterations(5)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// Una ronda: `n` sesiones HTTPS (apretón TLS, saludo, prueba y bienvenida),
// abiertas de a 500 a la vez desde 100 direcciones (como muchos equipos, no
// uno solo) y cerradas todas juntas al final.
unsigned ronda_tls(kit::Runtime& rt, asio::ssl::context& tls, std::uint16_t puerto, unsigned n) {
  std::vector<std::unique_ptr<FlujoTls>> flujos;
  unsigned dentro = 0;
  for (unsigned hechas = 0; hechas < n;) {
    const unsigned tanda = std::min(500u, n - hechas);
    dentro += rt.bloquear([&]() -> kit::Tarea<unsigned> {
      auto ej = co_await asio::this_coro::executor;
      auto listas = std::make_shared<unsigned>(0), bien = std::make_shared<unsigned>(0);
      for (unsigned i = 0; i < tanda; ++i) {
        flujos.push_back(std::make_unique<FlujoTls>(ej, tls));
        kit::lanzar(ej, [](FlujoTls& f, std::uint16_t puerto, asio::ip::address_v4 origen, std::shared_ptr<unsigned> listas,
                           std::shared_ptr<unsigned> bien) -> kit::Tarea<void> {
          asio::error_code ec;
          f.socket().open(asio::ip::tcp::v4(), ec);
          f.socket().bind({origen, 0}, ec);
          co_await f.socket().async_connect({asio::ip::make_address("127.0.0.1"), puerto},
                                            asio::redirect_error(asio::use_awaitable, ec));
          if (!ec) co_await f.crudo().async_handshake(asio::ssl::stream_base::client,
                                                      asio::redirect_error(asio::use_awaitable, ec));
          if (!ec && co_await entrar(f)) ++*bien;
          ++*listas;
        }(*flujos.back(), puerto, asio::ip::address_v4(0x7F010001u + (hechas + i) % 100), listas, bien));
      }
      while (*listas < tanda) (void)co_await kit::dormir(2ms);
      co_return *bien;
    }());
    hechas += tanda;
  }
  for (auto& f : flujos) f->cerrar();
  return dentro;
}

// Memoria residente del relay HTTPS en reposo, y tras cada ronda de 5000
// sesiones una vez cerradas (con los descriptores del relay ya de vuelta).
void MemoriaTlsTrasRondas(benchmark::State& estado) {
  subir_tope_propio();
  const auto rondas = static_cast<int>(estado.range(0));
  for (auto _ : estado) {
    RelayHijo relay(1024, 65536, true);
    kit::Runtime rt{std::make_unique<asio::io_context>()};
    asio::ssl::context tls(asio::ssl::context::tls_client);
    tls.set_verify_mode(asio::ssl::verify_none);
    std::this_thread::sleep_for(200ms);
    const auto reposo = relay.residente_mib();
    const auto descriptores = relay.descriptores();
    estado.counters["reposo_MiB"] = reposo;
    double peor = reposo, pico = 0;
    for (int r = 1; r <= rondas; ++r) {
      const auto dentro = ronda_tls(rt, tls, relay.puerto(), 5000);
      pico = std::max(pico, relay.residente_mib());
      for (int i = 0; i < 3000 && relay.descriptores() > descriptores; ++i) std::this_thread::sleep_for(10ms);
      // El relay devuelve la memoria tras un segundo sin más cierres, no en el acto.
      std::this_thread::sleep_for(3s);
      const auto tras = relay.residente_mib();
      peor = std::max(peor, tras);
      std::fprintf(stderr, "ronda %d: %u sesiones con bienvenida, %.1f MiB tras cerrarlas (reposo %.1f)\n", r, dentro,
                   tras, reposo);
      estado.counters["ronda" + std::to_string(r) + "_MiB"] = tras;
    }
    estado.counters["pico_MiB"] = pico;
    estado.counters["peor_sobre_reposo_MiB"] = peor - reposo;
  }
}
BENCHMARK(MemoriaTlsTrasRondas)->Arg(4)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace
