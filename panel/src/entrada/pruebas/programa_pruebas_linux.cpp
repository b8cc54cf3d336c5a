// La línea de órdenes contra el programa tavro-panel de verdad: lo que
// escribe en cada salida y con qué estado acaba. Sin pantalla (y con un
// controlador de vídeo que no existe) un arranque que pasa la línea de
// órdenes acaba en "Error: " al no poder abrir la ventana: así se distingue
// de un fallo de la configuración, que es "error: " (el programa acaba ahí,
// antes de la ventana: es su única línea).
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

extern char** environ;

namespace {

struct Salida {
  int estado = -1;
  std::string salida, errores;
};

std::string leer(const std::filesystem::path& p) {
  std::ifstream f(p, std::ios::binary);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

class Programa : public ::testing::Test {
 protected:
  void SetUp() override {
    carpeta_ = std::filesystem::temp_directory_path() /
               ("panel-programa-" + std::to_string(::getpid()) + "-" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::create_directories(carpeta_);
  }
  void TearDown() override { std::filesystem::remove_all(carpeta_); }

  Salida correr(std::vector<std::string> argumentos) {
    const auto so = carpeta_ / "salida", se = carpeta_ / "errores";
    posix_spawn_file_actions_t a;
    posix_spawn_file_actions_init(&a);
    posix_spawn_file_actions_addopen(&a, 1, so.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&a, 2, se.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    std::vector<std::string> todos{TAVRO_PANEL_PROGRAMA};
    for (auto& x : argumentos) todos.push_back(std::move(x));
    std::vector<char*> argv;
    for (auto& x : todos) argv.push_back(x.data());
    argv.push_back(nullptr);
    // Sin pantalla: el arranque no abre ninguna ventana.
    std::vector<std::string> entorno{"SDL_VIDEODRIVER=ninguno", "ASAN_OPTIONS=detect_leaks=1:abort_on_error=1"};
    for (char** e = environ; *e; ++e) {
      const std::string v(*e);
      if (v.rfind("DISPLAY=", 0) != 0 && v.rfind("WAYLAND_DISPLAY=", 0) != 0 && v.rfind("SDL_", 0) != 0 &&
          v.rfind("ASAN_OPTIONS=", 0) != 0)
        entorno.push_back(v);
    }
    std::vector<char*> envp;
    for (auto& x : entorno) envp.push_back(x.data());
    envp.push_back(nullptr);
    pid_t pid = 0;
    EXPECT_EQ(posix_spawn(&pid, TAVRO_PANEL_PROGRAMA, &a, nullptr, argv.data(), envp.data()), 0);
    posix_spawn_file_actions_destroy(&a);
    int st = 0;
    EXPECT_EQ(::waitpid(pid, &st, 0), pid);
    Salida r;
    r.estado = WIFEXITED(st) ? WEXITSTATUS(st) : 1000 + WTERMSIG(st);
    r.salida = leer(so);
    r.errores = leer(se);
    return r;
  }
  std::filesystem::path carpeta_;
};

constexpr const char* VERSION = "tavro-panel 0.1.0\n";
constexpr const char* USO = "uso: tavro-panel [--config RUTA]\n";

TEST_F(Programa, LineaDeOrdenes) {
  const std::string conf = (carpeta_ / "tavro.conf").string();
  std::ofstream(conf) << "api = " << (carpeta_ / "no-hay.sock").string() << "\n";
  const std::string no_existe = (carpeta_ / "no-existe.conf").string();

  // Lo que se espera de los errores: exacto, o que empiece así.
  struct Caso {
    const char* nombre;
    std::vector<std::string> argumentos;
    int estado;
    std::string salida;
    std::string errores;
    bool errores_empiezan = false;
  };
  const Caso casos[] = {
      {"-V", {"-V"}, 0, VERSION, ""},
      {"--version", {"--version"}, 0, VERSION, ""},
      {"-V con algo detrás", {"-V", "--nada"}, 0, VERSION, ""},
      {"--config y luego -V", {"--config", no_existe, "--version"}, 0, VERSION, ""},
      {"algo no aceptado antes de -V", {"--nada", "-V"}, 2, "", USO},
      {"-v en minúscula", {"-v"}, 2, "", USO},
      {"un argumento vacío", {""}, 2, "", USO},
      {"la opción y la ruta juntas con =", {"--config=" + conf}, 2, "", USO},
      {"una ruta que no existe", {"--config", no_existe}, 1, "", "error: ", true},
      {"-V tras --config es la ruta", {"--config", "-V"}, 1, "", "error: ", true},
      {"dos --config: solo cuenta la segunda", {"--config", no_existe, "--config", conf}, 1, "", "Error: ", true},
      {"--config al final vuelve al archivo por omisión", {"--config", no_existe, "--config"}, 1, "", "Error: ", true},
      {"una configuración que existe", {"--config", conf}, 1, "", "Error: ", true},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nombre);
    const Salida r = correr(c.argumentos);
    EXPECT_EQ(r.estado, c.estado);
    EXPECT_EQ(r.salida, c.salida);
    if (c.errores_empiezan) {
      // La última línea; antes puede ir la del conjunto de herramientas.
      ASSERT_FALSE(r.errores.empty());
      EXPECT_EQ(r.errores.back(), '\n');
      const std::size_t n = r.errores.rfind('\n', r.errores.size() - 2);
      const std::string ultima = r.errores.substr(n == std::string::npos ? 0 : n + 1);
      EXPECT_EQ(ultima.rfind(c.errores, 0), 0u) << r.errores;
      if (c.errores == "error: ") {
        EXPECT_EQ(n, std::string::npos) << r.errores;
      }
    } else {
      EXPECT_EQ(r.errores, c.errores);
    }
  }
}

TEST_F(Programa, UnArgumentoQueNoEsUnicodeDaElUso) {
  const Salida r = correr({std::string("\xff\xfe")});
  EXPECT_EQ(r.estado, 2);
  EXPECT_EQ(r.errores, USO);
}

}  // namespace
