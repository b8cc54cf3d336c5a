// Dos equipos de verdad, cada uno con su configuración, su carpeta de datos y
// su espacio de red, unidos por un veth: la red sale de `red crear` en A,
// `llave` en B, `red emitir` en A e `red importar` en B, y se encuentran por
// sus líneas `pista`. Cada uno corre `tavro arrancar` en primer plano. Como
// root; los espacios, las carpetas y los servicios se quitan aunque la
// prueba falle.

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tavro_pruebas/carpeta_temporal.hpp"
#include "tavro_pruebas/ejecucion_linux.hpp"
#include "tavro_pruebas/espacio_de_red.hpp"

namespace tavro::servicio {
namespace {

using namespace std::chrono_literals;
using pruebas::CarpetaTemporal;
using pruebas::EspacioDeRed;

constexpr const char* FRASE = "frase de prueba larga";

// La salida de una orden del sistema (texto fijo de la prueba).
std::string salida_de(const std::string& orden) {
  std::string s;
  if (FILE* f = ::popen((orden + " 2>&1").c_str(), "r")) {
    char b[4096];
    std::size_t n;
    while ((n = std::fread(b, 1, sizeof b, f)) > 0) s.append(b, n);
    ::pclose(f);
  }
  return s;
}

template <class P>
bool esperar(P listo, std::chrono::milliseconds tope) {
  const auto fin = std::chrono::steady_clock::now() + tope;
  while (std::chrono::steady_clock::now() < fin) {
    if (listo()) return true;
    std::this_thread::sleep_for(100ms);
  }
  return listo();
}

class Equipo {
 public:
  Equipo(const CarpetaTemporal& c, std::string nombre, const EspacioDeRed& espacio, std::string interfaz,
         std::uint16_t puerto)
      : carpeta_(c / nombre), espacio_(espacio), interfaz_(std::move(interfaz)), puerto_(puerto) {
    std::filesystem::create_directories(carpeta_);
    base_ = "directorio = " + (carpeta_ / "datos").string() + "\napi = " + (carpeta_ / "tavro.sock").string() +
            "\nauditoria = " + (carpeta_ / "auditoria.log").string() + "\nregistro = " +
            (carpeta_ / "registro").string() + "\ninterfaz = " + interfaz_ + "\npuerto = " + std::to_string(puerto_) +
            "\nrelay = no\ndescubrimiento = no\nhosts = no\n";
    pruebas::escribir_archivo(config(), base_);
  }
  ~Equipo() { parar(SIGKILL); }

  std::filesystem::path config() const { return carpeta_ / "tavro.conf"; }
  const std::filesystem::path& carpeta() const { return carpeta_; }
  const std::string& interfaz() const { return interfaz_; }
  std::uint16_t puerto() const { return puerto_; }
  void pista(const std::string& id, const std::string& direccion) {
    pruebas::escribir_archivo(config(), base_ + "pista = " + id + " " + direccion + "\n");
  }

  pruebas::Ejecucion tavro(std::vector<std::string> args) const {
    args.push_back("--config");
    args.push_back(config().string());
    pruebas::Opciones o;
    o.entorno.push_back(std::string("TAVRO_FRASE=") + FRASE);
    o.carpeta = carpeta_.string();
    return espacio_.en([&] { return pruebas::ejecutar_tavro(args, o); });
  }
  std::string bien(std::vector<std::string> args) const {
    const auto r = tavro(args);
    EXPECT_EQ(r.estado, 0) << args.front() << ": " << r.errores;
    return r.salida;
  }
  std::string id() const {
    auto s = bien({"llave"});
    if (!s.empty()) s.pop_back();
    return s;
  }

