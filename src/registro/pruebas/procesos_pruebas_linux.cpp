// Varios procesos añaden al mismo archivo del día sin partir líneas, y el
// primer fallo de escritura de cada fecha se avisa una sola vez.

#include <signal.h>
#include <sys/resource.h>

#include <gtest/gtest.h>

#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "registro/archivo.hpp"
#include "registro/pruebas/carpeta_temporal.hpp"
#include "registro/pruebas/procesos.hpp"
#include "tavro_pruebas/reloj_de_pared.hpp"
#include "registro/retencion.hpp"

namespace tavro::registro {
namespace {

namespace ch = std::chrono;

TEST(VariosProcesos, AnadenAlMismoDiaSinMezclarLineas) {
  pruebas::CarpetaTemporal carpeta;
  constexpr int HIJOS = 3;
  constexpr int LINEAS = 4000;
  const int bien = pruebas::en_hijos_a_la_vez(HIJOS, [&](int i) {
    tavro::pruebas::RelojDeParedDePrueba reloj;
    reloj.poner(2026, 3, 5);
    auto a = ArchivoRegistro::abrir(carpeta.ruta(), reloj, [](std::string_view) {});
    if (!a) {
      std::fprintf(stderr, "hijo %d: %s\n", i, a.error().texto().c_str());
      return 1;
    }
    // Líneas largas y de largo distinto por proceso, para que un corte se note.
    const std::string relleno(150 + 40 * i, static_cast<char>('a' + i));
    for (int n = 0; n < LINEAS; ++n) a.valor()->escribir(std::to_string(i) + " " + std::to_string(n) + " " + relleno + "\n");
    return 0;
  });
  ASSERT_EQ(bien, HIJOS);
  std::string texto = pruebas::leer_todo(carpeta / nombre_de_dia(ch::year{2026} / 3 / 5));
  ASSERT_TRUE(texto.starts_with("\xEF\xBB\xBF"));
  texto.erase(0, 3);
  // Los hijos abrieron a la vez un día que no existía: una sola marca.
  ASSERT_EQ(texto.find("\xEF\xBB\xBF"), std::string::npos) << "marca de orden repetida";
  std::map<int, int> siguiente;
  std::istringstream entrada(texto);
  int leidas = 0;
  for (std::string linea; std::getline(entrada, linea); ++leidas) {
    int i = -1, n = -1;
    std::string relleno;
    std::istringstream partes(linea);
    partes >> i >> n >> relleno;
    ASSERT_TRUE(i >= 0 && i < HIJOS) << linea;
    ASSERT_EQ(relleno, std::string(150 + 40 * i, static_cast<char>('a' + i))) << linea;
    ASSERT_EQ(n, siguiente[i]++) << "líneas de un proceso fuera de orden";
  }
  EXPECT_EQ(leidas, HIJOS * LINEAS);
  EXPECT_TRUE(texto.ends_with("\n"));
}

// Límite de tamaño de archivo del proceso, devuelto al acabar la prueba.
class LimiteDeArchivo {
 public:
  explicit LimiteDeArchivo(rlim_t bytes) {
    ::getrlimit(RLIMIT_FSIZE, &antes_);
    anterior_ = ::signal(SIGXFSZ, SIG_IGN);  // sin la señal, write da EFBIG
    rlimit r = antes_;
    r.rlim_cur = bytes;
    ::setrlimit(RLIMIT_FSIZE, &r);
  }
  ~LimiteDeArchivo() {
    ::setrlimit(RLIMIT_FSIZE, &antes_);
    ::signal(SIGXFSZ, anterior_);
  }

 private:
  rlimit antes_{};
  void (*anterior_)(int) = nullptr;
};

TEST(VariosProcesos, ElPrimerFalloDeEscrituraDeCadaFechaSeAvisaUnaVez) {
  pruebas::CarpetaTemporal carpeta;
  tavro::pruebas::RelojDeParedDePrueba reloj;
  reloj.poner(2026, 3, 5);
  std::vector<std::string> avisos;
  auto a = ArchivoRegistro::abrir(carpeta.ruta(), reloj, [&](std::string_view t) { avisos.emplace_back(t); });
  ASSERT_TRUE(a.ok());
  {
    LimiteDeArchivo limite(64);
    const std::string larga(100, 'x');
    a.valor()->escribir("cabe\n");
    a.valor()->escribir(larga + "\n");  // parte entra, el resto falla
    a.valor()->escribir(larga + "\n");
    reloj.poner(2026, 3, 6);
    a.valor()->escribir(larga + "\n");
    a.valor()->escribir(larga + "\n");
  }
  ASSERT_EQ(avisos.size(), 2u);
  for (const std::string& av : avisos) EXPECT_EQ(av, "tavro: no se pudo escribir el registro: File too large (os error 27)\n");
  // El fallo no cuenta: con el límite fuera se escribe otra vez.
  a.valor()->escribir("de nuevo\n");
  EXPECT_TRUE(pruebas::leer_todo(carpeta / nombre_de_dia(ch::year{2026} / 3 / 6)).ends_with("de nuevo\n"));
  EXPECT_TRUE(pruebas::leer_todo(carpeta / nombre_de_dia(ch::year{2026} / 3 / 5)).starts_with("\xEF\xBB\xBF" "cabe\n"));
}

}  // namespace
}  // namespace tavro::registro
