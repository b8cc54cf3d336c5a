// El esquema de color en Linux contra un portal de verdad: un bus de sesión
// propio (dbus-daemon, con una configuración sin servicios que arrancar, así
// que ningún portal de la máquina se cuela) y el portal de prueba, que
// cambia el color-scheme cuando se le ordena.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "esquema_prueba.hpp"
#include "telar/registro.hpp"

extern char** environ;

namespace telar {

namespace prueba {
namespace {

// Un proceso hijo con su entrada y su salida por tubos; al destruirlo se le
// cierra la entrada, se le pide que acabe y se espera.
class Proceso {
 public:
  explicit Proceso(const std::vector<std::string>& args, bool callar_errores = false) {
    int entrada[2], salida[2];
    if (::pipe2(entrada, O_CLOEXEC) != 0 || ::pipe2(salida, O_CLOEXEC) != 0) return;
    posix_spawn_file_actions_t acciones;
    posix_spawn_file_actions_init(&acciones);
    posix_spawn_file_actions_adddup2(&acciones, entrada[0], 0);
    posix_spawn_file_actions_adddup2(&acciones, salida[1], 1);
    // dbus-daemon avisa de límites que no puede subir: ruido para la prueba.
    if (callar_errores) posix_spawn_file_actions_addopen(&acciones, 2, "/dev/null", O_WRONLY, 0);
    std::vector<char*> argv;
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    if (posix_spawnp(&pid_, argv[0], &acciones, nullptr, argv.data(), environ) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&acciones);
    ::close(entrada[0]);
    ::close(salida[1]);
    escribir_ = entrada[1];
    leer_ = salida[0];
  }
  ~Proceso() {
    if (escribir_ >= 0) ::close(escribir_);
    if (pid_ > 0) {
      ::kill(pid_, SIGTERM);
      ::waitpid(pid_, nullptr, 0);
    }
    if (leer_ >= 0) ::close(leer_);
  }
  Proceso(const Proceso&) = delete;
  Proceso& operator=(const Proceso&) = delete;
  bool vivo() const { return pid_ > 0; }
  pid_t pid() const { return pid_; }

  // La línea siguiente de su salida, con un tope.
  std::optional<std::string> linea(std::chrono::seconds tope = std::chrono::seconds(60)) {
    const auto fin = std::chrono::steady_clock::now() + tope;
    while (true) {
      if (const auto n = resto_.find('\n'); n != std::string::npos) {
        std::string l = resto_.substr(0, n);
        resto_.erase(0, n + 1);
        return l;
      }
      const auto queda = std::chrono::duration_cast<std::chrono::milliseconds>(fin - std::chrono::steady_clock::now());
      if (queda.count() <= 0) return std::nullopt;
      pollfd p{leer_, POLLIN, 0};
      if (::poll(&p, 1, static_cast<int>(queda.count())) <= 0) continue;
      char b[512];
      const ssize_t n = ::read(leer_, b, sizeof b);
      if (n <= 0) return std::nullopt;
      resto_.append(b, static_cast<std::size_t>(n));
    }
  }
  bool escribir(const std::string& s) { return ::write(escribir_, s.data(), s.size()) == static_cast<ssize_t>(s.size()); }

 private:
  pid_t pid_ = -1;
  int escribir_ = -1, leer_ = -1;
  std::string resto_;
};

}  // namespace

// Un bus de sesión propio, en una carpeta temporal que se borra con él.
class BusPrivado {
 public:
  BusPrivado() {
    char plantilla[] = "/tmp/telar-bus.XXXXXX";
    if (!::mkdtemp(plantilla)) return;
    carpeta_ = plantilla;
    const std::string conf = carpeta_ + "/bus.conf";
    std::ofstream(conf) << "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
                           " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
                           "<busconfig>\n  <type>session</type>\n  <listen>unix:path="
                        << carpeta_
                        << "/bus</listen>\n  <auth>EXTERNAL</auth>\n"
                           "  <policy context=\"default\">\n    <allow send_destination=\"*\" eavesdrop=\"true\"/>\n"
                           "    <allow eavesdrop=\"true\"/>\n    <allow own=\"*\"/>\n  </policy>\n</busconfig>\n";
    demonio_ = std::make_unique<Proceso>(
        std::vector<std::string>{"dbus-daemon", "--config-file=" + conf, "--nofork", "--print-address"}, true);
    if (demonio_->vivo())
      if (auto l = demonio_->linea()) direccion_ = *l;
  }
  ~BusPrivado() {
    demonio_.reset();
    if (!carpeta_.empty()) std::filesystem::remove_all(carpeta_);
  }
  const std::string& direccion() const { return direccion_; }
  const std::string& carpeta() const { return carpeta_; }

 private:
  std::string carpeta_, direccion_;
  std::unique_ptr<Proceso> demonio_;
};

// El portal de prueba en un bus.
class Portal {
 public:
  Portal(const std::string& bus, std::uint32_t valor, bool sin_readone = false) {
    std::vector<std::string> args{TELAR_PORTAL_PRUEBA, bus, "--valor", std::to_string(valor)};
    if (sin_readone) args.push_back("--sin-readone");
    p_ = std::make_unique<Proceso>(args);
    listo_ = p_->vivo() && p_->linea() == "listo";
  }
  bool listo() const { return listo_; }
  // Una orden ("u N", "s TEXTO"); vuelve cuando el aviso ya salió.
  bool ordenar(const std::string& orden) { return p_->escribir(orden + "\n") && p_->linea() == "fijado"; }
  Proceso& proceso() { return *p_; }

