// El `main` de todos los ejecutables de pruebas. Si TAVRO_RESULTADOS_PRUEBAS
// nombra una carpeta, deja en ella `<ejecutable>.tsv` con una línea por caso:
//
//   pasada|fallida|omitida <TAB> Suite.Caso [<TAB> motivo o primer fallo]
//
// y una última línea `fin` cuando el programa termina por su pie. Sin `fin`,
// el ejecutable murió a medias. scripts/resumen-pruebas suma esos archivos en
// la línea de resumen de la batería de Wine, con los motivos de cada omisión.
// Está pensado para ejecutar el ejecutable entero de una vez: con un proceso
// por caso, cada uno reescribiría el archivo. Un proceso que una prueba lanza
// de sí misma (un servicio, por ejemplo) y que hereda el entorno pasa
// `--tavro-sin-resultados` para no pisar el archivo de su lanzador.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <string_view>

#include "tavro/sodio.hpp"

namespace {

std::string en_una_linea(std::string texto) {
  for (char& c : texto)
    if (c == '\t' || c == '\n' || c == '\r') c = ' ';
  while (!texto.empty() && texto.back() == ' ') texto.pop_back();
  return texto;
}

// El nombre del ejecutable sin carpeta ni `.exe` (bajo Wine llega con `\`).
std::string nombre_del_ejecutable(std::string_view ruta) {
  const auto barra = ruta.find_last_of("/\\");
  if (barra != std::string_view::npos) ruta.remove_prefix(barra + 1);
  if (ruta.size() > 4) {
    std::string cola(ruta.substr(ruta.size() - 4));
    for (char& c : cola) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    if (cola == ".exe") ruta.remove_suffix(4);
  }
  return std::string(ruta);
}

class RegistroDeResultados : public testing::EmptyTestEventListener {
 public:
  explicit RegistroDeResultados(std::string ruta) : ruta_(std::move(ruta)) {}

  void OnTestProgramStart(const testing::UnitTest&) override { salida_.open(ruta_, std::ios::binary | std::ios::trunc); }

  void OnTestEnd(const testing::TestInfo& info) override {
    const testing::TestResult& r = *info.result();
    const char* estado = r.Failed() ? "fallida" : r.Skipped() ? "omitida" : "pasada";
    std::string detalle;
    for (int i = 0; i < r.total_part_count() && detalle.empty(); ++i) {
      const testing::TestPartResult& parte = r.GetTestPartResult(i);
      if (r.Failed() && parte.failed()) {
        const char* archivo = parte.file_name();
        detalle = en_una_linea((archivo != nullptr ? std::string(archivo) + ":" + std::to_string(parte.line_number()) + ": " : "") +
                               parte.message());
      } else if (!r.Failed() && parte.skipped()) {
        detalle = en_una_linea(parte.message());
      }
    }
    if (r.Skipped() && detalle.empty()) detalle = "sin motivo";
    salida_ << estado << '\t' << info.test_suite_name() << '.' << info.name();
    if (!detalle.empty()) salida_ << '\t' << detalle;
    // Línea a línea: si el proceso muere, lo ya escrito queda.
    salida_ << '\n' << std::flush;
  }

  void OnTestProgramEnd(const testing::UnitTest&) override { salida_ << "fin\n" << std::flush; }

 private:
  std::string ruta_;
  std::ofstream salida_;
};

}  // namespace

int main(int argc, char** argv) {
  // Como el `main` del programa: libsodium se inicia una vez, antes de todo.
  if (tavro::Hecho sodio = tavro::iniciar_sodio(); !sodio) {
    std::fprintf(stderr, "%s\n", tavro::informe_de_error(sodio.error()).c_str());
    return 1;
  }
  testing::InitGoogleTest(&argc, argv);
  bool sin_resultados = false;
  for (int i = 1; i < argc; ++i) sin_resultados = sin_resultados || std::string_view(argv[i]) == "--tavro-sin-resultados";
  const char* carpeta = std::getenv("TAVRO_RESULTADOS_PRUEBAS");
  if (carpeta != nullptr && *carpeta != '\0' && argc > 0 && !sin_resultados) {
    const std::string ruta = std::string(carpeta) + "/" + nombre_del_ejecutable(argv[0]) + ".tsv";
    testing::UnitTest::GetInstance()->listeners().Append(new RegistroDeResultados(ruta));
  }
  return RUN_ALL_TESTS();
}
