// La página de los equipos: el filtro, la lista, la selección y lo que manda
// cada control.
#include <gtest/gtest.h>

#include "apoyo.hpp"
#include "paginas/equipos.hpp"

namespace panel {
namespace {

using namespace prueba;
using telar::AplicacionElemento;
using telar::Simulador;

constexpr std::uint64_t AHORA = 1'800'000'000;
constexpr std::uint64_t DIA = 86'400;

proto::RespuestaApi red() {
  proto::RespuestaApi r;
  r.rol = proto::RolDeEquipo::AdminPrincipal;
  r.dominio = "casa.internal";
  r.catalogo = {{3, "oficina"}, {4, "servidores"}, {5, "vacia"}};
  auto yo = equipo_de("portatil", 1);
  yo.yo = true;
  auto salon = equipo_de("pc-salon", 2, {3});
  salon.ipv4 = "10.77.0.3";
  salon.vista = proto::Vista{};
  salon.vista->conectado = true;
  salon.vista->rtt_us = 1500;
  auto nas = equipo_de("nas", 3, {4});
  nas.ipv6 = "fd00:10.7::1";
  nas.caduca = AHORA - DIA;  // caducó ayer
  auto movil = equipo_de("movil", 4);
  movil.caduca = AHORA + 30 * DIA - 3600;  // 29 días y 23 horas
  auto tele = equipo_de("tele", 5);
  tele.caduca = AHORA + 30 * DIA;
  r.equipos = {yo, salon, nas, movil, tele};
  return r;
}

std::vector<std::string> filtrados(const Panel& p) {
  std::vector<std::string> r;
  const auto f = filtro_de(p, AHORA);
  for (const auto& e : p.estado.valor()->equipos)
    if (coincide_con_filtros(f, e)) r.push_back(e.nombre);
  return r;
}

TEST(FiltroDeEquipos, BusquedaEtiquetaYConexion) {
  struct Caso {
    const char* busqueda;
    std::optional<std::uint32_t> etiqueta;
    std::uint8_t conexion;
    std::vector<std::string> quedan;
  };
  const Caso casos[] = {
      {"", std::nullopt, 0, {"portatil", "pc-salon", "nas", "movil", "tele"}},
      // El principio de la IPv4 sí, la mitad de la IPv6 no.
      {"10.7", std::nullopt, 0, {"pc-salon"}},
      // Se recorta y se pasa a minúsculas lo escrito, no el nombre.
      {"  PC ", std::nullopt, 0, {"pc-salon"}},
      {"fd00:10", std::nullopt, 0, {"nas"}},
      // Solo por el nombre de una etiqueta.
      {"servid", std::nullopt, 0, {"nas"}},
      {"", 3u, 0, {"pc-salon"}},
      {"", 5u, 0, {}},
      {"", std::nullopt, 1, {"portatil", "pc-salon"}},
      {"", std::nullopt, 2, {"nas", "movil", "tele"}},
      // Por caducar: lo ya caducado sí, sin caducidad no, 30 días justos no.
      {"", std::nullopt, 3, {"nas", "movil"}},
      {"o", 4u, 2, {"nas"}},
  };
  for (const auto& c : casos) {
    Panel p = panel_con(red());
    p.busqueda = c.busqueda;
    p.filtro_etiqueta = c.etiqueta;
    p.filtro_estado = c.conexion;
    EXPECT_EQ(filtrados(p), c.quedan) << "«" << c.busqueda << "» " << int(c.conexion);
  }
}

// «Seleccionar todos» toma lo que enseña la lista, menos este equipo y lo que
// este administrador no gestiona; en los casos en que dos filtros podrían
// apartarse: lo escrito con mayúsculas, acentos o blancos, una etiqueta que
// ya no está en el catálogo, cada filtro de conexión y el alcance.
TEST(FiltroDeEquipos, SeleccionarTodosTomaLoQueEnsenaLaLista) {
  struct Caso {
    const char* busqueda;
    std::optional<std::uint32_t> etiqueta;
    std::uint8_t conexion;
    bool delegado;  // con alcance {3}: solo lo de oficina
    std::vector<std::string> todos;
  };
  const Caso casos[] = {
      {"", std::nullopt, 0, false, {"pc-salon", "nas", "movil", "tele", "ÁRBOL"}},
      {"  PC\t", std::nullopt, 0, false, {"pc-salon"}},
      // El nombre no se pasa a minúsculas: «Á» escrito se busca como «á».
      {"ÁRB", std::nullopt, 0, false, {}},
      {"árb", std::nullopt, 0, false, {}},
      {"#12", std::nullopt, 0, false, {"movil"}},
      {"servid", std::nullopt, 0, false, {"nas"}},
      {"", std::nullopt, 1, false, {"pc-salon"}},
      {"", std::nullopt, 2, false, {"nas", "movil", "tele", "ÁRBOL"}},
      {"", std::nullopt, 3, false, {"nas", "movil"}},
      {"", 3u, 0, false, {"pc-salon"}},
      {"", std::nullopt, 0, true, {"pc-salon"}},
      {"nas", std::nullopt, 0, true, {}},
  };
  for (const auto& c : casos) {
    auto r = red();
    r.equipos[3].etiquetas = {12};  // movil: una etiqueta que ya no está
    auto arbol = equipo_de("ÁRBOL", 6);
    r.equipos.push_back(arbol);
    if (c.delegado) {
      r.rol = proto::RolDeEquipo::AdminDelegado;
      r.alcance = {3};
      r.acciones = {1};
    }
    Panel p = panel_con(r);
    p.busqueda = c.busqueda;
    p.filtro_etiqueta = c.etiqueta;
    p.filtro_estado = c.conexion;
    EXPECT_EQ(p.equipos_filtrados(AHORA), c.todos) << "«" << c.busqueda << "» " << int(c.conexion) << c.delegado;
    // Y son los de la lista que se pueden marcar.
    std::vector<std::string> marcables;
    for (const auto& n : filtrados(p))
      for (const auto& e : p.estado.valor()->equipos)
        if (e.nombre == n && gestionable(p, e)) marcables.push_back(n);
    EXPECT_EQ(p.equipos_filtrados(AHORA), marcables) << "«" << c.busqueda << "»";
  }
}

struct Pagina {
  explicit Pagina(const Panel& p, telar::Tamano t = {1040, 900})
      : app([&p] { return vista_equipos(p, AHORA); }), s(app, motor(), t) {}
  std::vector<telar::Hallado> de_tipo(std::string_view tipo) {
    std::vector<telar::Hallado> r;
    for (auto& h : s.todos())
      if (h.tipo == tipo) r.push_back(h);
    return r;
  }
  bool hay(std::string_view texto) { return s.por_texto(texto).has_value(); }
  AplicacionElemento app;
  Simulador s;
};

TEST(PaginaDeEquipos, FilasNotasYConexion) {
  Panel p = panel_con(red());
  Pagina g(p);
  EXPECT_TRUE(g.hay("Equipos"));
  EXPECT_TRUE(g.hay("+ Añadir equipo"));
  EXPECT_TRUE(g.hay("este equipo"));
  EXPECT_TRUE(g.hay("directa · 2 ms"));
  EXPECT_TRUE(g.hay("oficina"));
  EXPECT_TRUE(g.hay("servidores · caduca en 0 días"));
  EXPECT_TRUE(g.hay("caduca en 29 días"));
  EXPECT_FALSE(g.hay("caduca en 30 días")) << "a 30 días justos no hay nota";
  EXPECT_TRUE(g.hay("Todas las etiquetas"));
  for (const char* t : {"Todos", "Conectados", "Sin conexión", "Por caducar", "Equipo", "Conexión"}) EXPECT_TRUE(g.hay(t)) << t;
  // Cuatro casillas de equipo y la de todos; este equipo no tiene.
  EXPECT_EQ(g.de_tipo("casilla").size(), 5u);
  EXPECT_FALSE(g.hay("1 seleccionado"));
}

TEST(PaginaDeEquipos, ElFiltroDeUnaEtiquetaQueYaNadieLleva) {
  Panel p = panel_con(red());
  p.filtro_etiqueta = 5;
  Pagina g(p);
  EXPECT_TRUE(g.hay("Todas las etiquetas"));
  EXPECT_TRUE(g.hay("Ningún equipo coincide."));
}

TEST(PaginaDeEquipos, ControlesYSusMensajes) {
  Panel p = panel_con(red());
  Pagina g(p);
  ASSERT_TRUE(g.s.clic_en("+ Añadir equipo"));
  ASSERT_TRUE(g.s.clic_en("Conectados"));
  ASSERT_TRUE(g.s.clic_en("nas"));
  auto m = mensajes(g.s);
  ASSERT_EQ(m.size(), 3u);
  EXPECT_EQ(m[0].si<MensajePanel::AbrirFormulario>()->formulario, Formulario::Invitar);
  EXPECT_EQ(m[1].si<MensajePanel::FiltroEstado>()->filtro, 1);
  EXPECT_EQ(m[2].si<MensajePanel::VerEquipo>()->llave, llave(3));
  // La opción elegida de la barra no se puede pulsar.
  EXPECT_TRUE(g.s.clic_en("Todos"));
  EXPECT_EQ(mensajes(g.s).size(), 3u);
  // Escribir en la búsqueda manda cada texto.
  auto buscar = g.s.por_id("buscar-equipo");
  ASSERT_TRUE(buscar);
  g.s.clic(buscar->centro());
  g.s.escribir("n");
  m = mensajes(g.s);
  ASSERT_EQ(m.size(), 4u);
  EXPECT_EQ(m[3].si<MensajePanel::BuscarEquipo>()->texto, "n");
  // Casillas: la de todos y la de un equipo.
  const auto casillas = g.de_tipo("casilla");
  g.s.clic(casillas[0].centro());
  g.s.clic(casillas[2].centro());
  m = mensajes(g.s);
  ASSERT_EQ(m.size(), 6u);
  EXPECT_EQ(m[4].si<MensajePanel::SeleccionarTodos>()->si, true);
  ASSERT_TRUE(m[5].si<MensajePanel::SeleccionarEquipo>());
  EXPECT_EQ(m[5].si<MensajePanel::SeleccionarEquipo>()->nombre, "nas");
  EXPECT_TRUE(m[5].si<MensajePanel::SeleccionarEquipo>()->si);
}

TEST(PaginaDeEquipos, LaFilaDelPanelAbiertoLoCierraYElPanelSigueConOtraBusqueda) {
  Panel p = panel_con(red());
  p.equipo_visto = llave(3);
  p.busqueda = "pc";
  Pagina g(p);
  EXPECT_TRUE(g.hay("Id en esta red")) << "el panel sigue aunque la búsqueda esconda su fila";
  p.busqueda.clear();
  Pagina h(p);
  // El primer «nas» del árbol es el de la fila; el del panel va después.
  ASSERT_TRUE(h.s.clic_en("nas"));
  auto m = mensajes(h.s);
  ASSERT_EQ(m.size(), 1u);
  EXPECT_FALSE(m[0].si<MensajePanel::VerEquipo>()->llave);
}

proto::RespuestaApi delegado(std::vector<std::uint32_t> alcance, std::vector<std::int32_t> acciones) {
  auto r = red();
  r.rol = proto::RolDeEquipo::AdminDelegado;
  r.alcance = std::move(alcance);
  r.acciones = std::move(acciones);
  return r;
}

TEST(PaginaDeEquipos, DelegadosYCasillas) {
  {
    // Un alcance que no cubre a ninguno: la columna de casillas no existe.
    Panel p = panel_con(delegado({9}, {1, 2}));
    Pagina g(p);
    EXPECT_TRUE(g.de_tipo("casilla").empty());
    EXPECT_TRUE(g.hay("Administras los equipos con etiquetas #9 (miembros, revocar)."));
    EXPECT_TRUE(g.hay("+ Añadir equipo"));
  }
  {
    // Con alcance, los equipos sin etiquetas no se gestionan ni entran en
    // «seleccionar todos».
    Panel p = panel_con(delegado({3, 4}, {2}));
    Pagina g(p);
    EXPECT_EQ(g.de_tipo("casilla").size(), 3u);
    EXPECT_FALSE(g.hay("+ Añadir equipo"));
  }
  {
    Panel p = panel_con(delegado({}, {1}));
    Pagina g(p);
    EXPECT_TRUE(g.hay("Administras toda la red (miembros)."));
  }
  {
    // Una búsqueda que deja solo este equipo: la casilla de todos, sin
    // marcar y desactivada.
    Panel p = panel_con(red());
    p.busqueda = "portatil";
    Pagina g(p);
    const auto c = g.de_tipo("casilla");
    ASSERT_EQ(c.size(), 1u);
    g.s.clic(c[0].centro());
    EXPECT_TRUE(mensajes(g.s).empty());
  }
}

TEST(PaginaDeEquipos, BarraDeSeleccion) {
  struct Caso {
    std::set<std::string> seleccion;
    std::optional<OpcionEtiqueta> etiqueta;
    bool ocupado;
    const char* cuenta;
    bool con_motivo;  // "Ya la tienen todos…"
    bool etiquetar;   // "Añadir etiqueta" activo
  };
  const Caso casos[] = {
      {{"nas"}, std::nullopt, false, "1 seleccionado", false, false},
      {{"nas", "movil", "tele"}, std::nullopt, false, "3 seleccionados", false, false},
      {{"nas"}, OpcionEtiqueta{"servidores", 4}, false, "1 seleccionado", true, false},
      {{"nas", "tele"}, OpcionEtiqueta{"servidores", 4}, false, "2 seleccionados", false, true},
      {{"nas", "tele"}, OpcionEtiqueta{"servidores", 4}, true, "2 seleccionados", false, false},
      // Un nombre que ya no está no cuenta.
      {{"nas", "se-fue"}, std::nullopt, false, "1 seleccionado", false, false},
  };
  for (const auto& c : casos) {
    Panel p = panel_con(red());
    p.seleccion = c.seleccion;
    p.etiqueta_seleccion = c.etiqueta;
    p.ocupado = c.ocupado;
    Pagina g(p);
    EXPECT_TRUE(g.hay(c.cuenta)) << c.cuenta;
    EXPECT_EQ(g.hay("Ya la tienen todos (o queda fuera de tu alcance)."), c.con_motivo) << c.cuenta;
    auto b = g.s.por_texto("Añadir etiqueta");
    ASSERT_TRUE(b);
    EXPECT_EQ(b->tipo, c.etiquetar ? "boton" : "boton_desactivado") << c.cuenta;
    auto r = g.s.por_texto("Revocar…");
    ASSERT_TRUE(r);
    EXPECT_EQ(r->tipo, c.ocupado ? "boton_desactivado" : "boton");
    EXPECT_EQ(g.s.por_texto("Quitar selección")->tipo, "boton");
  }
}

TEST(PaginaDeEquipos, EtiquetarYRevocarLaSeleccion) {
  auto r = red();
  r.equipos[3].etiquetas = {4};  // movil: servidores
  Panel p = panel_con(r);
  p.seleccion = {"movil", "tele"};
  p.etiqueta_seleccion = OpcionEtiqueta{"oficina", 3};
  const auto pares = cambios_de_etiqueta(p);
  EXPECT_EQ(pares, (std::vector<std::pair<std::string, std::string>>{{"movil", "servidores,oficina"}, {"tele", "oficina"}}));
  Pagina g(p);
  ASSERT_TRUE(g.s.clic_en("Añadir etiqueta"));
  ASSERT_TRUE(g.s.clic_en("Revocar…"));
  ASSERT_TRUE(g.s.clic_en("Quitar selección"));
  auto m = mensajes(g.s);
  ASSERT_EQ(m.size(), 3u);
  EXPECT_EQ(m[0].si<MensajePanel::Pedir>()->operacion,
            Operacion(Operacion::EtiquetarEquipos{"oficina", pares}));
  EXPECT_EQ(m[1].si<MensajePanel::Pedir>()->operacion,
            Operacion(Operacion::RevocarEquipos{{"movil", "tele"}}));
  EXPECT_FALSE(m[2].si<MensajePanel::SeleccionarTodos>()->si);
}

TEST(PaginaDeEquipos, FueraDelAlcanceNoSeRevocaNiSeEtiqueta) {
  Panel p = panel_con(delegado({3}, {1, 2}));
  p.seleccion = {"pc-salon", "nas"};
  Pagina g(p);
  EXPECT_TRUE(g.hay("2 seleccionados"));
  EXPECT_FALSE(g.hay("Revocar…"));
  EXPECT_FALSE(g.hay("Añadir etiqueta"));
  // Una etiqueta fuera del alcance no se ofrece; ya dentro, no se añade.
  p.seleccion = {"pc-salon"};
  p.etiqueta_seleccion = OpcionEtiqueta{"servidores", 4};
  EXPECT_TRUE(cambios_de_etiqueta(p).empty());
}

TEST(PaginaDeEquipos, AvisoDeUnaInvitacionEnCurso) {
  Panel p = panel_con(red());
  p.invitacion.emplace();
  {
    Pagina g(p);
    EXPECT_TRUE(g.hay("Hay una invitación en curso."));
    ASSERT_TRUE(g.s.clic_en("Ver"));
    EXPECT_EQ(mensajes(g.s)[0].si<MensajePanel::AbrirFormulario>()->formulario, Formulario::Invitar);
  }
  p.invitacion->por_aprobar = proto::PorAprobar{};
  p.invitacion->por_aprobar->nombre = "tableta";
  EXPECT_TRUE(Pagina(p).hay("«tableta» pide unirse: compara su huella antes de aprobarlo."));
  p.formulario = Formulario::Regla;
  EXPECT_FALSE(Pagina(p).hay("Ver")) << "con un formulario abierto no se ve";
  p.formulario.reset();
  p.invitacion->resultado = FinDeEjecucion{};
  EXPECT_FALSE(Pagina(p).hay("Ver")) << "terminada, desaparece";
}

TEST(Pasarelas, ConIpv4YEnElAlcanceDeRecursos) {
  auto r = delegado({3}, {3});
  r.equipos[2].ipv4 = "10.77.0.9";  // nas, fuera del alcance
  Panel p = panel_con(r);
  EXPECT_EQ(pasarelas_posibles(p), (std::vector<std::string>{"pc-salon"}));
  r.rol = proto::RolDeEquipo::AdminPrincipal;
  EXPECT_EQ(pasarelas_posibles(panel_con(r)), (std::vector<std::string>{"pc-salon", "nas"}));
}

}  // namespace
}  // namespace panel
