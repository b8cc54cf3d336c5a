// Las páginas de los recursos y de los administradores: lo que muestran,
// quién declara, quita, renueva o revoca, y lo que manda cada botón.
#include <gtest/gtest.h>

#include "apoyo.hpp"
#include "paginas/equipos.hpp"
#include "paginas/piezas.hpp"
#include "paginas/secciones.hpp"
#include "paginas/textos_de_reglas.hpp"

namespace panel {
namespace {

using namespace prueba;

// Given to vista_administradores in place of the clock, so the days left come out the same on
// every run.
constexpr std::uint64_t AHORA = 1'800'000'000;

// Joins a view with the simulator that draws it. The view is called through the stored function,
// so a panel captured by reference must not be destroyed before the page.
struct Pagina {
  explicit Pagina(std::function<Elemento()> f) : app(std::move(f)), s(app, motor(), {1040, 1400}) {}
  bool hay(std::string_view texto) { return s.por_texto(texto).has_value(); }
  // Los tipos de los botones con ese texto, en orden ("boton" o
  // "boton_desactivado").
  std::vector<std::string> botones(std::string_view texto) {
    // Only the types are returned, so one comparison with a list checks how many buttons there
    // are, their order and which can be pressed.
    std::vector<std::string> r;
    for (auto& h : s.todos())
      if ((h.tipo == "boton" || h.tipo == "boton_desactivado") && h.texto == texto) r.push_back(h.tipo);
    return r;
  }
  // Comes before s because s is built from it, and members are initialised in the order they are
  // declared.
  telar::AplicacionElemento app;
  telar::Simulador s;
};

proto::RecursoApi recurso_de(std::string nombre, std::vector<std::uint32_t> etiquetas,
                             std::optional<proto::EstadoRecurso> estado) {
  proto::RecursoApi r;
  r.nombre = std::move(nombre);
  r.ipv4 = "100.90.1.10";
  r.direccion = "192.168.1.50";
  r.pasarela_nombre = "sobremesa";
  r.etiquetas = std::move(etiquetas);
  // Without a state, visto stays empty, which means the gateway has reported nothing. That is
  // different from a report that says "sin comprobar", though both leave the state unknown.
  if (estado) {
    r.visto = proto::RecursoVisto{};
    r.visto->estado = *estado;
  }
  return r;
}

// Una red con el catálogo {5 oficina, 6 taller} y dos equipos sin IPv4.
proto::RespuestaApi red_de_recursos(proto::RolDeEquipo rol, std::vector<std::int32_t> acciones,
                                    std::vector<std::uint32_t> alcance) {
  // The role, actions and scope describe the device looking at the page. Only that device gets an
  // IPv4 here, so the other two are the ones the notice has to name.
  proto::RespuestaApi r;
  r.rol = rol;
  r.acciones = std::move(acciones);
  r.alcance = std::move(alcance);
  r.dominio = "casa.internal";
  r.catalogo = {{5, "oficina"}, {6, "taller"}};
  auto yo = equipo_de("portatil", 1);
  yo.yo = true;
  yo.ipv4 = "100.90.0.1";
  auto movil = equipo_de("movil", 2);
  auto tele = equipo_de("tele", 3);
  r.equipos = {yo, movil, tele};
  return r;
}

TEST(Recursos, QuienDeclaraYQuita) {
  using R = proto::RolDeEquipo;
  // Action 3 is the permission over resources; 1 is for members and 2 for revoking, as the
  // administrators' lines below spell out.
  struct Caso {
    const char* nombre;
    R rol;
    std::vector<std::int32_t> acciones;
    std::vector<std::uint32_t> alcance;
    bool declarar;
    // El botón de cada recurso: oficina [5], taller [6], sin etiquetas.
    std::vector<std::string> quitar;
  };
  // The delegate with scope 5 can remove only the printer: nas carries label 6 and the camera has
  // no label to fall within the scope. The last case has action 3 but the role of a member, and
  // the action alone gives nothing.
  const Caso casos[] = {
      {"principal", R::AdminPrincipal, {}, {}, true, {"boton", "boton", "boton"}},
      {"delegado de oficina", R::AdminDelegado, {1, 3}, {5}, true, {"boton"}},
      {"delegado sin recursos", R::AdminDelegado, {1, 2}, {5}, false, {}},
      {"miembro", R::Miembro, {3}, {}, false, {}},
  };
  for (const auto& c : casos) {
    auto r = red_de_recursos(c.rol, c.acciones, c.alcance);
    r.recursos = {recurso_de("impresora", {5}, proto::EstadoRecurso::Responde),
                  recurso_de("nas", {6}, proto::EstadoRecurso::NoResponde), recurso_de("camara", {}, std::nullopt)};
    const Panel p = panel_con(r);
    Pagina g([&p] { return vista_recursos(p); });
    // Declaring depends on the role and the permission, not on the resources listed, so it is
    // checked apart from the removal buttons.
    EXPECT_EQ(!g.botones("+ Declarar").empty(), c.declarar) << c.nombre;
    EXPECT_EQ(g.botones("Quitar"), c.quitar) << c.nombre;
    // With a single button there is no doubt about which resource it belongs to, so the name in
    // the message can be checked.
    if (c.quitar.size() == 1) {
      // El único "Quitar" es el de la impresora.
      ASSERT_TRUE(g.s.clic_en("Quitar"));
      const auto m = mensajes(g.s);
      ASSERT_EQ(m.size(), 1u);
      const auto* op = std::get_if<Operacion::QuitarRecurso>(&m[0].si<MensajePanel::Pedir>()->operacion.forma);
      ASSERT_TRUE(op);
      EXPECT_EQ(op->nombre, "impresora");
    }
  }
}

TEST(Recursos, PaginaVaciaSegunQuienLaVe) {
  struct Caso {
    proto::RolDeEquipo rol;
    std::vector<std::int32_t> acciones;
    const char* nota;
  };
  // The invitation to declare appears only for those who can do it; a delegate without action 3
  // gets the plain note.
  const Caso casos[] = {
      {proto::RolDeEquipo::AdminPrincipal, {},
       "No hay recursos. Declara uno: su dirección en la red local de un equipo con IPv4 de Tavro, que hará de pasarela."},
      {proto::RolDeEquipo::AdminDelegado, {1, 3},
       "No hay recursos. Declara uno: su dirección en la red local de un equipo con IPv4 de Tavro, que hará de pasarela."},
      {proto::RolDeEquipo::AdminDelegado, {1, 2}, "No hay recursos en la red."},
  };
  for (const auto& c : casos) {
    const Panel p = panel_con(red_de_recursos(c.rol, c.acciones, {5}));
    Pagina g([&p] { return vista_recursos(p); });
    EXPECT_TRUE(g.hay(c.nota)) << c.nota;
    EXPECT_TRUE(g.hay("Recursos"));
    // Sin recursos no se avisa de los equipos sin IPv4, aunque los haya.
    for (const auto& h : g.s.todos()) EXPECT_EQ(h.texto.find("Sin IPv4 de Tavro"), std::string::npos) << h.texto;
  }
}

TEST(Recursos, EstadoLineaEtiquetasEIpv6) {
  struct Caso {
    std::optional<proto::EstadoRecurso> estado;
    const char* texto;
  };
  // The last value is outside the enumeration, as a newer gateway could send, and must fall back
  // to "sin comprobar". An absent report has its own text.
  const Caso casos[] = {
      {std::nullopt, "sin datos de la pasarela"},
      {proto::EstadoRecurso::SinComprobar, "sin comprobar"},
      {proto::EstadoRecurso::Responde, "responde"},
      {proto::EstadoRecurso::NoResponde, "no responde"},
      {proto::EstadoRecurso::SinRuta, "la pasarela no tiene ruta a él"},
      {proto::EstadoRecurso::SinIpv4, "la pasarela no tiene IPv4 de Tavro"},
      {proto::EstadoRecurso::NoPuedeSerlo, "la pasarela no puede serlo (solo Linux)"},
      {static_cast<proto::EstadoRecurso>(42), "sin comprobar"},
  };
  for (const auto& c : casos) {
    auto r = red_de_recursos(proto::RolDeEquipo::AdminPrincipal, {}, {});
    // The labels are given as 6, 5 and must read "taller, oficina": the order is the resource's
    // own, not the catalogue's.
    r.recursos = {recurso_de("impresora", {6, 5}, c.estado)};
    const Panel p = panel_con(r);
    Pagina g([&p] { return vista_recursos(p); });
    EXPECT_TRUE(g.hay(c.texto)) << c.texto;
    EXPECT_TRUE(g.hay("impresora.casa.internal"));
    EXPECT_TRUE(g.hay("100.90.1.10 → 192.168.1.50  vía IPv4 por «sobremesa»"));
    EXPECT_TRUE(g.hay("taller, oficina"));
  }
  // De las direcciones que vio la pasarela, solo las de 16 bytes son IPv6.
  auto r = red_de_recursos(proto::RolDeEquipo::AdminPrincipal, {}, {});
  r.recursos = {recurso_de("impresora", {}, proto::EstadoRecurso::Responde)};
  // Sixteen bytes with fe, 80 and a final 01, which is fe80::1 once the run of zeros is shortened.
  Bytes v6(16, 0);
  v6[0] = 0xfe;
  v6[1] = 0x80;
  v6[15] = 0x01;
  // The IPv4 goes first on purpose: its 4 bytes have to be skipped, and the address shown must be
  // the second one.
  r.recursos[0].visto->ipv6 = {Bytes{192, 168, 1, 50}, v6};
  const Panel p = panel_con(r);
  Pagina g([&p] { return vista_recursos(p); });
  EXPECT_TRUE(g.hay("También tiene IPv6 (fe80::1): Tavro llega a él solo vía IPv4."));
}

TEST(Recursos, OcupadoQuitarNoYDeclararSi) {
  auto r = red_de_recursos(proto::RolDeEquipo::AdminPrincipal, {}, {});
  r.recursos = {recurso_de("impresora", {5}, std::nullopt), recurso_de("nas", {}, std::nullopt)};
  const Panel p = ocupado(panel_con(r));
  Pagina g([&p] { return vista_recursos(p); });
  // Both buttons are still drawn while busy, only disabled, so the rows do not change shape during
  // an operation.
  EXPECT_EQ(g.botones("Quitar"), (std::vector<std::string>{"boton_desactivado", "boton_desactivado"}));
  EXPECT_EQ(g.botones("+ Declarar"), std::vector<std::string>{"boton"});
  // This just opens the form and asks for no operation yet, which is why it does not have to wait.
  ASSERT_TRUE(g.s.clic_en("+ Declarar"));
  const auto m = mensajes(g.s);
  ASSERT_EQ(m.size(), 1u);
  EXPECT_EQ(m[0].si<MensajePanel::AbrirFormulario>()->formulario, Formulario::Recurso);
}

TEST(Recursos, AvisoDeLosEquiposSinIpv4EnSuOrden) {
  auto r = red_de_recursos(proto::RolDeEquipo::AdminPrincipal, {}, {});
  // At least one resource is needed, since an empty page leaves the notice out.
  r.recursos = {recurso_de("impresora", {}, std::nullopt)};
  {
    const Panel p = panel_con(r);
    Pagina g([&p] { return vista_recursos(p); });
    // «portatil» has an IPv4 and is left out; the others follow the order of r.equipos.
    EXPECT_TRUE(g.hay("Sin IPv4 de Tavro, no llegan a los recursos: movil, tele."));
  }
  // All of them get the same address because the notice depends only on whether there is one.
  for (auto& e : r.equipos) e.ipv4 = "100.90.0.9";
  const Panel p = panel_con(r);
  Pagina g([&p] { return vista_recursos(p); });
  for (const auto& h : g.s.todos()) EXPECT_EQ(h.texto.find("Sin IPv4 de Tavro"), std::string::npos) << h.texto;
}

// vigente is given separately from caduca, so a case can make the two disagree and show which one
// the page obeys.
proto::AdminApi admin_de(std::string nombre, std::uint8_t semilla, std::vector<std::uint32_t> etiquetas,
                         std::vector<std::int32_t> acciones, std::uint64_t caduca, bool vigente, bool revocado = false) {
  proto::AdminApi a;
  a.nombre = std::move(nombre);
  a.llave = llave(semilla);
  a.etiquetas = std::move(etiquetas);
  a.acciones = std::move(acciones);
  a.caduca = caduca;
  a.vigente = vigente;
  a.revocado = revocado;
  return a;
}

// Seen from the main administrator, with the catalogue that turns labels 5 and 6 into names.
Panel con_admins(std::vector<proto::AdminApi> admins) {
  auto r = red_de_recursos(proto::RolDeEquipo::AdminPrincipal, {}, {});
  r.admins = std::move(admins);
  return panel_con(r);
}

TEST(Administradores, EstadoYLineaDeCadaUno) {
  struct Caso {
    proto::AdminApi admin;
    const char* estado;
    const char* linea;
    bool botones;
  };
  // Days are rounded down: 36 hours are 1 day. For "bea" the date has passed by a second, so the
  // remainder must stop at 0 and not wrap. "cris" has ten days left but reads "caducado", because
  // vigente decides and not the date. No labels means the whole network.
  const Caso casos[] = {
      {admin_de("ana", 1, {5}, {1, 3}, AHORA + 36 * 3600, true), "caduca en 1 días", "oficina · puede: miembros, recursos",
       true},
      // Caducada hace un momento pero aún vigente: 0 días.
      {admin_de("bea", 2, {}, {1, 2}, AHORA - 1, true), "caduca en 0 días", "toda la red · puede: miembros, revocar",
       true},
      {admin_de("cris", 3, {6, 5}, {}, AHORA + 86'400 * 10, false), "caducado", "taller, oficina · puede: ", true},
      // Revocada manda sobre vigente, y no tiene botones.
      {admin_de("dani", 4, {5}, {3}, AHORA + 86'400 * 10, true, true), "revocado", "oficina · puede: recursos", false},
  };
  for (const auto& c : casos) {
    const Panel p = con_admins({c.admin});
    Pagina g([&p] { return vista_administradores(p, AHORA); });
    EXPECT_TRUE(g.hay(c.admin.nombre)) << c.admin.nombre;
    EXPECT_TRUE(g.hay(c.estado)) << c.admin.nombre;
    EXPECT_TRUE(g.hay(c.linea)) << c.admin.nombre;
    // An expired delegation keeps both buttons; only a revoked one loses them.
    EXPECT_EQ(g.botones("Renovar").size(), c.botones ? 1u : 0u) << c.admin.nombre;
    EXPECT_EQ(g.botones("Revocar…").size(), c.botones ? 1u : 0u) << c.admin.nombre;
    // A revoked administrator still counts as an entry, so the note for an empty list must not
    // appear beside it.
    EXPECT_FALSE(g.hay("Sin administradores delegados: solo este equipo administra."));
  }
}

TEST(Administradores, SinNingunoYDelegarSiempre) {
  for (bool ocupado_ : {false, true}) {
    Panel p = con_admins({});
    // Being busy does not disable «+ Delegar», because it only opens a form; the same message is
    // expected in both rounds.
    p.ocupado = ocupado_;
    Pagina g([&p] { return vista_administradores(p, AHORA); });
    EXPECT_TRUE(g.hay("Sin administradores delegados: solo este equipo administra."));
    EXPECT_TRUE(g.hay("Un administrador delegado firma con su propia llave, solo sobre los equipos de sus etiquetas."));
    ASSERT_TRUE(g.s.clic_en("+ Delegar")) << ocupado_;
    const auto m = mensajes(g.s);
    ASSERT_EQ(m.size(), 1u);
    EXPECT_EQ(m[0].si<MensajePanel::AbrirFormulario>()->formulario, Formulario::Delegar);
  }
}

TEST(Administradores, RenovarYRevocar) {
  // One day left, one label and one permission, so the renewal below cannot pass by using the
  // whole network, every permission or the time that remained.
  const auto solo_recursos = admin_de("eva", 7, {6}, {3}, AHORA + 86'400, true);
  Panel p = con_admins({solo_recursos});
  {
    // Both clicks are made on the same page, and their messages must come out in that order.
    Pagina g([&p] { return vista_administradores(p, AHORA); });
    ASSERT_TRUE(g.s.clic_en("Renovar"));
    ASSERT_TRUE(g.s.clic_en("Revocar…"));
    const auto m = mensajes(g.s);
    ASSERT_EQ(m.size(), 2u);
    // A renewal is the same operation as a new delegation, sent again for the existing key, so
    // get_if looks for DelegarAdmin.
    const auto* renovar = std::get_if<Operacion::DelegarAdmin>(&m[0].si<MensajePanel::Pedir>()->operacion.forma);
    ASSERT_TRUE(renovar);
    EXPECT_EQ(renovar->nombre, "eva");
    // La misma llave, nombre y alcance, solo el permiso de recursos, 30 días.
    EXPECT_EQ(renovar->palabras,
              (std::vector<std::string>{"admin", "delegar", hexadecimal(llave(7)), "--nombre", "eva", "--acciones",
                                        "recursos", "--etiquetas", "taller", "--dias", "30"}));
    const auto* revocar = std::get_if<Operacion::RevocarAdmin>(&m[1].si<MensajePanel::Pedir>()->operacion.forma);
    ASSERT_TRUE(revocar);
    EXPECT_EQ(revocar->nombre, "eva");
  }
  // Changed before building the second page, which must show both buttons disabled because each
  // one asks for an operation.
  p.ocupado = true;
  Pagina g([&p] { return vista_administradores(p, AHORA); });
  EXPECT_EQ(g.botones("Renovar"), std::vector<std::string>{"boton_desactivado"});
  EXPECT_EQ(g.botones("Revocar…"), std::vector<std::string>{"boton_desactivado"});
}

}  // namespace
}  // namespace panel
