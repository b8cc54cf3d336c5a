// La lista virtual en el simulador: se maqueta y se ve igual que la columna
// que sustituye, construye solo lo que se ve, llega hasta el final, sigue al
// número de filas, recibe clics desplazada y no pierde la entrada enfocada
// que sale de la vista.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <tuple>
#include <variant>

#include "comun.hpp"
#include "pincel/compositor.hpp"
#include "telar/lista_virtual.hpp"

namespace telar {
namespace {

using prueba::motor;

struct MFilas { std::size_t n; };
struct MPulsado { std::size_t i; };
struct MEscrito { std::size_t i; std::string v; };
struct MNada {};
using M = std::variant<MFilas, MPulsado, MEscrito, MNada>;

// El texto de la fila i: una de cada siete es larga y ocupa varias líneas.
std::string texto_de_fila(std::size_t i) {
  std::string t = "fila " + std::to_string(i);
  if (i % 7 == 3) t += " con un texto bastante más largo que el ancho de la lista, así que parte en varias líneas";
  return t;
}

Elemento fila_de(std::size_t i) {
  return Elemento(fila(texto(texto_de_fila(i)).tamano(14).ancho(Longitud::llenar()),
                       boton(Elemento(texto("Ir " + std::to_string(i)).tamano(12))).al_pulsar(Mensaje(M(MPulsado{i}))))
                      .espacio(8)
                      .alinear(Alineacion::Centro));
}

// La lista con la columna de siempre, la lista virtual que mide cada fila,
// la que mide por el texto de la fila y la que sabe que solo hay dos altos
// (las filas cortas y las largas).
enum class Forma { Columna, SinClave, ConClave, PorClase };

struct Estado {
  std::size_t n = 200;
  Forma forma = Forma::ConClave;
  std::vector<std::string> valores;  // con valores, cada fila es una entrada de texto
  std::shared_ptr<std::size_t> construidas = std::make_shared<std::size_t>(0);
};

Estado estado(std::size_t n, Forma forma) {
  Estado e;
  e.n = n;
  e.forma = forma;
  return e;
}

Elemento vista(const Estado& e) {
  Elemento contenido;
  if (e.forma == Forma::Columna) {
    Columna c;
    c.espacio(6);
    for (std::size_t i = 0; i < e.n; ++i) c.con(fila_de(i));
    contenido = std::move(c);
  } else if (!e.valores.empty()) {
    const auto* valores = &e.valores;
    contenido = ListaVirtual(e.n, [valores](std::size_t i) {
                  return Elemento(entrada_texto("", (*valores)[i]).al_escribir([i](std::string v) {
                    return Mensaje(M(MEscrito{i, std::move(v)}));
                  }));
                }).espacio(6);
  } else {
    ListaVirtual l(e.n, [c = e.construidas](std::size_t i) {
      ++*c;
      return fila_de(i);
    });
    l.espacio(6);
    if (e.forma == Forma::ConClave) l.clave([](std::size_t i) { return std::hash<std::string>{}(texto_de_fila(i)); });
    if (e.forma == Forma::PorClase) l.clave([](std::size_t i) -> std::uint64_t { return i % 7 == 3; });
    contenido = std::move(l);
  }
  return Elemento(columna(texto("Cabecera").tamano(16),
                          desplazable(Elemento(columna(texto("Encima de la lista").tamano(12), std::move(contenido))
                                                   .espacio(10)
                                                   .relleno(8)))
                              .alto(Longitud::fija(300))));
}

AplicacionDe<Estado, M>::Funciones funciones() {
  return {[](Estado& e, M m) -> Tarea {
            if (auto* f = std::get_if<MFilas>(&m)) e.n = f->n;
            if (auto* w = std::get_if<MEscrito>(&m)) e.valores[w->i] = w->v;
            return {};
          },
          [](const Estado& e) { return vista(e); },
          {},
          {}};
}

// El área de desplazamiento en la ventana (300 de alto, bajo la cabecera).
Rectangulo area(Simulador& s) {
  for (const auto& h : s.todos())
    if (h.tipo == "desplazable") return h.limites;
  return {};
}

bool dentro(const Rectangulo& a, const Hallado& h) {
  return h.limites.y + h.limites.alto > a.y && h.limites.y < a.y + a.alto;
}
bool se_ve(Simulador& s, const Hallado& h) { return dentro(area(s), h); }

// Lo que se ve dentro del área: los controles con texto y sus rectángulos.
std::vector<std::pair<std::string, Rectangulo>> a_la_vista(Simulador& s) {
  std::vector<std::pair<std::string, Rectangulo>> r;
  const Rectangulo a = area(s);
  for (const auto& h : s.todos())
    if (!h.texto.empty() && dentro(a, h)) r.emplace_back(h.tipo + ":" + h.texto, h.limites);
  std::sort(r.begin(), r.end(), [](const auto& a, const auto& b) {
    return std::tie(a.second.y, a.second.x, a.first) < std::tie(b.second.y, b.second.x, b.first);
  });
  return r;
}

const EstadoDesplazable& desplazamiento(Simulador& s) {
  const EstadoDesplazable* r = nullptr;
  s.interfaz().recorrer([&](const InfoWidget& i) {
    if (i.tipo == "desplazable") r = &i.arbol->de<EstadoDesplazable>();
  });
  return *r;
}

TEST(ListaVirtual, SeMaquetaYSeVeComoLaColumna) {
  auto compositor = pincel::compositor::crear({}, std::nullopt, motor(), nullptr);
  ASSERT_TRUE(compositor);
  auto r = compositor.valor()->crear_renderizador();
  for (Forma forma : {Forma::SinClave, Forma::ConClave, Forma::PorClase}) {
    AplicacionDe<Estado, M> col(estado(200, Forma::Columna), funciones()), lista(estado(200, forma), funciones());
    Simulador a(col, motor(), {400, 400}), b(lista, motor(), {400, 400});
    // Arriba, un poco más abajo, por la mitad (por rueda y por el carril) y
    // al final.
    const std::vector<std::function<void(Simulador&)>> pasos = {
        [](Simulador&) {}, [](Simulador& s) { s.rueda({100, 150}, -3); }, [](Simulador& s) { s.rueda({100, 150}, -40); },
        [](Simulador& s) { s.clic({395, 300}); }, [](Simulador& s) { s.rueda({100, 150}, -10000); }};
    for (std::size_t k = 0; k < pasos.size(); ++k) {
      pasos[k](a);
      pasos[k](b);
      EXPECT_EQ(desplazamiento(a).alto_contenido, desplazamiento(b).alto_contenido) << k;
      EXPECT_EQ(desplazamiento(a).desplazamiento, desplazamiento(b).desplazamiento) << k;
      const auto va = a_la_vista(a), vb = a_la_vista(b);
      ASSERT_EQ(va.size(), vb.size()) << k;
      for (std::size_t j = 0; j < va.size(); ++j) {
        EXPECT_EQ(va[j].first, vb[j].first) << k;
        EXPECT_EQ(va[j].second, vb[j].second) << k << " " << va[j].first;
      }
      EXPECT_EQ(a.captura(*r), b.captura(*r)) << "paso " << k << ": los píxeles no son los mismos";
    }
    EXPECT_TRUE(b.por_texto("Ir 199")) << "al final se ve la última";
  }
}

TEST(ListaVirtual, SoloConstruyeLoQueSeVe) {
  AplicacionDe<Estado, M> app(estado(100000, Forma::PorClase), funciones());
  const auto construidas = app.estado().construidas;
  Simulador s(app, motor(), {400, 400});
  std::size_t filas = 0;
  for (const auto& h : s.todos()) filas += h.texto.rfind("fila ", 0) == 0;
  // 300 de alto y 200 de margen por cada lado, filas de unas 20 unidades.
  EXPECT_GT(filas, 5u);
  EXPECT_LT(filas, 60u);
  // Una fila de cada clase para medir, y las que se ven.
  EXPECT_LE(*construidas, 2u + 60u);
  // Una vista nueva con lo mismo: los altos ya están medidos, solo se
  // construye lo que se ve.
  *construidas = 0;
  s.interfaz().rehacer_vista();
  (void)s.todos();
  EXPECT_LT(*construidas, 60u);
  // Desplazar construye lo que entra en la vista, no más.
  *construidas = 0;
  s.rueda({100, 150}, -500);
  EXPECT_LT(*construidas, 60u);
  std::size_t mayor = 0;
  const Rectangulo a = area(s);
  for (const auto& h : s.todos())
    if (h.tipo == "boton" && dentro(a, h)) mayor = std::max<std::size_t>(mayor, std::stoul(h.texto.substr(3)));
  EXPECT_GT(mayor, 500u) << "se ven las de 20 000 unidades más abajo";
}

TEST(ListaVirtual, HastaElFinalYClicEnLaUltima) {
  AplicacionDe<Estado, M> app(estado(1000, Forma::ConClave), funciones());
  Simulador s(app, motor(), {400, 400});
  EXPECT_FALSE(s.por_texto("fila 999"));
  // Arrastrar el asa (arriba del todo, de 20 de alto) hasta abajo.
  const Rectangulo a = area(s);
  s.pulsar({a.x + a.ancho - 5, a.y + 5});
  s.mover({395, 1000});
  s.soltar({395, 1000});
  auto ultima = s.por_texto("fila 999");
  ASSERT_TRUE(ultima);
  EXPECT_FLOAT_EQ(desplazamiento(s).desplazamiento, desplazamiento(s).alto_contenido - desplazamiento(s).alto_vista);
  // El final del contenido: la última fila y el relleno de 8 acaban en el
  // borde de abajo del área.
  auto boton = s.por_texto("Ir 999");
  ASSERT_TRUE(boton);
  EXPECT_LE(boton->limites.y + boton->limites.alto, a.y + a.alto - 8 + 0.5f);
  EXPECT_GT(boton->limites.y + boton->limites.alto, a.y + a.alto - 30);
  ASSERT_TRUE(s.clic_en("Ir 999"));
  ASSERT_EQ(s.mensajes_de<M>().size(), 1u);
  EXPECT_EQ(std::get<MPulsado>(s.mensajes_de<M>()[0]).i, 999u);
}

TEST(ListaVirtual, ClicEnUnaListaDesplazada) {
  AplicacionDe<Estado, M> app(estado(1000, Forma::ConClave), funciones());
  Simulador s(app, motor(), {400, 400});
  s.rueda({100, 150}, -25);  // 1000 unidades
  // La fila que haya a media altura del área: su botón manda su índice.
  std::optional<Hallado> medio;
  for (const auto& h : s.todos())
    if (h.tipo == "boton" && h.limites.y > area(s).y + 130 && h.limites.y < area(s).y + 180) medio = h;
  ASSERT_TRUE(medio);
  const std::size_t i = std::stoul(medio->texto.substr(3));
  EXPECT_GT(i, 20u);
  s.clic(medio->centro());
  // Un clic sobre la cabecera, fuera del área, no llega a ninguna fila.
  s.clic({100, 5});
  const auto m = s.mensajes_de<M>();
  ASSERT_EQ(m.size(), 1u);
  EXPECT_EQ(std::get<MPulsado>(m[0]).i, i);
}

TEST(ListaVirtual, SigueAlNumeroDeFilas) {
  AplicacionDe<Estado, M> app(estado(1000, Forma::ConClave), funciones());
  Simulador s(app, motor(), {400, 400});
  s.rueda({100, 150}, -100000);
  ASSERT_TRUE(s.por_texto("fila 999"));
  struct Caso {
    std::size_t n;
    const char* ultima;   // la que se ve al final del área
    const char* no_hay;
  };
  // A la mitad, desplazada hasta el final: se queda en el final nuevo. A
  // cinco: cabe todo y vuelve arriba. A ninguna. Y otra vez a mil, arriba.
  const Caso casos[] = {{500, "fila 499", "fila 999"}, {5, "fila 4", "fila 5"}, {0, "Encima de la lista", "fila 0"},
                        {1000, "fila 0", "fila 999"}};
  for (const auto& c : casos) {
    app.actualizar(Mensaje(M(MFilas{c.n})));
    s.interfaz().rehacer_vista();
    EXPECT_TRUE(s.por_texto(c.ultima)) << c.n;
    EXPECT_FALSE(s.por_texto(c.no_hay)) << c.n;
    const auto& st = desplazamiento(s);
    EXPECT_LE(st.desplazamiento, std::max(0.0f, st.alto_contenido - st.alto_vista)) << c.n;
  }
  EXPECT_FLOAT_EQ(s.por_texto("Encima de la lista")->limites.y, area(s).y + 8) << "de vuelta arriba";
}

TEST(ListaVirtual, LaEntradaEnfocadaSigueFueraDeLaVista) {
  Estado e = estado(300, Forma::ConClave);
  e.valores.assign(300, "");
  e.valores[1] = "uno";
  AplicacionDe<Estado, M> app(std::move(e), funciones());
  Simulador s(app, motor(), {400, 400});
  std::optional<Hallado> entrada;
  for (const auto& h : s.todos())
    if (h.tipo == "entrada" && h.texto == "uno") entrada = h;
  ASSERT_TRUE(entrada);
  s.clic(entrada->centro());
  // Fuera de la vista (y del margen).
  s.rueda({100, 150}, -100);
  bool visible = false;
  for (const auto& h : s.todos()) visible |= h.texto == "uno" && se_ve(s, h);
  EXPECT_FALSE(visible);
  s.tecla(Tecla::Fin);
  s.escribir("s");
  ASSERT_FALSE(s.mensajes_de<M>().empty());
  const auto m = std::get<MEscrito>(s.mensajes_de<M>().back());
  EXPECT_EQ(m.i, 1u);
  EXPECT_EQ(m.v, "unos");
  EXPECT_EQ(app.estado().valores[1], "unos");
  // Un clic en otra entrada le quita el foco; lo que se escribe va a esa.
  std::optional<Hallado> otra;
  for (const auto& h : s.todos())
    if (h.tipo == "entrada" && h.limites.y > area(s).y + 80 && h.limites.y < area(s).y + 230) otra = h;
  ASSERT_TRUE(otra);
  s.clic(otra->centro());
  s.escribir("t");
  const auto m2 = std::get<MEscrito>(s.mensajes_de<M>().back());
  EXPECT_NE(m2.i, 1u);
  EXPECT_EQ(m2.v, "t");
  EXPECT_EQ(app.estado().valores[1], "unos");
  // De vuelta arriba, la primera conserva lo escrito.
  s.rueda({100, 150}, 100);
  bool hay = false;
  for (const auto& h : s.todos()) hay |= h.tipo == "entrada" && h.texto == "unos";
  EXPECT_TRUE(hay);
}

}  // namespace
}  // namespace telar