 private:
  std::unique_ptr<Proceso> p_;
  bool listo_ = false;
};

namespace {

class SistemaPortal final : public SistemaDePrueba {
 public:
  OrigenEsquema origen() const override { return {bus.direccion()}; }
  void poner(EsquemaColor e) override {
    // 1 prefiere oscuro; 2 prefiere claro.
    ASSERT_TRUE(portal->ordenar(e == EsquemaColor::Oscuro ? "u 1" : "u 2"));
  }
  BusPrivado bus;
  std::unique_ptr<Portal> portal;
};

}  // namespace

std::unique_ptr<SistemaDePrueba> sistema_de_prueba(EsquemaColor inicial, std::string& por_que) {
  auto s = std::make_unique<SistemaPortal>();
  if (s->bus.direccion().empty()) {
    por_que = "no arrancó dbus-daemon";
    return nullptr;
  }
  s->portal = std::make_unique<Portal>(s->bus.direccion(), inicial == EsquemaColor::Oscuro ? 1 : 2);
  if (!s->portal->listo()) {
    por_que = "no arrancó el portal de prueba";
    return nullptr;
  }
  return s;
}

}  // namespace prueba

namespace {

using prueba::BusPrivado;
using prueba::Portal;

// Lo que dice el portal y lo que se entiende: solo «prefiere oscuro» es
// oscuro; «sin preferencia», «prefiere claro», un valor que no existe y uno
// de otro tipo son claro.
TEST(EsquemaLinux, ValoresDelPortal) {
  BusPrivado bus;
  ASSERT_FALSE(bus.direccion().empty());
  Portal portal(bus.direccion(), 0);
  ASSERT_TRUE(portal.listo());
  const struct {
    const char* orden;
    EsquemaColor esperado;
  } filas[] = {
      {"u 0", EsquemaColor::Claro},  {"u 1", EsquemaColor::Oscuro}, {"u 2", EsquemaColor::Claro},
      {"u 7", EsquemaColor::Claro},  {"u 1", EsquemaColor::Oscuro}, {"s 1", EsquemaColor::Claro},
  };
  for (const auto& f : filas) {
    ASSERT_TRUE(portal.ordenar(f.orden));
    EXPECT_EQ(leer_esquema_sistema({bus.direccion()}), f.esperado) << f.orden;
  }
}

// Un portal viejo, sin ReadOne: se lee con Read (el valor en dos variantes)
// y se sigue igual.
TEST(EsquemaLinux, PortalViejoSoloConRead) {
  BusPrivado bus;
  ASSERT_FALSE(bus.direccion().empty());
  Portal portal(bus.direccion(), 1, true);
  ASSERT_TRUE(portal.listo());
  EXPECT_EQ(leer_esquema_sistema({bus.direccion()}), EsquemaColor::Oscuro);
  prueba::Llegadas llegadas;
  auto seguidor = seguir_esquema_sistema([&](EsquemaColor e) { llegadas.dar(e); }, {bus.direccion()});
  EXPECT_EQ(llegadas.esperar(1), EsquemaColor::Oscuro);
  ASSERT_TRUE(portal.ordenar("u 0"));
  EXPECT_EQ(llegadas.esperar(2), EsquemaColor::Claro);
}

// Sin bus o sin portal: claro, por la lectura y por el seguidor, y como
// mucho una línea de registro en todo el proceso por muchas veces que pase.
TEST(EsquemaLinux, SinBusOSinPortalEsClaroSinLlenarElRegistro) {
  std::vector<std::string> lineas;
  std::mutex cerrojo;
  auto antes = fijar_registro([&](std::string_view l) {
    std::lock_guard g(cerrojo);
    lineas.emplace_back(l);
  });
  BusPrivado bus;  // sin portal
  ASSERT_FALSE(bus.direccion().empty());
  const std::string sin_bus = "unix:path=" + bus.carpeta() + "/no-hay-bus";
  for (const std::string& direccion : {sin_bus, bus.direccion(), sin_bus, bus.direccion()}) {
    EXPECT_EQ(leer_esquema_sistema({direccion}), EsquemaColor::Claro) << direccion;
    prueba::Llegadas llegadas;
    auto seguidor = seguir_esquema_sistema([&](EsquemaColor e) { llegadas.dar(e); }, {direccion});
    EXPECT_EQ(llegadas.esperar(1), EsquemaColor::Claro) << direccion;
  }
  fijar_registro(std::move(antes));
  std::lock_guard g(cerrojo);
  EXPECT_LE(lineas.size(), 1u);
  for (const auto& l : lineas) EXPECT_NE(l.find("claro"), std::string::npos) << l;
}

// El portal aparece cuando el seguidor ya escucha (lo arranca el escritorio
// tarde): su valor se lee al aparecer, sin esperar a que cambie, y sus
// cambios llegan igual; uno que lo sustituye, también.
TEST(EsquemaLinux, ElPortalQueLlegaTardeTambienSeSigue) {
  BusPrivado bus;
  ASSERT_FALSE(bus.direccion().empty());
  prueba::Llegadas llegadas;
  auto seguidor = seguir_esquema_sistema([&](EsquemaColor e) { llegadas.dar(e); }, {bus.direccion()});
  EXPECT_EQ(llegadas.esperar(1), EsquemaColor::Claro);
  {
    Portal portal(bus.direccion(), 1);
    ASSERT_TRUE(portal.listo());
    EXPECT_EQ(llegadas.esperar(2), EsquemaColor::Oscuro);
    ASSERT_TRUE(portal.ordenar("u 2"));
    EXPECT_EQ(llegadas.esperar(3), EsquemaColor::Claro);
  }
  Portal otro(bus.direccion(), 1, true);
  ASSERT_TRUE(otro.listo());
  EXPECT_EQ(llegadas.esperar(4), EsquemaColor::Oscuro);
}

}  // namespace
}  // namespace telar