  // `tavro arrancar` en primer plano, en su espacio, con su salida de errores en un archivo.
  void arrancar() {
    const auto log = (carpeta_ / "servicio.log").string();
    const std::string conf = config().string();
    pid_ = espacio_.en([&]() -> pid_t {
      const pid_t p = ::fork();
      if (p == 0) {
        const int fd = ::open(log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
        ::dup2(fd, 1);
        ::dup2(fd, 2);
        ::setenv("TAVRO_LOG", "tavro=debug", 1);
        ::execl(TAVRO_EJECUTABLE, TAVRO_EJECUTABLE, "arrancar", "--config", conf.c_str(), nullptr);
        ::_exit(127);
      }
      return p;
    });
  }
  // Manda la señal y espera su final; su estado de salida, o -1.
  int parar(int senal = SIGTERM) {
    if (pid_ <= 0) return -1;
    ::kill(pid_, senal);
    int w = 0;
    ::waitpid(pid_, &w, 0);
    pid_ = -1;
    return WIFEXITED(w) ? WEXITSTATUS(w) : -1;
  }
  bool vivo() const { return pid_ > 0 && ::waitpid(pid_, nullptr, WNOHANG) == 0; }
  pid_t pid() const { return pid_; }
  // Los hijos directos del servicio: su proceso de red.
  std::vector<pid_t> hijos() const {
    std::vector<pid_t> r;
    std::istringstream s(salida_de("pgrep -P " + std::to_string(pid_)));
    for (pid_t p; s >> p;) r.push_back(p);
    return r;
  }
  std::string registro() const { return pruebas::leer_todo(carpeta_ / "servicio.log"); }
  std::string auditoria() const { return pruebas::leer_todo(carpeta_ / "auditoria.log"); }

 private:
  std::filesystem::path carpeta_;
  const EspacioDeRed& espacio_;
  std::string interfaz_;
  std::uint16_t puerto_;
  std::string base_;
  pid_t pid_ = -1;
};

std::string campo_de(const std::string& salida, const std::string& prefijo) {
  const auto i = salida.find(prefijo);
  if (i == std::string::npos) return "";
  const auto j = salida.find_first_of(" )\n", i + prefijo.size());
  return salida.substr(i + prefijo.size(), j - i - prefijo.size());
}

class DosEquipos : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!ea.listo() || !eb.listo()) GTEST_SKIP() << "hacen falta root y espacios de red";
    ASSERT_TRUE(pruebas::unir_con_veth(ea, "va", eb, "vb"));
    ASSERT_TRUE(ea.ip("addr add 192.168.77.1/24 dev va") && eb.ip("addr add 192.168.77.2/24 dev vb"));
    a.bien({"red", "crear", "casa", "--equipo", "a", "--ipv4", "10.77.0.0/24"});
    // A también con IPv4, para que el ping IPv4 tenga origen en el rango.
    a.bien({"admin", "ipv4", "a", "auto"});
    id_a = a.id();
    id_b = b.id();
    const auto emitido = (c / "b.tavro").string();
    const auto r = a.bien({"red", "emitir", id_b, "--nombre", "b", "--ipv4", "auto", "--salida", emitido});
    ipv4_b = campo_de(r, "IPv4: ");
    ipv6_b = campo_de(r, "emitido (");
    b.bien({"red", "importar", emitido});
    a.pista(id_b, "192.168.77.2:" + std::to_string(b.puerto()));
    b.pista(id_a, "192.168.77.1:" + std::to_string(a.puerto()));
  }

  bool ping(const EspacioDeRed& desde, const std::string& ip, bool seis) const {
    return desde.en([&] {
      return pruebas::orden(std::string("ping ") + (seis ? "-6 " : "-4 ") + "-c 1 -W 1 " + ip);
    });
  }

  CarpetaTemporal c;
  EspacioDeRed ea{"sva"}, eb{"svb"};
  Equipo a{c, "a", ea, "tva", 47001}, b{c, "b", eb, "tvb", 47002};
  std::string id_a, id_b, ipv4_b, ipv6_b;
};

TEST_F(DosEquipos, PinganPorElTunelSeRelanzanYParanEnOrden) {
  a.arrancar();
  b.arrancar();
  ASSERT_FALSE(ipv6_b.empty());
  ASSERT_TRUE(esperar([&] { return ping(ea, ipv6_b, true); }, 30s)) << a.registro() << "\n----\n" << b.registro();
  EXPECT_TRUE(ping(ea, ipv4_b, false)) << ipv4_b;

  // Por la API: el otro equipo, directo y con su RTT.
  ASSERT_TRUE(esperar([&] { return a.tavro({"equipos"}).salida.find("directo") != std::string::npos; }, 10s))
      << a.tavro({"equipos"}).salida << a.tavro({"equipos"}).errores;
  const auto estado = a.tavro({"estado"});
  EXPECT_EQ(estado.estado, 0) << estado.errores;
  EXPECT_NE(estado.salida.find("directo"), std::string::npos) << estado.salida;
  const auto p = a.tavro({"ping", "b", "--veces", "1"});
  EXPECT_EQ(p.estado, 0) << p.errores;
  EXPECT_NE(p.salida.find("respuesta de b: tiempo="), std::string::npos) << p.salida;

  // kill -9 del proceso de red de B, dos veces seguidas: se relanza y la espera se dobla.
  for (const char* espera : {"se relanza en 1 s", "se relanza en 2 s"}) {
    const auto hijos = b.hijos();
    ASSERT_EQ(hijos.size(), 1u) << b.registro();
    ::kill(hijos[0], SIGKILL);
    ASSERT_TRUE(esperar([&] { return b.registro().find(espera) != std::string::npos; }, 10s)) << b.registro();
    ASSERT_TRUE(esperar([&] { return b.hijos().size() == 1 && b.hijos()[0] != hijos[0]; }, 10s));
  }
  EXPECT_NE(b.registro().find("el proceso de red terminó: lo terminó la señal SIGKILL; se relanza en 1 s"),
            std::string::npos)
      << b.registro();
  EXPECT_TRUE(esperar([&] { return ping(ea, ipv6_b, true); }, 30s)) << "el ping no volvió";

  // SIGTERM: para en orden; ni interfaz, ni tablas, ni hijo.
  const auto hijos = b.hijos();
  EXPECT_EQ(b.parar(SIGTERM), 0) << b.registro();
  EXPECT_FALSE(eb.ip("link show " + b.interfaz()));
  // Queda solo la regla de entrada del proceso de red, que es permanente
  // (la quita la desinstalación); las tablas de la política y de las salidas se van.
  std::string tablas = eb.en([] { return salida_de("nft list tables"); });
  for (auto i = tablas.find("tavro_cortafuegos"); i != std::string::npos; i = tablas.find("tavro_cortafuegos"))
    tablas.erase(i, 17);
  EXPECT_EQ(tablas.find("tavro"), std::string::npos) << tablas;
  for (const auto h : hijos) EXPECT_NE(::kill(h, 0), 0) << "el proceso de red sigue vivo";
  EXPECT_NE(b.registro().find("servicio detenido"), std::string::npos);
}

