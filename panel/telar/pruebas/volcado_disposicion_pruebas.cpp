// El volcado de la disposición en el simulador: qué sale de cada control,
// sus marcas, el recorte de la ventana y de la vista desplazada, lo tapado
// por una capa modal, los píxeles físicos a escala 2 y el fichero, que solo
// se reescribe cuando algo cambia y nunca queda a medias.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "comun.hpp"
#include "telar/registro.hpp"
#include "telar/volcado_disposicion.hpp"

namespace telar {
namespace {

using prueba::motor;

// One parsed line of the dump. The fields are in the order of the columns, which leer relies on
// when it fills them by position.
struct Linea {
  std::string tipo, id, texto;
  long x = 0, y = 0, ancho = 0, alto = 0;
  std::string marcas;
  // Splits marcas at the commas and compares whole pieces, so a mark that is only part of a longer
  // one does not count as found.
  bool tiene(std::string_view marca) const {
    std::stringstream s(marcas);
    for (std::string m; std::getline(s, m, ',');)
      if (m == marca) return true;
    return false;
  }
};

// Cuts at real line breaks and tabs. That works because the dump writes those inside a text as two
// characters, a backslash and a letter. They are not turned back here, so a caller has to look for
// the escaped form, as the "uno\\tdos" case does.
std::vector<Linea> leer(const std::string& volcado) {
  std::vector<Linea> r;
  std::stringstream s(volcado);
  for (std::string l; std::getline(s, l);) {
    std::vector<std::string> c;
    std::stringstream ls(l);
    for (std::string x; std::getline(ls, x, '\t');) c.push_back(x);
    // This check does not stop the test: a bad line is reported and then skipped, because indexing
    // c up to 7 needs all eight fields. A line that ends in a tab gives only seven, since getline
    // yields no empty last piece, so an empty marks column fails too.
    EXPECT_EQ(c.size(), 8u) << "línea con otro número de campos: " << l;
    if (c.size() != 8) continue;
    r.push_back({c[0], c[1], c[2], std::stol(c[3]), std::stol(c[4]), std::stol(c[5]), std::stol(c[6]), c[7]});
  }
  return r;
}

// Gives the first line whose type and text both match exactly. It returns a copy, so it can be
// called on the temporary result of leer, as the scale test does.
std::optional<Linea> buscar(const std::vector<Linea>& ls, std::string_view tipo, std::string_view texto) {
  for (const auto& l : ls)
    if (l.tipo == tipo && l.texto == texto) return l;
  return std::nullopt;
}

// Un formulario con un control de cada clase; la escritura se guarda en el
// estado, así el volcado cambia al escribir.
struct Form {
  // The starting phrase is a string found nowhere else in the form, so finding it in the dump can
  // only mean that the secret value got out.
  std::string nombre{}, frase = "muy-secreta";
  bool modal = false;
};
struct MNombre { std::string v; };
struct MFrase { std::string v; };
// Changes nothing in the state. It is there to give a control a handler, because the ones without
// one are expected to be "desactivado".
struct MNada {};
using MF = std::variant<MNombre, MFrase, MNada>;

AplicacionDe<Form, MF>::Funciones funciones_form() {
  return {[](Form& f, MF m) -> Tarea {
            if (auto* n = std::get_if<MNombre>(&m)) f.nombre = n->v;
            if (auto* n = std::get_if<MFrase>(&m)) f.frase = n->v;
            return {};
          },
          [](const Form& f) {
            Elemento base(columna(
                texto("Título"), boton(Elemento(texto("Guardar"))).al_pulsar(Mensaje(MF(MNada{}))),
                boton(Elemento(texto("Inerte"))),
                entrada_texto("Nombre del equipo", f.nombre)
                    .al_escribir([](std::string v) { return Mensaje(MF(MNombre{std::move(v)})); })
                    .id("nombre"),
                entrada_texto("Frase de paso", f.frase)
                    .secreta(true)
                    .al_escribir([](std::string v) { return Mensaje(MF(MFrase{std::move(v)})); }),
                entrada_texto("Fija", ""),
                casilla("Recordar", true).al_cambiar([](bool) { return Mensaje(MF(MNada{})); }),
                Interruptor("Encendido", false), texto("uno\tdos\ntres\\cuatro"))
                              .espacio(6)
                              .relleno(10));
            Pila p;
            // The form sits in a stack that fills the window, so the modal layer can be put over
            // all of it and not just over the column.
            p.ancho(Longitud::llenar()).alto(Longitud::llenar()).con(std::move(base));
            if (f.modal)
              p.con(Elemento(opaco(Elemento(
                  contenedor(Elemento(boton(Elemento(texto("Aceptar"))).al_pulsar(Mensaje(MF(MNada{})))))
                      .ancho(Longitud::llenar())
                      .alto(Longitud::llenar())
                      .centrar()))));
            return Elemento(std::move(p));
          },
          {},
          {}};
}

TEST(VolcadoDisposicion, CadaControlConSuTipoTextoYMarcas) {
  AplicacionDe<Form, MF> app(Form{}, funciones_form());
  Simulador s(app, motor(), {500, 560});
  auto nombre = s.por_id("nombre");
  ASSERT_TRUE(nombre);
  // The click gives the input the focus, so it has to come before the dump: "enfocado" is expected
  // there and ruled out for the other two inputs.
  s.clic(nombre->centro());
  const std::string volcado = disposicion_en_texto(s.interfaz());
  const auto ls = leer(volcado);
  // What must be present goes in marcas and what must be absent in sin. A mark named in neither is
  // not checked.
  struct Caso {
    std::string_view tipo, texto, id;
    std::vector<std::string_view> marcas, sin;
  };
  const Caso casos[] = {
      {"texto", "Título", "-", {}, {"desactivado"}},
      {"boton", "Guardar", "-", {}, {"desactivado"}},
      {"boton", "Inerte", "-", {"desactivado"}, {}},
      {"entrada", "Nombre del equipo", "nombre", {"enfocado"}, {"desactivado", "secreta"}},
      {"entrada", "Frase de paso", "-", {"secreta"}, {"enfocado", "desactivado"}},
      {"entrada", "Fija", "-", {"desactivado"}, {"enfocado"}},
      {"casilla", "Recordar", "-", {"marcada"}, {"desactivado"}},
      {"interruptor", "Encendido", "-", {"desactivado"}, {"activo"}},
      {"texto", "uno\\tdos\\ntres\\\\cuatro", "-", {}, {}},
  };
  for (const auto& c : casos) {
    auto l = buscar(ls, c.tipo, c.texto);
    // This has to stop the test, since l is dereferenced just below. The whole dump goes into the
    // message to show what came out instead.
    ASSERT_TRUE(l) << c.tipo << " «" << c.texto << "» no está en:\n" << volcado;
    EXPECT_EQ(l->id, c.id) << c.texto;
    for (auto m : c.marcas) EXPECT_TRUE(l->tiene(m)) << c.texto << " sin " << m << ": " << l->marcas;
    for (auto m : c.sin) EXPECT_FALSE(l->tiene(m)) << c.texto << " con " << m << ": " << l->marcas;
    EXPECT_GT(l->ancho, 0);
    EXPECT_GT(l->alto, 0);
  }
  // The search covers the raw dump and not one field, so the value would be caught in whichever
  // column or line it appeared.
  EXPECT_EQ(volcado.find("muy-secreta"), std::string::npos) << "el valor de una entrada secreta no sale nunca";
  // Los contenedores no se ven ni se tocan.
  for (const auto& l : ls) EXPECT_TRUE(l.tipo != "columna" && l.tipo != "pila" && l.tipo != "contenedor") << l.tipo;
  // Lo escrito cambia el texto de la entrada, que deja de dar su ayuda.
  s.escribir("portátil");
  // The dump is a snapshot, so a new one is needed after typing; ls still holds the old texts.
  const auto ls2 = leer(disposicion_en_texto(s.interfaz()));
  auto escrita = buscar(ls2, "entrada", "portátil");
  ASSERT_TRUE(escrita);
  EXPECT_EQ(escrita->id, "nombre");
  EXPECT_FALSE(buscar(ls2, "entrada", "Nombre del equipo"));
}

TEST(VolcadoDisposicion, PixelesFisicosEnLasDosEscalas) {
  for (float escala : {1.0f, 2.0f}) {
    AplicacionDe<Form, MF> app(Form{}, funciones_form());
    Simulador s(app, motor(), {500, 560}, escala);
    auto logico = s.por_texto("Guardar");
    ASSERT_TRUE(logico);
    auto l = buscar(leer(disposicion_en_texto(s.interfaz())), "boton", "Guardar");
    ASSERT_TRUE(l);
    const auto& r = logico->limites;
    // The edges are rounded, not the width: with x = 10.4 and a width of 10.4 at scale 1, the
    // edges fall on 10 and 21 and the width is 11, although 10.4 alone rounds to 10. That way two
    // controls that touch leave no gap or overlap.
    EXPECT_EQ(l->x, std::lround(r.x * escala)) << escala;
    EXPECT_EQ(l->y, std::lround(r.y * escala)) << escala;
    EXPECT_EQ(l->x + l->ancho, std::lround((r.x + r.ancho) * escala)) << escala;
    EXPECT_EQ(l->y + l->alto, std::lround((r.y + r.alto) * escala)) << escala;
  }
}

TEST(VolcadoDisposicion, LoTapadoPorUnaCapaModal) {
  AplicacionDe<Form, MF> app(Form{.modal = true}, funciones_form());
  Simulador s(app, motor(), {500, 560});
  const auto ls = leer(disposicion_en_texto(s.interfaz()));
  auto debajo = buscar(ls, "boton", "Guardar");
  auto encima = buscar(ls, "boton", "Aceptar");
  ASSERT_TRUE(debajo && encima);
  // A covered control stays in the dump and only gets the mark; if it were left out, the search
  // above would already have failed.
  EXPECT_TRUE(debajo->tiene("tapado"));
  EXPECT_FALSE(encima->tiene("tapado"));
}

// Veinte filas de 30 en una vista de 100: solo salen las que se ven, la del
// borde cortada por la vista; al desplazar, las de arriba se van.
TEST(VolcadoDisposicion, RecorteDeLaVistaYDeLaVentana) {
  AplicacionElemento app([] {
    Columna filas;
    for (int i = 0; i < 20; ++i)
      filas.con(Elemento(contenedor(Elemento(texto("fila " + std::to_string(i)))).alto(Longitud::fija(30))));
    return Elemento(columna(desplazable(Elemento(std::move(filas))).alto(Longitud::fija(100)),
                            texto("debajo de la vista"))
                        .ancho(Longitud::llenar()));
  });
  Simulador s(app, motor(), {300, 130});
  auto ls = leer(disposicion_en_texto(s.interfaz()));
  auto vista = s.por_texto("fila 0");
  ASSERT_TRUE(vista);
  ASSERT_TRUE(buscar(ls, "texto", "fila 0"));
  // Row 3 goes from 90 to 120 and the view ends at 100, so only its top 10 are seen. Row 4 starts
  // at 120, outside it.
  auto borde = buscar(ls, "texto", "fila 3");
  ASSERT_TRUE(borde) << "la fila 3 asoma por abajo";
  EXPECT_LE(borde->y + borde->alto, 100) << "cortada por la vista";
  EXPECT_FALSE(buscar(ls, "texto", "fila 4")) << "fuera de la vista";
  EXPECT_FALSE(buscar(ls, "texto", "fila 19"));
  auto fuera = buscar(ls, "texto", "debajo de la vista");
  ASSERT_TRUE(fuera);
  EXPECT_LE(fuera->y + fuera->alto, 130) << "cortado por la ventana";
  // The point was taken before scrolling and lies inside the view, which is what makes the wheel
  // reach it.
  s.rueda(vista->centro(), -5);
  ls = leer(disposicion_en_texto(s.interfaz()));
  EXPECT_FALSE(buscar(ls, "texto", "fila 0")) << "desplazada, la primera ya no se ve";
  int filas = 0, ultima = -1;
  // How far five notches scroll is not fixed here, so only limits are checked. A view of 100 over
  // rows of 30 touches four or five of them; asking for three leaves room for a row whose text
  // falls in the part cut off.
  for (const auto& l : ls)
    if (l.texto.starts_with("fila ")) {
      ++filas;
      ultima = std::max(ultima, std::stoi(l.texto.substr(5)));
      EXPECT_GE(l.y, 0) << l.texto;
      EXPECT_LE(l.y + l.alto, 100) << l.texto;
    }
  EXPECT_GE(filas, 3) << "la vista sigue llena";
  EXPECT_GE(ultima, 4) << "asoman las de más abajo";
}

// Reads in binary so that the comparison is byte by byte. A file that does not exist gives an
// empty string.
std::string contenido(const std::filesystem::path& p) {
  std::ifstream f(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(f), {}};
}

// Gives each test a folder named after it, so the two never share files. It is also emptied at the
// start, in case an interrupted run left something behind.
class Carpeta : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = std::filesystem::temp_directory_path() /
           ("telar-volcado-" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
    std::filesystem::remove_all(dir_);
    std::filesystem::create_directories(dir_);
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }
  std::filesystem::path dir_;
};

TEST_F(Carpeta, ElFicheroSoloSeReescribeCuandoCambia) {
  AplicacionDe<Form, MF> app(Form{}, funciones_form());
  Simulador s(app, motor(), {500, 560});
  const auto ruta = dir_ / "disposicion.tsv";
  VolcadoDisposicion v(ruta);
  v.tras_presentar(s.interfaz());
  ASSERT_TRUE(std::filesystem::exists(ruta));
  EXPECT_EQ(contenido(ruta), disposicion_en_texto(s.interfaz()));
  // Solo queda el fichero: el temporal se renombró encima.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir_), std::filesystem::directory_iterator()), 1);
  // Sin cambios no se escribe (borrado, no vuelve).
  std::filesystem::remove(ruta);
  s.mover({1, 1});
  // With the file deleted by hand, any write would bring it back. That shows it more surely than
  // comparing dates, which may not change between two quick writes.
  v.tras_presentar(s.interfaz());
  EXPECT_FALSE(std::filesystem::exists(ruta));
  // Un cambio de lo que se ve, sí.
  s.clic(s.por_id("nombre")->centro());
  s.escribir("casa");
  v.tras_presentar(s.interfaz());
  ASSERT_TRUE(std::filesystem::exists(ruta));
  // The tabs on both sides pin the whole field: the text has to be exactly "casa", on the line of
  // that id.
  EXPECT_NE(contenido(ruta).find("entrada\tnombre\tcasa\t"), std::string::npos) << contenido(ruta);
}

TEST_F(Carpeta, UnFalloDeEscrituraSeDiceYSeReintenta) {
  AplicacionDe<Form, MF> app(Form{}, funciones_form());
  Simulador s(app, motor(), {500, 560});
  // The folder in between does not exist yet, so the first write cannot succeed.
  const auto ruta = dir_ / "aun-no" / "disposicion.tsv";
  std::vector<std::string> lineas;
  Registrador previo = fijar_registro([&](std::string_view l) { lineas.emplace_back(l); });
  VolcadoDisposicion v(ruta);
  v.tras_presentar(s.interfaz());
  // Put back before the first ASSERT, which could leave the test with the registry still pointing
  // at the local lineas.
  fijar_registro(std::move(previo));
  ASSERT_EQ(lineas.size(), 1u);
  EXPECT_NE(lineas[0].find("no se pudo"), std::string::npos) << lineas[0];
  // La carpeta aparece: el cuadro siguiente lo escribe aunque nada cambió.
  std::filesystem::create_directories(ruta.parent_path());
  // A failed write must not count as done: if the text were remembered as written, this call would
  // see no change and the file would never appear.
  v.tras_presentar(s.interfaz());
  EXPECT_EQ(contenido(ruta), disposicion_en_texto(s.interfaz()));
}

}  // namespace
}  // namespace telar
