// La maquetación: filas y columnas, contenedores, longitudes y capas.
#include <gtest/gtest.h>

#include "comun.hpp"

namespace telar {
namespace {

using prueba::motor;

// Los límites de cada control, en el orden del árbol, sin los textos.
std::vector<Rectangulo> cajas(Simulador& s, std::string_view tipo) {
  // Matching is by the exact type name, so widgets of another kind, such as a desplazable or a
  // boton, leave no gap in the result: index 1 is the second match, not the second widget.
  std::vector<Rectangulo> r;
  for (const auto& h : s.todos())
    if (h.tipo == tipo) r.push_back(h.limites);
  return r;
}

// One layout case: a function that builds the tree and the rectangles it must produce. The tree is
// given as a function because AplicacionElemento takes the view that way.
struct CasoFila {
  const char* nombre;
  std::function<Elemento()> vista;
  // Expected limits of each contenedor in the order cajas returns them, in window coordinates as
  // x, y, width, height.
  std::vector<Rectangulo> espacios;  // los Espacio no se ven: se miden por contenedores
};

// The Espacio inside shrinks on both axes, so the limits come from w and h alone. Wrapping it in a
// contenedor is what lets cajas find it.
Elemento caja(Longitud w, Longitud h) {
  return contenedor(Elemento(Espacio(Longitud::encoger(), Longitud::encoger()))).ancho(w).alto(h);
}

// Every case is laid out in a 400 × 300 window, and the expected numbers depend on that size.
// Portions 1 and 3 split 400 into 100 and 300. With Relleno(3, 7) the first value is vertical and
// the second horizontal, so the column starts at x 7, y 3 and its second box at 3 + 10 + 6 = 19.
TEST(Maquetacion, FilasYColumnas) {
  const std::vector<CasoFila> casos = {
      {"fijos con espacio",
       [] { return Elemento(fila(caja(Longitud::fija(10), Longitud::fija(5)), caja(Longitud::fija(20), Longitud::fija(8))).espacio(4)); },
       {{0, 0, 10, 5}, {14, 0, 20, 8}}},
      {"llenar reparte lo que sobra",
       [] { return Elemento(fila(caja(Longitud::fija(100), Longitud::fija(5)), caja(Longitud::llenar(), Longitud::fija(5))).ancho(Longitud::llenar())); },
       {{0, 0, 100, 5}, {100, 0, 300, 5}}},
      {"porciones 1 y 3",
       [] { return Elemento(fila(caja(Longitud::porcion(1), Longitud::fija(5)), caja(Longitud::porcion(3), Longitud::fija(5))).ancho(Longitud::llenar())); },
       {{0, 0, 100, 5}, {100, 0, 300, 5}}},
      {"relleno y espacio en columna",
       [] { return Elemento(columna(caja(Longitud::fija(10), Longitud::fija(10)), caja(Longitud::fija(10), Longitud::fija(10))).espacio(6).relleno(Relleno(3, 7))); },
       {{7, 3, 10, 10}, {7, 19, 10, 10}}},
      {"alineación al centro del eje cruzado",
       [] { return Elemento(columna(caja(Longitud::fija(40), Longitud::fija(10)), caja(Longitud::fija(10), Longitud::fija(10))).alinear(Alineacion::Centro)); },
       {{0, 0, 40, 10}, {15, 10, 10, 10}}},
      {"al final",
       [] { return Elemento(fila(caja(Longitud::fija(10), Longitud::fija(30)), caja(Longitud::fija(10), Longitud::fija(10))).alinear(Alineacion::Fin)); },
       {{0, 0, 10, 30}, {10, 20, 10, 10}}},
      {"llenar en el eje cruzado toma el de la fila",
       [] { return Elemento(fila(caja(Longitud::fija(10), Longitud::fija(12)), caja(Longitud::fija(10), Longitud::llenar())).alto(Longitud::fija(30))); },
       {{0, 0, 10, 12}, {10, 0, 10, 30}}},
      {"fila partida: lo que no cabe pasa a otra línea",
       [] {
         // Two boxes take 150 + 6 + 150 = 306; a third would need 462, more than 400, so it opens
         // a second line at y = 10 + 4 = 14.
         FilaPartida f;
         f.espacio(6).espacio_lineas(4);
         for (float w : {150.0f, 150.0f, 150.0f}) f.con(caja(Longitud::fija(w), Longitud::fija(10)));
         return Elemento(std::move(f));
       },
       {{0, 0, 150, 10}, {156, 0, 150, 10}, {0, 14, 150, 10}}},
      {"fila partida: centrada en su línea, y lo más ancho que la fila, solo",
       [] {
         // The first line is 20 high, so its 10-high box sits at (20 - 10) / 2 = 5. The 500-wide
         // box gets a line of its own at 20 + 2 = 22, cut to 400, and the last one follows at 22 +
         // 10 + 2 = 34.
         FilaPartida f;
         f.espacio(6).espacio_lineas(2).alinear(Alineacion::Centro);
         f.con(caja(Longitud::fija(100), Longitud::fija(20)));
         f.con(caja(Longitud::fija(100), Longitud::fija(10)));
         f.con(caja(Longitud::fija(500), Longitud::fija(10)));
         f.con(caja(Longitud::fija(10), Longitud::fija(10)));
         return Elemento(std::move(f));
       },
       {{0, 0, 100, 20}, {106, 5, 100, 10}, {0, 22, 400, 10}, {0, 34, 10, 10}}},
      // Un área de desplazamiento que encoge se queda con lo que dejan los de
      // detrás: el último sigue dentro de la columna (300 de alto).
      {"el desplazable que encoge cede a lo que va detrás",
       [] {
         // The area is left with 300 - 20 - 30 = 250, which puts the last box at 270. The box
         // inside still reports its full 1000, because the content is not cut to the area.
         return Elemento(columna(caja(Longitud::fija(50), Longitud::fija(20)),
                                 desplazable(caja(Longitud::fija(50), Longitud::fija(1000))).alto(Longitud::encoger()),
                                 caja(Longitud::fija(50), Longitud::fija(30))));
       },
       {{0, 0, 50, 20}, {0, 20, 50, 1000}, {0, 270, 50, 30}}},
      {"el desplazable que encoge y cabe toma lo suyo",
       [] {
         // Here 20 + 100 + 30 fits in 300, so the area takes just its content and the last box
         // follows at 120.
         return Elemento(columna(caja(Longitud::fija(50), Longitud::fija(20)),
                                 desplazable(caja(Longitud::fija(50), Longitud::fija(100))).alto(Longitud::encoger()),
                                 caja(Longitud::fija(50), Longitud::fija(30))));
       },
       {{0, 0, 50, 20}, {0, 20, 50, 100}, {0, 120, 50, 30}}},
      {"lo que no cabe se encoge a cero, no se sale",
       [] { return Elemento(fila(caja(Longitud::fija(350), Longitud::fija(5)), caja(Longitud::llenar(), Longitud::fija(5))).ancho(Longitud::llenar())); },
       {{0, 0, 350, 5}, {350, 0, 50, 5}}},
  };
  for (const auto& c : casos) {
    AplicacionElemento app(c.vista);
    Simulador s(app, motor(), {400, 300});
    auto r = cajas(s, "contenedor");
    // This must be an ASSERT, since the loop below indexes both vectors with the same i. A
    // mismatch ends the whole test, so later cases do not run.
    ASSERT_EQ(r.size(), c.espacios.size()) << c.nombre;
    for (std::size_t i = 0; i < r.size(); ++i) {
      EXPECT_FLOAT_EQ(r[i].x, c.espacios[i].x) << c.nombre << " #" << i;
      EXPECT_FLOAT_EQ(r[i].y, c.espacios[i].y) << c.nombre << " #" << i;
      EXPECT_FLOAT_EQ(r[i].ancho, c.espacios[i].ancho) << c.nombre << " #" << i;
      EXPECT_FLOAT_EQ(r[i].alto, c.espacios[i].alto) << c.nombre << " #" << i;
    }
  }
}

// Each view nests a caja in another contenedor, so cajas gives exactly two rectangles, outer
// first. Relleno(5, 10) around 20 × 10 gives 40 × 20 with the inner box at (10, 5); centring in
// 400 × 300 gives (400 - 20) / 2 = 190 and (300 - 10) / 2 = 145. A fixed outer size of 30 also
// cuts the 50 × 50 child to 30.
TEST(Maquetacion, Contenedores) {
  struct Caso {
    const char* nombre;
    std::function<Elemento()> vista;
    Rectangulo fuera, dentro;
  };
  const std::vector<Caso> casos = {
      {"relleno alrededor", [] { return Elemento(contenedor(caja(Longitud::fija(20), Longitud::fija(10))).relleno(Relleno(5, 10))); },
       {0, 0, 40, 20}, {10, 5, 20, 10}},
      {"centrado en todo", [] { return Elemento(contenedor(caja(Longitud::fija(20), Longitud::fija(10))).ancho(Longitud::llenar()).alto(Longitud::llenar()).centrar()); },
       {0, 0, 400, 300}, {190, 145, 20, 10}},
      {"ancho máximo", [] { return Elemento(contenedor(caja(Longitud::llenar(), Longitud::fija(10))).ancho(Longitud::llenar()).ancho_maximo(120)); },
       {0, 0, 120, 10}, {0, 0, 120, 10}},
      {"fijo más pequeño que el contenido", [] { return Elemento(contenedor(caja(Longitud::fija(50), Longitud::fija(50))).ancho(Longitud::fija(30)).alto(Longitud::fija(30))); },
       {0, 0, 30, 30}, {0, 0, 30, 30}},
      {"abajo a la derecha", [] { return Elemento(contenedor(caja(Longitud::fija(10), Longitud::fija(10))).ancho(Longitud::fija(50)).alto(Longitud::fija(40)).alinear_x(Alineacion::Fin).alinear_y(Alineacion::Fin)); },
       {0, 0, 50, 40}, {40, 30, 10, 10}},
  };
  for (const auto& c : casos) {
    AplicacionElemento app(c.vista);
    Simulador s(app, motor(), {400, 300});
    auto r = cajas(s, "contenedor");
    ASSERT_EQ(r.size(), 2u) << c.nombre;
    EXPECT_EQ(r[0], c.fuera) << c.nombre;
    EXPECT_EQ(r[1], c.dentro) << c.nombre;
  }
}

TEST(Maquetacion, TextoPartidoYFila) {
  // Un texto que llena su ancho se parte en líneas; su alto es el de las
  // líneas por 1,3 veces el tamaño.
  AplicacionElemento app([] {
    return Elemento(contenedor(Elemento(texto("uno dos tres cuatro cinco seis siete").tamano(10).ancho(Longitud::llenar())))
                        .ancho(Longitud::fija(60)));
  });
  Simulador s(app, motor(), {400, 300});
  auto t = s.por_texto("uno dos tres cuatro cinco seis siete");
  ASSERT_TRUE(t);
  EXPECT_FLOAT_EQ(t->limites.ancho, 60);
  // Each line is 10 × 1.3 = 13 high. Being above 26 and, by the next check, a multiple of 13 means
  // at least three lines.
  EXPECT_GT(t->limites.alto, 13.0f * 2);
  EXPECT_FLOAT_EQ(std::fmod(t->limites.alto, 13.0f), 0.0f);
}

TEST(Maquetacion, CapaModalSeTragaElRaton) {
  // Un botón debajo de una capa opaca que lo tapa no recibe el clic; sin la
  // capa, sí.
  for (bool modal : {false, true}) {
    AplicacionElemento app([modal] {
      Pila p;
      // Order matters in the Pila: the button goes in first so that the opaque layer, added after
      // it, lies on top.
      p.con(Elemento(boton(Elemento(texto("debajo"))).al_pulsar(Mensaje(prueba::Pulsado{1}))));
      if (modal)
        p.con(Elemento(opaco(Elemento(contenedor(Elemento(texto("modal"))).ancho(Longitud::llenar()).alto(Longitud::llenar())))));
      return Elemento(std::move(p));
    });
    Simulador s(app, motor(), {300, 200});
    // The click is on the left of the || so that it is attempted in both runs; its result only has
    // to be true without the layer.
    ASSERT_TRUE(s.clic_en("debajo") || modal);
    if (modal) s.clic({10, 10});
    EXPECT_EQ(s.mensajes_de<prueba::Pulsado>().size(), modal ? 0u : 1u) << modal;
  }
}

}  // namespace
}  // namespace telar
