// `red respaldo` y `red restaurar` por el programa entero: las 34 palabras,
// la confirmación de las dos posiciones pedidas en una terminal de verdad
// (un pseudoterminal) y la vuelta de las palabras a la misma llave raíz.

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <regex>
#include <sstream>

#include "equipo_de_prueba_linux.hpp"
#include "identidad/firma.hpp"
#include "identidad/id_equipo.hpp"
#include "llave/archivos.hpp"
#include "tavro/id_corto.hpp"

namespace tavro::ordenes {
namespace {

using prueba::Equipo;
using prueba::error_de;
using pruebas::CarpetaTemporal;

// Las palabras de la salida de `red respaldo`, sin los números de línea.
std::vector<std::string> palabras_de(const std::string& salida) {
  std::vector<std::string> r;
  std::istringstream lineas(salida);
  std::string linea;
  while (std::getline(lineas, linea)) {
    // Word lines are the ones indented by two spaces; the title and the instructions start at the
    // margin and are skipped. A token ending in a full stop is a line number and is dropped, so «
    // 13. a b» gives a and b.
    if (linea.rfind("  ", 0) != 0) continue;
    std::istringstream w(linea);
    std::string p;
    while (w >> p)
      if (p.back() != '.') r.push_back(p);
  }
  return r;
}

// Solo las líneas numeradas, tal como se imprimen.
std::string lineas_numeradas(const std::string& salida) {
  std::string r;
  std::istringstream lineas(salida);
  std::string linea;
  while (std::getline(lineas, linea))
    if (std::regex_match(linea, std::regex(R"(  [ 0-9]{2}\. .*)"))) r += linea + "\n";
  // getline removes the newline, so it is added back to keep the printed layout. The pattern takes
  // two columns for the number, which admits both «   1.» and «  31.».
  return r;
}

// Decrypts a root key file with the test passphrase. A failure is recorded with EXPECT, because
// ASSERT can't be used in a function that returns a value, and the caller receives a
// value-initialised key and carries on.
identidad::Bytes32 semilla_de(const std::filesystem::path& llave) {
  const auto s = llave::descifrar_llave(llave, identidad::como_bytes(prueba::FRASE));
  EXPECT_TRUE(s.ok()) << (s.ok() ? "" : s.error().texto());
  if (!s.ok()) return {};
  return identidad::a_bytes32(s->bytes());
}

// lo and hi stay at 0 when the prompt never appeared.
struct Interactiva {
  int estado = -1;
  std::string salida, errores;
  int lo = 0, hi = 0;
};

// `red respaldo` con la entrada en un pseudoterminal: lee las dos posiciones
// que pide y contesta lo que `respuesta` diga para ellas.
Interactiva respaldo_en_terminal(const Equipo& e,
                                 const std::function<std::string(const std::vector<std::string>&, int, int)>& respuesta) {
  Interactiva r;
  bool contestado = false;
  // Requires the colon and the newline, so a prompt that has only partly arrived doesn't match and
  // a number can't be read half finished.
  const std::regex pide(R"(la palabra (\d+) y la (\d+):\n)");
  pruebas::Opciones o;
  o.conversacion = [&](const pruebas::Ejecucion& leido) -> std::string {
    std::smatch m;
    // The callback sees all the output read so far, so the prompt would match again on later
    // calls; contestado keeps it to a single answer. An empty string means there is nothing to
    // write yet.
    if (contestado || !std::regex_search(leido.errores, m, pide)) return {};
    contestado = true;
    r.lo = std::stoi(m[1]);
    r.hi = std::stoi(m[2]);
    // The words come from standard output and the positions from the error output.
    return respuesta(palabras_de(leido.salida), r.lo, r.hi) + "\n";
  };
  const auto hecho = e.tavro({"red", "respaldo"}, o);
  r.estado = hecho.estado;
  r.salida = hecho.salida;
  r.errores = hecho.errores;
  return r;
}

class Respaldo : public ::testing::Test {
 protected:
  CarpetaTemporal c;
  Equipo a{c / "a"};
  void SetUp() override { a.bien({"red", "crear", "casa", "--equipo", "pc", "--ipv4", "no"}); }
};

TEST_F(Respaldo, TreintaYCuatroPalabrasYSinTerminalLaPista) {
  const auto salida = a.bien({"red", "respaldo"});
  EXPECT_EQ(salida.rfind("Respaldo de la llave raíz (34 palabras). Quien las tenga controla la red:\n"
                         "escríbelas en papel y guárdalas fuera de la computadora.\n\n",
                         0),
            0u);
  EXPECT_EQ(palabras_de(salida).size(), 34u);
  const auto lineas = lineas_numeradas(salida);
  // Six words to a line: the lines starting at 1, 7, 13, 19 and 25 hold 30, and the one at 31
  // holds the other 4.
  EXPECT_TRUE(std::regex_match(lineas, std::regex("   1\\. (\\S+ ){5}\\S+\n   7\\. .*\n  13\\. .*\n  19\\. .*\n  "
                                                  "25\\. .*\n  31\\. (\\S+ ){3}\\S+\n")))
      << lineas;
  EXPECT_NE(salida.find("\nPara recuperarla, en un equipo de la red: tavro red restaurar (y escribir las "
                        "palabras).\nCuando estén en papel: tavro red respaldo --guardado\n"),
            std::string::npos);
  // Showing the words is not confirming them, so the mark file must not exist yet.
  EXPECT_FALSE(std::filesystem::exists(a.red("casa") / "respaldo"));
  // En el panel, la trama con las palabras y las dos posiciones desde 1.
  const auto p = a.panel({"red", "respaldo"});
  ASSERT_EQ(p.estado, 0) << p.errores;
  // The reader works on the bytes of p.salida, so p has to outlive it.
  proto::LectorMemoria lector({reinterpret_cast<const std::uint8_t*>(p.salida.data()), p.salida.size()});
  const auto trama = proto::leer_trama(lector, proto::TOPE_SALIDA_PANEL);
  ASSERT_TRUE(trama.ok());
  const auto s = proto::SalidaPanel::decodificar(*trama);
  ASSERT_TRUE(s.ok());
  const auto* palabras = s->salida.si<proto::TipoSalida::Palabras>();
  ASSERT_NE(palabras, nullptr);
  // Compares two separate runs: the same root must give the same words in the same order, whether
  // as text or as a frame.
  EXPECT_EQ(palabras->palabras, palabras_de(salida));
  ASSERT_EQ(palabras->comprobar.size(), 2u);
  // Together with the two limits below, this puts both positions between 1 and 34 and makes them
  // different.
  EXPECT_LT(palabras->comprobar[0], palabras->comprobar[1]);
  EXPECT_GE(palabras->comprobar[0], 1u);
  EXPECT_LE(palabras->comprobar[1], 34u);
}

TEST_F(Respaldo, EnUnaTerminalConfirmaLasPosicionesPedidas) {
  const auto bien = respaldo_en_terminal(a, [](const std::vector<std::string>& w, int lo, int hi) {
    // Positions count from 1 and the vector from 0, so position 7 is index 6. at() throws if the
    // words were not read, instead of reading out of range.
    return w.at(static_cast<std::size_t>(lo - 1)) + " " + w.at(static_cast<std::size_t>(hi - 1));
  });
  EXPECT_EQ(bien.estado, 0) << bien.errores;
  EXPECT_LT(bien.lo, bien.hi);
  EXPECT_NE(bien.errores.find(fmt::format("\nPara confirmar que las escribiste, escribe desde tu papel la palabra {} "
                                          "y la {}:\n",
                                          bien.lo, bien.hi)),
            std::string::npos);
  EXPECT_NE(bien.salida.find("✓ Respaldo confirmado.\n"), std::string::npos) << bien.salida;
  const auto raiz = a.estado().raiz();
  // The mark holds the raw bytes of the root's public key, which ties the confirmation to this
  // root.
  EXPECT_EQ(pruebas::leer_todo(a.red("casa") / "respaldo"), std::string(raiz.begin(), raiz.end()));

  // Without removing the mark of the successful run, the checks in the loop would find it and
  // fail.
  std::filesystem::remove(a.red("casa") / "respaldo");
  // Two near misses: the right words in reverse order, and the right words with one more behind
  // them.
  for (const auto& mala : std::vector<std::function<std::string(const std::vector<std::string>&, int, int)>>{
           [](const auto& w, int lo, int hi) { return w.at(hi - 1) + " " + w.at(lo - 1); },
           [](const auto& w, int lo, int hi) { return w.at(lo - 1) + " " + w.at(hi - 1) + " " + w.at(0); },
       }) {
    const auto r = respaldo_en_terminal(a, mala);
    // A mismatch is reported in the text, not in the exit status, which stays 0.
    EXPECT_EQ(r.estado, 0);
    EXPECT_NE(r.salida.find("✗ No coinciden: revisa el papel y vuelve a «tavro red respaldo».\n"), std::string::npos);
    EXPECT_FALSE(std::filesystem::exists(a.red("casa") / "respaldo"));
  }
}

TEST_F(Respaldo, GuardadoSoloConLaLlaveRaiz) {
  EXPECT_EQ(a.bien({"red", "respaldo", "--guardado"}), "✓ Respaldo en papel confirmado.\n");
  EXPECT_TRUE(std::filesystem::exists(a.red("casa") / "respaldo"));
  // The mark from the first call still exists, yet confirming again must fail once the key file is
  // gone.
  std::filesystem::remove(a.red("casa") / "raiz.llave");
  EXPECT_EQ(error_de(a.tavro({"red", "respaldo", "--guardado"})),
            "este equipo no tiene la llave raíz de la red: no hay respaldo que confirmar");
}

TEST_F(Respaldo, RestaurarDaLaMismaRaiz) {
  const auto lineas = lineas_numeradas(a.bien({"red", "respaldo"}));
  const auto original = semilla_de(a.red("casa") / "raiz.llave");
  const auto destino = c / "restaurada.llave";
  pruebas::Opciones o;
  // Tal como se imprimieron, con sus números y saltos, tras unas líneas en blanco.
  o.entrada = "\n  \n" + lineas + "\nesto ya no se lee\n";
  // The leading blank lines must be skipped, while the one after the words ends the input; the
  // sentence behind it would be rejected as unknown words if it were read.
  auto r = a.tavro({"red", "restaurar", "--raiz", destino.string()}, o);
  ASSERT_EQ(r.estado, 0) << r.errores;
  const auto publica = identidad::publica_de_semilla(original);
  EXPECT_EQ(r.salida, "✓ Llave raíz restaurada en " + destino.string() + " (" + id_corto(publica) + ").\n");
  EXPECT_EQ(r.errores, "Escribe las 34 palabras del respaldo (en una o varias líneas; termina con una línea vacía):\n");
  // Compares decrypted seeds, not files, since the restored file is a new encryption.
  EXPECT_EQ(semilla_de(destino), original);
  // Restoring also leaves the confirmation mark, with the public key of the restored root.
  EXPECT_EQ(pruebas::leer_todo(a.red("casa") / "respaldo"), std::string(publica.begin(), publica.end()));

  // Sobre una ruta que existe falla antes de leer nada.
  r = a.tavro({"red", "restaurar", "--raiz", destino.string()}, o);
  // Exact text with no request for the words, which shows that the path is checked first.
  EXPECT_EQ(r.errores, "error: " + destino.string() + " ya existe: elige otra ruta\n");

  // Las palabras de otra red: no en un equipo de esta; sí, con una nota, en uno sin red.
  Equipo otro(c / "otro"), sin_red(c / "sin");
  otro.bien({"red", "crear", "otra", "--equipo", "x", "--ipv4", "no"});
  pruebas::Opciones de_otra;
  de_otra.entrada = lineas_numeradas(otro.bien({"red", "respaldo"}));
  EXPECT_EQ(error_de(a.tavro({"red", "restaurar", "--raiz", (c / "x.llave").string()}, de_otra)),
            "esas palabras no son la raíz de la red de este equipo");
  EXPECT_FALSE(std::filesystem::exists(c / "x.llave"));
  // The same words a member of another network had refused are accepted here, because there is no
  // root to compare them with.
  r = sin_red.tavro({"red", "restaurar", "--raiz", (c / "y.llave").string()}, de_otra);
  EXPECT_EQ(r.estado, 0) << r.errores;
  EXPECT_NE(r.errores.find("(este equipo no está en ninguna red: no se puede comprobar a cuál pertenece)\n"),
            std::string::npos);

  const struct {
    std::string entrada;
    std::string error;
  } malas[] = {
      {"hola\n", "«hola» no es una palabra del respaldo"},
      {lineas.substr(0, lineas.rfind("  31.")), "el respaldo tiene 34 palabras (hay 30)"},
  };
  for (const auto& m : malas) {
    pruebas::Opciones e;
    e.entrada = m.entrada;
    // The cases share one path, so a case that wrongly created the file would make the next one
    // fail with «ya existe».
    EXPECT_EQ(error_de(a.tavro({"red", "restaurar", "--raiz", (c / "z.llave").string()}, e)), m.error);
  }
}

}  // namespace
}  // namespace tavro::ordenes