TEST_F(DosEquipos, LaRevocacionHechaEnALlegaAByLoApartaDeLaRed) {
  a.arrancar();
  b.arrancar();
  ASSERT_TRUE(esperar([&] { return ping(ea, ipv6_b, true); }, 30s)) << a.registro() << "\n----\n" << b.registro();
  const auto antes = std::chrono::steady_clock::now();
  const auto r = a.tavro({"revocar", "b", "--si"});
  ASSERT_EQ(r.estado, 0) << r.errores;
  std::chrono::steady_clock::time_point perdido{};
  ASSERT_TRUE(esperar(
      [&] {
        if (ping(ea, ipv6_b, true)) return false;
        perdido = std::chrono::steady_clock::now();
        return true;
      },
      120s));
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(perdido - antes).count();
  std::printf("[ medida ] de la revocación al primer ping perdido: %lld ms\n", static_cast<long long>(ms));
  ASSERT_TRUE(esperar([&] { return !b.vivo(); }, 60s)) << b.registro();
  EXPECT_NE(b.auditoria().find("este equipo fue revocado o salió de la red: el servicio se detiene (estado apartado en "),
            std::string::npos)
      << b.auditoria();
  EXPECT_TRUE(std::filesystem::exists(b.carpeta() / "datos" / "redes" / "casa" / "fuera"));
}

TEST_F(DosEquipos, LaPoliticaDeRelaysRelanzaYLaDemasLlegaComoDeclaracion) {
  a.arrancar();
  b.arrancar();
  ASSERT_TRUE(esperar([&] { return ping(ea, ipv6_b, true); }, 30s)) << a.registro() << "\n----\n" << b.registro();
  const std::string relanza = "la política cambió los relays o el descubrimiento: se relanza el proceso de red";
  // Un cambio que no toca los enlaces: llega a B como declaración, sin relanzar.
  ASSERT_EQ(a.tavro({"red", "politica", "equipos-visibles", "no"}).estado, 0);
  ASSERT_TRUE(esperar([&] { return b.auditoria().find("política v2 aplicada") != std::string::npos; }, 30s))
      << b.auditoria() << b.registro();
  EXPECT_EQ(a.registro().find(relanza), std::string::npos);
  EXPECT_EQ(b.registro().find(relanza), std::string::npos);
  // Los relays: los dos procesos de red se relanzan enseguida, sin espera.
  const auto hijos_b = b.hijos();
  ASSERT_EQ(a.tavro({"red", "politica", "relay", "no"}).estado, 0);
  ASSERT_TRUE(esperar([&] { return a.registro().find(relanza) != std::string::npos; }, 10s)) << a.registro();
  ASSERT_TRUE(esperar([&] { return b.registro().find(relanza) != std::string::npos; }, 30s)) << b.registro();
  EXPECT_TRUE(esperar([&] { return b.hijos().size() == 1 && b.hijos() != hijos_b; }, 10s));
  EXPECT_EQ(b.registro().find("se relanza en"), std::string::npos) << "el relanzamiento esperó";
  EXPECT_TRUE(esperar([&] { return ping(ea, ipv6_b, true); }, 30s)) << "el ping no volvió";
}

}  // namespace
}  // namespace tavro::servicio
