// Conservar o rehacer la regla de entrada, sobre el almacén modelo.

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <utility>
#include <vector>

#include "tavro_windows/regla_cortafuegos.hpp"
#include "tavro_windows/regla_cortafuegos_modelo.hpp"

namespace tavro::windows {
namespace {

const std::string NOMBRE = "Tavro: entrada UDP de tavro.red.S-1-5-19";
const std::string PAQUETE = "S-1-15-2-1-2-3-4-5-6-7";
const std::string DESCRIPCION = "Tavro: lo que llega al proceso de red (UDP)";

// Direction, action, protocol and the active flag keep their defaults, which already describe an
// acceptable rule; the tests then alter what they need.
ReglaCortafuegos buena() {
  ReglaCortafuegos r;
  r.nombre = NOMBRE;
  r.descripcion = DESCRIPCION;
  r.agrupacion = "Tavro";
  r.paquete = PAQUETE;
  return r;
}

class Regla : public ::testing::Test {
 protected:
  // Checked after each test of the fixture, so the paths that end in an error must also leave the
  // apartment.
  void TearDown() override { EXPECT_EQ(almacen.apartamentos(), 0) << "COM sin dejar"; }
  Hecho asegurar() { return asegurar_regla_cortafuegos(almacen, NOMBRE, PAQUETE, DESCRIPCION); }
  ModeloDeReglas almacen;
};

TEST_F(Regla, SinReglaSeCreaConLosValoresDeLaTabla) {
  ASSERT_TRUE(asegurar().ok());
  ASSERT_EQ(almacen.reglas_guardadas.count(NOMBRE), 1u);
  const auto& r = almacen.reglas_guardadas[NOMBRE];
  EXPECT_EQ(r.descripcion, DESCRIPCION);
  EXPECT_EQ(r.agrupacion, "Tavro");
  EXPECT_EQ(r.direccion, DIRECCION_ENTRADA);
  EXPECT_EQ(r.accion, ACCION_PERMITIR);
  EXPECT_EQ(r.protocolo, 17);
  EXPECT_EQ(r.perfiles, 0x7FFFFFFF);
  EXPECT_EQ(r.paquete, PAQUETE);
  EXPECT_TRUE(r.activa);
  // The log records changes to the store: a single addition, with no removal tried first when
  // there was nothing to replace.
  EXPECT_EQ(almacen.registro, std::vector<std::string>{"anadir " + NOMBRE});
}

TEST_F(Regla, LaQueSirveSeConservaAunqueDifieraEnLoDemas) {
  auto r = buena();
  // Profiles and description take no part in the decision. An empty log proves that the rule was
  // left alone, not rebuilt with the same values.
  r.perfiles = 2;
  r.descripcion = "otra";
  almacen.reglas_guardadas[NOMBRE] = r;
  ASSERT_TRUE(asegurar().ok());
  EXPECT_TRUE(almacen.registro.empty());
  EXPECT_EQ(almacen.reglas_guardadas[NOMBRE].descripcion, "otra");
}

TEST_F(Regla, LaQueNoSirveSeRehace) {
  struct Caso {
    const char* nombre;
    // A plain function pointer is enough because the lambdas below capture nothing.
    void (*cambiar)(ReglaCortafuegos&);
  };
  // Each row breaks one condition of a good rule, so a check that stops being made shows up under
  // its own name. A rule with no package is rebuilt, unlike one whose package is not a SID, which
  // is an error in the next test.
  const Caso casos[] = {
      {"inactiva", [](ReglaCortafuegos& r) { r.activa = false; }},
      {"de salida", [](ReglaCortafuegos& r) { r.direccion = DIRECCION_SALIDA; }},
      {"que bloquea", [](ReglaCortafuegos& r) { r.accion = ACCION_BLOQUEAR; }},
      {"TCP", [](ReglaCortafuegos& r) { r.protocolo = 6; }},
      {"de otro paquete", [](ReglaCortafuegos& r) { r.paquete = "S-1-15-2-9"; }},
      {"sin paquete", [](ReglaCortafuegos& r) { r.paquete.clear(); }},
  };
  for (const auto& c : casos) {
    // A fresh store for each row, so the log holds only that row's operations.
    ModeloDeReglas a;
    auto r = buena();
    c.cambiar(r);
    a.reglas_guardadas[NOMBRE] = r;
    ASSERT_TRUE(asegurar_regla_cortafuegos(a, NOMBRE, PAQUETE, DESCRIPCION).ok()) << c.nombre;
    // The old rule is removed before the new one is added; both use the same name.
    EXPECT_EQ(a.registro, (std::vector<std::string>{"quitar " + NOMBRE, "anadir " + NOMBRE})) << c.nombre;
    const auto& nueva = a.reglas_guardadas[NOMBRE];
    EXPECT_TRUE(nueva.activa && nueva.direccion == 1 && nueva.accion == 1 && nueva.protocolo == 17 &&
                nueva.paquete == PAQUETE)
        << c.nombre;
    // The fixture's final check covers its own store, not this local one.
    EXPECT_EQ(a.apartamentos(), 0);
  }
}

TEST_F(Regla, UnPaqueteQueNoEsSidFallaYDejaLaRegla) {
  auto r = buena();
  r.paquete = "no-es-un-sid";
  almacen.reglas_guardadas[NOMBRE] = r;
  auto h = asegurar();
  ASSERT_FALSE(h.ok());
  // The text that cannot be read is the stored rule's, and the call stops before touching the
  // store.
  EXPECT_EQ(h.error().texto(), "SID inválido: no-es-un-sid");
  EXPECT_TRUE(almacen.registro.empty());
  // The stored rule is still the bad one, yet the error names the requested package: that one is
  // parsed first.
  EXPECT_EQ(asegurar_regla_cortafuegos(almacen, NOMBRE, "tampoco", DESCRIPCION).error().texto(),
            "SID inválido: tampoco");
}

TEST_F(Regla, FallosDeCom) {
  using Op = ModeloDeReglas::Operacion;
  const std::int32_t ACCESO_DENEGADO = static_cast<std::int32_t>(0x80070005);
  const std::int32_t NO_INICIADO = static_cast<std::int32_t>(0x800401F0);  // CO_E_NOTINITIALIZED
  almacen.fallar(Op::entrar, NO_INICIADO);
  // This HRESULT is not a wrapped Win32 code and arrives whole, while 0x80070005 below is reduced
  // to 5.
  EXPECT_EQ(asegurar().error().externo().codigo_sistema, NO_INICIADO);
  almacen.fallar(Op::entrar, 0);
  // None of these rounds manages to store a rule, so the last one still finds nothing and gets as
  // far as adding.
  for (auto op : {Op::reglas, Op::buscar, Op::anadir}) {
    almacen.fallar(op, ACCESO_DENEGADO);
    EXPECT_EQ(asegurar().error().externo().codigo_sistema, 5);
    almacen.fallar(op, 0);
  }
  // Quitar devuelve justo lo que dice Remove.
  EXPECT_TRUE(quitar_regla_cortafuegos(almacen, "no está").ok());
  almacen.fallar(Op::quitar, ACCESO_DENEGADO);
  EXPECT_EQ(quitar_regla_cortafuegos(almacen, NOMBRE).error().externo().codigo_sistema, 5);
}

TEST_F(Regla, HiloDelCortafuegos) {
  // The same create and remove operations through the thread entry points, whose results must
  // reach the caller.
  ASSERT_TRUE(hilo_cortafuegos(almacen, NOMBRE, PAQUETE, DESCRIPCION).ok());
  EXPECT_EQ(almacen.reglas_guardadas.count(NOMBRE), 1u);
  ASSERT_TRUE(hilo_cortafuegos_quitar(almacen, NOMBRE).ok());
  EXPECT_TRUE(almacen.reglas_guardadas.empty());
}

// Un almacén cuya llamada lanza, como una llamada COM que acaba el hilo sin
// dar resultado: el hilo del cortafuegos lo devuelve como su error, y el
// apartamento se deja también por ese camino.
class AlmacenQueLanza final : public AlmacenDeReglas {
 public:
  // Entering succeeds and is counted, so the exception comes later, when there is already an
  // apartment to leave.
  Hecho entrar() override {
    ++apartamentos;
    return {};
  }
  void salir() override { --apartamentos; }
  // Throws instead of returning an error, so the result has to be built by whoever catches it.
  Resultado<std::unique_ptr<ReglasDelCortafuegos>> reglas() override { throw std::runtime_error("fallo abrupto"); }
  int apartamentos = 0;
};

TEST(HiloDelCortafuegos, UnHiloQueAcabaSinResultadoEsUnPanico) {
  AlmacenQueLanza almacen;
  // Both calls run while this list is being built; the loop only looks at results already
  // obtained.
  const std::vector<std::pair<const char*, Hecho>> casos = {
      {"asegurar", hilo_cortafuegos(almacen, NOMBRE, PAQUETE, DESCRIPCION)},
      {"quitar", hilo_cortafuegos_quitar(almacen, NOMBRE)},
  };
  for (const auto& [nombre, r] : casos) {
    ASSERT_FALSE(r.ok()) << nombre;
    EXPECT_EQ(r.error().texto(), "el hilo del cortafuegos terminó con un pánico") << nombre;
  }
  // Two entries and two exits: the count returns to zero only if the exception did not skip the
  // exit in either call.
  EXPECT_EQ(almacen.apartamentos, 0) << "COM sin dejar";
}

}  // namespace
}  // namespace tavro::windows
