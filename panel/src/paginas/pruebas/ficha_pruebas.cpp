// El panel de detalle de un equipo y su ficha: la comprobación de la IPv4,
// las direcciones libres, los datos que muestra, lo que habilita "Guardar" y
// con qué cambios, las líneas del ping y lo que apaga el panel ocupado.
#include <gtest/gtest.h>

#include "apoyo.hpp"
#include "paginas/equipos.hpp"
#include "paginas/ficha_equipo.hpp"

namespace panel {
namespace {

using namespace prueba;
using T = ComprobacionIpv4::Tipo;

// A fixed clock passed to vista_equipo, so the expiry texts don't depend on the day the tests run.
// Cases set `caduca` relative to it, such as AHORA + 86'399.
constexpr std::uint64_t AHORA = 1'800'000'000;

// Packs the four octets with the first in the top byte, so ip(10, 0, 0, 1) is 0x0A000001 and
// address + 1 is the next one. Each octet is widened before shifting because a uint8_t promotes to
// int, where 192 << 24 would not fit.
std::uint32_t ip(std::uint8_t a, std::uint8_t b, std::uint8_t c, std::uint8_t d) {
  return (std::uint32_t{a} << 24) | (std::uint32_t{b} << 16) | (std::uint32_t{c} << 8) | d;
}

// La red 10.0.0.0/30 (dos direcciones de equipo): este equipo sin IPv4,
// «nas» con 10.0.0.1 (el que se edita) y «tele» sin IPv4.
proto::RespuestaApi red(std::uint32_t prefijo = 30) {
  proto::RespuestaApi r;
  r.rol = proto::RolDeEquipo::AdminPrincipal;
  r.dominio = "casa.internal";
  r.ipv4_red = ip(10, 0, 0, 0);
  // Taken as given, even when it leaves no usable range: tests pass 0, 31, 32 or 33 to get a
  // network without IPv4.
  r.ipv4_prefijo = prefijo;
  r.version = proto::Version{1, 4, 2};
  r.catalogo = {{3, "oficina"}, {7, "taller"}};
  auto yo = equipo_de("portatil", 1);
  yo.yo = true;
  auto nas = equipo_de("nas", 2, {3});
  nas.ipv4 = "10.0.0.1";
  auto tele = equipo_de("tele", 3);
  // The order matters: tests reach into the list by index, with 0 for «portatil», 1 for «nas» and
  // 2 for «tele».
  r.equipos = {yo, nas, tele};
  return r;
}

// The form for «nas» as if just opened: every editable value equals the one it is compared with,
// so "Guardar" has nothing to save. Each test then changes only the fields it is about. The key
// must be llave(2), the number «nas» gets in red().
EdicionEquipo ficha_de_nas() {
  EdicionEquipo f;
  f.nombre = "nas";
  f.llave = llave(2);
  f.nombre_nuevo = "nas";
  f.etiquetas = f.etiquetas_al_abrir = {3};
  f.ipv4 = f.ipv4_al_abrir = "10.0.0.1";
  return f;
}

// The panel must already hold a response, since valor() is dereferenced without a check. The
// pointer refers to an element inside the panel's own state, so it is good only while that panel
// lives and its list is not replaced.
const proto::EquipoApi* equipo_llamado(const Panel& p, std::string_view nombre) {
  for (const auto& e : p.estado.valor()->equipos)
    if (e.nombre == nombre) return &e;
  return nullptr;
}

// El panel de un equipo suelto en el simulador, alto para que quepa entero.
struct Detalle {
  // The view function keeps a reference to the panel but its own copy of the name, so the panel
  // must outlive this object; don't pass a temporary. The device is looked up again whenever the
  // view is built.
  Detalle(const Panel& p, std::string nombre)
      : app([&p, nombre] {
          const auto* e = equipo_llamado(p, nombre);
          // A name that is not in the response gives an empty element instead of dereferencing
          // null, so the test fails on its expectations rather than crashing.
          return e ? vista_equipo(p, *e, AHORA) : telar::Elemento(telar::espacio(0, 0));
        }),
        s(app, motor(), {600, 1400}) {}
  bool hay(std::string_view texto) { return s.por_texto(texto).has_value(); }
  // "boton", "boton_desactivado" o vacío si no hay botón con ese texto.
  std::string boton(std::string_view texto) {
    // Looks at the element type as well as the text, because the same word can also appear as
    // plain data: "oficina" is both a label shown for the device and a button in the form.
    for (auto& h : s.todos())
      if ((h.tipo == "boton" || h.tipo == "boton_desactivado") && h.texto == texto) return h.tipo;
    return {};
  }
  // Pulsa el botón con ese texto (el texto suelto de los datos no cuenta).
  bool pulsar(std::string_view texto) {
    for (auto& h : s.todos())
      if ((h.tipo == "boton" || h.tipo == "boton_desactivado") && h.texto == texto) {
        // A disabled button is clicked too and also returns true, so true means that the button
        // was found, not that it sent a message.
        s.clic(h.centro());
        return true;
      }
    return false;
  }
  // Must stay declared before the simulator: members are initialised in declaration order and `s`
  // is built from `app`.
  telar::AplicacionElemento app;
  telar::Simulador s;
};

TEST(ComprobarIpv4, CadaCaso) {
  auto r = red();
  r.equipos[2].ipv4 = "10.0.0.2";
  struct Caso {
    const char* entrada;
    T tipo;
    std::string ocupante = {};
    std::uint32_t direccion = 0;
  };
  // A /30 holds four addresses: .0 is the base, .3 is broadcast, and .1 and .2 are for devices.
  // Octets with leading zeros are rejected rather than read as decimal or octal, while spaces
  // around the whole address are ignored.
  const Caso casos[] = {
      {"", T::Vacia},
      {" \t ", T::Vacia},
      {"010.0.0.1", T::NoEsIpv4},
      {"10.0.0", T::NoEsIpv4},
      {"10.0.0.256", T::NoEsIpv4},
      {"10.0.0.01", T::NoEsIpv4},
      {"10..0.1", T::NoEsIpv4},
      {"10.0.0.1.", T::NoEsIpv4},
      {"+10.0.0.1", T::NoEsIpv4},
      {"10.0.0.1/30", T::NoEsIpv4},
      {"0010.0.0.1", T::NoEsIpv4},
      // La base y la de difusión no son de equipos.
      {"10.0.0.0", T::FueraDeRango},
      {"10.0.0.3", T::FueraDeRango},
      {"192.168.1.1", T::FueraDeRango},
      {"10.0.0.2", T::Ocupada, "tele"},
      // La suya no la ocupa nadie: es la del propio equipo.
      {"10.0.0.1", T::Libre, {}, ip(10, 0, 0, 1)},
      {"  10.0.0.1  ", T::Libre, {}, ip(10, 0, 0, 1)},
  };
  for (const auto& c : casos) {
    const auto x = comprobar_ipv4(c.entrada, r, llave(2));
    EXPECT_EQ(x.tipo, c.tipo) << "«" << c.entrada << "»";
    EXPECT_EQ(x.ocupante, c.ocupante) << c.entrada;
    // The numeric address is compared only for Libre; the other cases leave `direccion` at its
    // default and make no promise about it.
    if (c.tipo == T::Libre) {
      EXPECT_EQ(x.direccion, c.direccion) << c.entrada;
    }
  }
  // Para otro equipo, la de «nas» está ocupada; una IPv4 mal escrita en la
  // respuesta no ocupa nada.
  EXPECT_EQ(comprobar_ipv4("10.0.0.1", r, llave(3)).ocupante, "nas");
  r.equipos[2].ipv4 = "10.0.0.02";
  EXPECT_EQ(comprobar_ipv4("10.0.0.2", r, llave(2)).tipo, T::Libre);
}

TEST(ComprobarIpv4, SinRangoTodoQuedaFuera) {
  // With 31 or 32 nothing is left between base and broadcast, 33 is longer than an IPv4 address,
  // and 0 is also treated as having no range.
  for (std::uint32_t prefijo : {0u, 31u, 32u, 33u}) {
    const auto r = red(prefijo);
    EXPECT_FALSE(rango_ipv4(r)) << prefijo;
    EXPECT_EQ(comprobar_ipv4("10.0.0.1", r, llave(2)).tipo, T::FueraDeRango) << prefijo;
    // Empty input is still Vacia and not FueraDeRango: having no IPv4 is a valid choice even in a
    // network without a range.
    EXPECT_EQ(comprobar_ipv4("", r, llave(2)).tipo, T::Vacia) << prefijo;
    EXPECT_EQ(direcciones_libres(r).cuantas, 0u) << prefijo;
  }
}

TEST(DireccionesLibres, CuentaYLaMasBaja) {
  struct Caso {
    std::uint32_t prefijo;
    std::vector<std::string> ipv4;  // de portatil, nas y tele
    std::uint64_t cuantas;
    std::optional<std::uint32_t> primera;
  };
  // The count is the host addresses minus the distinct valid ones in use. For the /24 that is 254
  // - 3 = 251, and the lowest free one is the gap at .3, not the address after the highest used.
  // The /1 case gives 2^31 - 2, which would be out of reach for any approach that lists the
  // addresses one by one in reasonable time.
  const Caso casos[] = {
      {30, {"", "10.0.0.1", ""}, 1, ip(10, 0, 0, 2)},
      {30, {"", "", ""}, 2, ip(10, 0, 0, 1)},
      {30, {"10.0.0.2", "10.0.0.1", ""}, 0, std::nullopt},
      // Dos con la misma dirección la gastan una vez; las de fuera del rango y
      // las mal escritas no gastan ninguna.
      {30, {"10.0.0.1", "10.0.0.1", "10.0.0.3"}, 1, ip(10, 0, 0, 2)},
      {30, {"10.0.0.01", "", "192.168.0.1"}, 2, ip(10, 0, 0, 1)},
      {24, {"10.0.0.1", "10.0.0.2", "10.0.0.4"}, 251, ip(10, 0, 0, 3)},
      {1, {"", "", ""}, (std::uint64_t{1} << 31) - 2, ip(10, 0, 0, 1)},
  };
  for (const auto& c : casos) {
    auto r = red(c.prefijo);
    for (std::size_t i = 0; i < 3; ++i) r.equipos[i].ipv4 = c.ipv4[i];
    const auto l = direcciones_libres(r);
    EXPECT_EQ(l.cuantas, c.cuantas) << c.prefijo << " " << c.ipv4[0] << " " << c.ipv4[1] << " " << c.ipv4[2];
    EXPECT_EQ(l.primera, c.primera) << c.prefijo;
  }
}

TEST(DetalleDeEquipo, QueSeMuestraSegunElEquipo) {
  auto r = red();
  auto& nas = r.equipos[1];
  // One second short of a full day: days are rounded down, so the text expected below is 0 and not
  // 1.
  nas.caduca = AHORA + 86'399;
  nas.vista = proto::Vista{};
  nas.vista->conectado = true;
  nas.vista->relay = true;
  // Just over 12 ms, and the text expected is "13 ms": the round trip is rounded up to whole
  // milliseconds.
  nas.vista->rtt_us = 12'001;
  nas.vista->info = proto::Info{};
  nas.vista->info->version = proto::Version{1, 3, 0};
  nas.vista->info->ipv4 = proto::EstadoIpv4{false, {proto::Choque{ip(10, 0, 0, 0), 8, "Ethernet"}}};
  // Already expired five seconds ago. The remaining time must stop at 0 days; a plain unsigned
  // subtraction would wrap to a huge number.
  r.equipos[2].caduca = AHORA - 5;
  const Panel p = panel_con(r);
  {
    Detalle d(p, "portatil");
    for (const char* t : {"portatil", "este equipo", "en marcha", "1.4.2", "portatil.casa.internal", "ninguna"})
      EXPECT_TRUE(d.hay(t)) << t;
    EXPECT_FALSE(d.hay("Certificado"));
    // The role here is main administrator, so these buttons are missing because the device is this
    // one, not for lack of permission.
    EXPECT_EQ(d.boton("Editar"), "");
    EXPECT_EQ(d.boton("Revocar…"), "");
    EXPECT_EQ(d.boton("✕"), "boton");
  }
  {
    Detalle d(p, "nas");
    for (const char* t : {"por un servidor intermedio (relay) · 13 ms", "1.3.0", "10.0.0.1", "oficina",
                          "caduca en 0 días", "IPv4 no puesta: choca con Ethernet (10.0.0.0/8)"})
      EXPECT_TRUE(d.hay(t)) << t;
    EXPECT_FALSE(d.hay("este equipo"));
    EXPECT_EQ(d.boton("Editar"), "boton");
    EXPECT_EQ(d.boton("Revocar…"), "boton");
  }
  {
    // Sin vista: sin conexión y sin versión; caducado, 0 días.
    Detalle d(p, "tele");
    for (const char* t : {"sin conexión", "?", "caduca en 0 días"}) EXPECT_TRUE(d.hay(t)) << t;
  }
}

TEST(DetalleDeEquipo, LaNotaDelChoqueSoloSiNoEstaPuesta) {
  struct Caso {
    const char* ipv4;
    bool instalada;
    bool con_choque;
    bool nota;
  };
  // The note needs three things at once: an assigned IPv4, an address that is not installed, and
  // at least one clash. Each of the last three rows removes exactly one of them.
  const Caso casos[] = {
      {"10.0.0.1", false, true, true},
      {"10.0.0.1", true, true, false},
      {"10.0.0.1", false, false, false},
      {"", false, true, false},
  };
  for (const auto& c : casos) {
    auto r = red();
    auto& nas = r.equipos[1];
    nas.ipv4 = c.ipv4;
    nas.vista = proto::Vista{};
    nas.vista->info = proto::Info{};
    nas.vista->info->ipv4 = proto::EstadoIpv4{c.instalada, {}};
    if (c.con_choque) nas.vista->info->ipv4->choques = {proto::Choque{ip(10, 0, 0, 0), 8, "wlan0"}};
    const Panel p = panel_con(r);
    Detalle d(p, "nas");
    EXPECT_EQ(d.hay("IPv4 no puesta: choca con wlan0 (10.0.0.0/8)"), c.nota) << c.ipv4 << c.instalada << c.con_choque;
  }
}

TEST(DetalleDeEquipo, QuienVeEditarYRevocar) {
  struct Caso {
    proto::RolDeEquipo rol;
    std::vector<std::uint32_t> alcance;
    std::vector<std::int32_t> acciones;
    bool ocupado;
    const char* editar;
    const char* revocar;
  };
  // Action 1 brings "Editar" and action 2 brings "Revocar…", but for a delegate the scope must
  // also cover the device's label, here 3. Lacking permission removes the button, while a busy
  // panel keeps it and disables it.
  const Caso casos[] = {
      {proto::RolDeEquipo::Miembro, {}, {}, false, "", ""},
      {proto::RolDeEquipo::AdminPrincipal, {}, {}, true, "boton_desactivado", "boton_desactivado"},
      {proto::RolDeEquipo::AdminDelegado, {3}, {1, 2}, false, "boton", "boton"},
      {proto::RolDeEquipo::AdminDelegado, {3}, {2}, false, "", "boton"},
      // Su alcance no cubre la etiqueta de «nas»: ni una cosa ni otra.
      {proto::RolDeEquipo::AdminDelegado, {7}, {1, 2}, false, "", ""},
  };
  for (const auto& c : casos) {
    auto r = red();
    r.rol = c.rol;
    r.alcance = c.alcance;
    r.acciones = c.acciones;
    Panel p = panel_con(r);
    p.ocupado = c.ocupado;
    Detalle d(p, "nas");
    EXPECT_EQ(d.boton("Editar"), c.editar) << int(c.rol) << c.ocupado;
    EXPECT_EQ(d.boton("Revocar…"), c.revocar) << int(c.rol) << c.ocupado;
    // "Copiar" y "✕" siempre.
    EXPECT_EQ(d.boton("Copiar"), "boton");
    EXPECT_EQ(d.boton("✕"), "boton");
  }
}

TEST(DetalleDeEquipo, BotonesMandan) {
  Panel p = panel_con(red());
  Detalle d(p, "nas");
  const std::string hex = hexadecimal(llave(2));
  ASSERT_EQ(hex.size(), 64u);
  // The key is shown shortened, with its first 12 and last 12 digits (52 to 63), but "Copiar" must
  // send all 64.
  EXPECT_TRUE(d.hay(hex.substr(0, 12) + "…" + hex.substr(52)));
  ASSERT_TRUE(d.s.clic_en("Copiar"));
  ASSERT_TRUE(d.s.clic_en("Editar"));
  ASSERT_TRUE(d.s.clic_en("Revocar…"));
  ASSERT_TRUE(d.s.clic_en("✕"));
  // Messages come in the order of the clicks, so the indexes below follow the four clicks above.
  const auto m = mensajes(d.s);
  ASSERT_EQ(m.size(), 4u);
  EXPECT_EQ(m[0].si<MensajePanel::Copiar>()->texto, hex);
  EXPECT_EQ(m[1].si<MensajePanel::AbrirEdicion>()->nombre, "nas");
  const auto* op = std::get_if<Operacion::RevocarEquipos>(&m[2].si<MensajePanel::Pedir>()->operacion.forma);
  ASSERT_TRUE(op);
  EXPECT_EQ(op->nombres, std::vector<std::string>{"nas"});
  ASSERT_TRUE(m[3].si<MensajePanel::VerEquipo>());
  // Closing the detail uses the same message as opening it, only without a key.
  EXPECT_FALSE(m[3].si<MensajePanel::VerEquipo>()->llave);
}

// Lo que enseña la ficha y lo que hace "Guardar" por cada forma de rellenarla.
TEST(FichaDeEquipo, LineasYGuardar) {
  // Each case sets either `motivo` or `cambios`. With no `motivo` the loop dereferences `cambios`,
  // so a new row must fill one of them. An empty `motivo` is not the same as none: "Guardar" is
  // disabled because nothing changed, and no reason is shown.
  struct Caso {
    const char* nombre;
    std::function<void(proto::RespuestaApi&, EdicionEquipo&)> preparar;
    const char* linea;          // la del estado de la IPv4
    const char* usar;           // el botón "Usar …", vacío si no hay
    const char* libres;         // la cuenta
    std::optional<std::string> motivo;        // desactivado con este motivo
    std::optional<CambiosEquipo> cambios;     // activo con estos cambios
  };
  using E = Ipv4Elegida::Tipo;
  const Caso casos[] = {
      {"sin cambios", [](auto&, auto&) {}, "Es la que ya tiene.", "", "Libres en 10.0.0.0/30: 1 de 2.", "", {}},
      {"otra libre", [](auto&, auto& f) { f.ipv4 = "10.0.0.2"; }, "Libre en la red.", "",
       "Libres en 10.0.0.0/30: 1 de 2.", {}, CambiosEquipo{{}, {}, Ipv4Elegida{E::Fija, ip(10, 0, 0, 2)}}},
      {"vaciada", [](auto&, auto& f) { f.ipv4 = ""; }, "Solo IPv6 (lo normal).", "Usar 10.0.0.2",
       "Libres en 10.0.0.0/30: 1 de 2.", {}, CambiosEquipo{{}, {}, Ipv4Elegida{E::Ninguna, 0}}},
      {"vaciada con todas gastadas",
       [](auto& r, auto& f) {
         // «tele» takes the other address, so nothing is free and there is no "Usar …" button to
         // offer.
         r.equipos[2].ipv4 = "10.0.0.2";
         r.equipos[1].ipv4 = "10.0.0.1";
         f.ipv4 = "";
       },
       "Solo IPv6 (lo normal).", "", "Libres en 10.0.0.0/30: 0 de 2.", {},
       CambiosEquipo{{}, {}, Ipv4Elegida{E::Ninguna, 0}}},
      {"fuera", [](auto&, auto& f) { f.ipv4 = "10.0.0.3"; }, "Fuera del rango de la red (10.0.0.0/30).", "",
       "Libres en 10.0.0.0/30: 1 de 2.", "Revisa la IPv4.", {}},
      {"la base", [](auto&, auto& f) { f.ipv4 = "10.0.0.0"; }, "Fuera del rango de la red (10.0.0.0/30).", "",
       "Libres en 10.0.0.0/30: 1 de 2.", "Revisa la IPv4.", {}},
      {"ocupada",
       [](auto& r, auto& f) {
         r.equipos[2].ipv4 = "10.0.0.2";
         f.ipv4 = "10.0.0.2";
       },
       "Ocupada: la tiene «tele».", "", "Libres en 10.0.0.0/30: 0 de 2.", "Revisa la IPv4.", {}},
      {"mal escrita", [](auto&, auto& f) { f.ipv4 = "010.0.0.1"; }, "No es una IPv4.", "",
       "Libres en 10.0.0.0/30: 1 de 2.", "Revisa la IPv4.", {}},
      // Una IPv4 rara que ya tenía no impide guardar el resto.
      {"mala pero la de siempre",
       [](auto&, auto& f) {
         // Changes both the current and the opening value, so the address is invalid but
         // unchanged. It gets its warning line, yet only the new name goes into the changes.
         f.ipv4 = f.ipv4_al_abrir = "10.0.0.9";
         f.nombre_nuevo = "nas2";
       },
       "Fuera del rango de la red (10.0.0.0/30).", "", "Libres en 10.0.0.0/30: 1 de 2.", {},
       CambiosEquipo{"nas2", {}, {}}},
      // Sin nombre manda el nombre, antes que la IPv4.
      {"sin nombre",
       [](auto&, auto& f) {
         // Both fields are wrong on purpose, to fix which reason wins; the IPv4 line still shows
         // its own warning.
         f.nombre_nuevo = "";
         f.ipv4 = "10.0.0.3";
       },
       "Fuera del rango de la red (10.0.0.0/30).", "", "Libres en 10.0.0.0/30: 1 de 2.", "Escribe un nombre.", {}},
      {"otro nombre", [](auto&, auto& f) { f.nombre_nuevo = "nas2"; }, "Es la que ya tiene.", "",
       "Libres en 10.0.0.0/30: 1 de 2.", {}, CambiosEquipo{"nas2", {}, {}}},
      // Las mismas etiquetas en otro orden no son un cambio; otras, en el
      // orden en que se marcaron.
      {"mismas etiquetas",
       [](auto&, auto& f) {
         // Opening {3, 7} against current {7, 3}: the comparison ignores order, so there is
         // nothing to save.
         f.etiquetas_al_abrir = {3, 7};
         f.etiquetas = {7, 3};
       },
       "Es la que ya tiene.", "", "Libres en 10.0.0.0/30: 1 de 2.", "", {}},
      {"otras etiquetas", [](auto&, auto& f) { f.etiquetas = {7, 3}; }, "Es la que ya tiene.", "",
       "Libres en 10.0.0.0/30: 1 de 2.", {}, CambiosEquipo{{}, "taller,oficina", {}}},
      {"sin etiquetas", [](auto&, auto& f) { f.etiquetas = {}; }, "Es la que ya tiene.", "",
       "Libres en 10.0.0.0/30: 1 de 2.", {}, CambiosEquipo{{}, "", {}}},
      // Una etiqueta que ya no está en el catálogo va con su número.
      {"etiqueta sin nombre", [](auto&, auto& f) { f.etiquetas = {3, 12}; }, "Es la que ya tiene.", "",
       "Libres en 10.0.0.0/30: 1 de 2.", {}, CambiosEquipo{{}, "oficina,#12", {}}},
  };
  for (const auto& c : casos) {
    auto r = red();
    EdicionEquipo f = ficha_de_nas();
    // Must run before panel_con and the assignment to p.edicion, since both take what the case has
    // prepared.
    c.preparar(r, f);
    Panel p = panel_con(r);
    p.edicion = f;
    Detalle d(p, "nas");
    EXPECT_TRUE(d.hay(c.linea)) << c.nombre;
    EXPECT_TRUE(d.hay(c.libres)) << c.nombre;
    if (*c.usar) {
      EXPECT_EQ(d.boton(c.usar), "boton") << c.nombre;
    } else {
      // rfind with position 0 returns 0 only if the text starts with "Usar ", so this rules out a
      // suggestion for any address, not just the expected one.
      for (const auto& h : d.s.todos()) EXPECT_NE(h.texto.rfind("Usar ", 0), 0u) << c.nombre << ": " << h.texto;
    }
    // The action is computed directly to see its reason or message, and then compared with the
    // button that the view really draws, so the two can't drift apart.
    const AccionBoton a = accion_guardar(p, f);
    if (c.motivo) {
      ASSERT_TRUE(a.motivo()) << c.nombre;
      EXPECT_EQ(*a.motivo(), *c.motivo) << c.nombre;
      EXPECT_EQ(d.boton("Guardar"), "boton_desactivado") << c.nombre;
      if (!c.motivo->empty()) {
        EXPECT_TRUE(d.hay(*c.motivo)) << c.nombre;
      }
    } else {
      ASSERT_TRUE(a.mensaje()) << c.nombre;
      const auto* op = std::get_if<Operacion::GuardarEquipo>(&a.mensaje()->si<MensajePanel::Pedir>()->operacion.forma);
      ASSERT_TRUE(op) << c.nombre;
      // The operation names the device by its current name even when the change renames it to
      // "nas2"; the new name travels only in `cambios`.
      EXPECT_EQ(op->nombre, "nas") << c.nombre;
      EXPECT_EQ(op->cambios, *c.cambios) << c.nombre;
      EXPECT_EQ(d.boton("Guardar"), "boton") << c.nombre;
    }
    // Ni "Editar" ni "Revocar…" con la ficha abierta.
    EXPECT_EQ(d.boton("Editar"), "") << c.nombre;
  }
}

TEST(FichaDeEquipo, SinRangoNoHayEntradaDeIpv4) {
  for (std::uint32_t prefijo : {0u, 31u, 32u}) {
    Panel p = panel_con(red(prefijo));
    p.edicion = ficha_de_nas();
    Detalle d(p, "nas");
    EXPECT_TRUE(d.hay("Esta red no tiene rango IPv4: sus equipos usan solo IPv6.")) << prefijo;
    EXPECT_FALSE(d.hay("IPv4 (vacío: solo IPv6)")) << prefijo;
    EXPECT_FALSE(d.hay("Es la que ya tiene.")) << prefijo;
  }
}

TEST(FichaDeEquipo, AlcanceDelDelegado) {
  auto r = red();
  r.rol = proto::RolDeEquipo::AdminDelegado;
  r.alcance = {3};
  // Action 1 alone is enough to edit, so what blocks saving in these cases is the labels or the
  // name, not a missing permission.
  r.acciones = {1};
  struct Caso {
    std::vector<std::uint32_t> etiquetas;
    std::string nombre_nuevo;
    std::string motivo;
  };
  // Every chosen label must be in the scope {3}: {3, 7} is refused because of 7, although 3 is
  // allowed. An empty selection has its own reason, since it would leave the device outside the
  // delegate's scope.
  const Caso casos[] = {
      {{}, "nas", "Elige al menos una etiqueta de tu alcance."},
      {{3, 7}, "nas", "Esas etiquetas quedan fuera de tu alcance."},
      // Sin nombre va antes que el alcance.
      {{}, "", "Escribe un nombre."},
  };
  for (const auto& c : casos) {
    Panel p = panel_con(r);
    EdicionEquipo f = ficha_de_nas();
    f.etiquetas = c.etiquetas;
    f.nombre_nuevo = c.nombre_nuevo;
    p.edicion = f;
    const AccionBoton a = accion_guardar(p, f);
    ASSERT_TRUE(a.motivo());
    EXPECT_EQ(*a.motivo(), c.motivo);
    Detalle d(p, "nas");
    EXPECT_TRUE(d.hay(c.motivo));
    // Solo las etiquetas de su alcance tienen botón.
    EXPECT_EQ(d.boton("oficina"), "boton");
    EXPECT_EQ(d.boton("taller"), "");
  }
}

TEST(FichaDeEquipo, LineaDelPing) {
  proto::Pong sin_info;
  proto::Pong info_sin_ipv4;
  info_sin_ipv4.info = proto::Info{};
  auto con_ipv4 = [](bool instalada, std::vector<proto::Choque> choques) {
    proto::Pong x;
    x.info = proto::Info{};
    x.info->ipv4 = proto::EstadoIpv4{instalada, std::move(choques)};
    return x;
  };
  proto::Pong con_error;
  con_error.error = "sin camino";
  const proto::Choque choque{ip(10, 0, 0, 0), 24, "Ethernet"};
  struct Caso {
    EstadoPing ping;
    const char* linea;
  };
  // The ping can fail in two ways, as a Fallo or as a Pong carrying an error, and both give the
  // same sentence with their own text. Likewise, a reply without info and one with info but no
  // IPv4 state read the same. An empty clash list gives two different lines depending on whether
  // the address is installed.
  const Caso casos[] = {
      {PingEsperando{}, "Preguntando a «nas» si ahí choca con algo…"},
      {Fallo{"tiempo agotado"}, "«nas» no responde (tiempo agotado): no se puede saber si ahí choca con algo."},
      {con_error, "«nas» no responde (sin camino): no se puede saber si ahí choca con algo."},
      {sin_info, "«nas» no informa de su IPv4 (versión anterior)."},
      {info_sin_ipv4, "«nas» no informa de su IPv4 (versión anterior)."},
      {con_ipv4(false, {choque}),
       "En «nas» el rango choca con Ethernet (10.0.0.0/24): ahí no podría usar IPv4 de esta red hasta quitar ese "
       "choque."},
      {con_ipv4(true, {}), "En «nas» la IPv4 está puesta y no choca con nada."},
      {con_ipv4(false, {}), "En «nas» el rango de la red no choca con nada."},
  };
  for (const auto& c : casos) {
    Panel p = panel_con(red());
    EdicionEquipo f = ficha_de_nas();
    // La línea nombra al equipo como estaba, no como se está escribiendo.
    f.nombre_nuevo = "nas-nuevo";
    p.edicion = f;
    p.ping = c.ping;
    Detalle d(p, "nas");
    EXPECT_TRUE(d.hay(c.linea)) << c.linea;
  }
}

TEST(FichaDeEquipo, OcupadoApagaLasEtiquetasPeroNoGuardar) {
  Panel p = panel_con(red());
  EdicionEquipo f = ficha_de_nas();
  // Clearing the address gives "Guardar" a change to save and makes the "Usar" suggestion appear;
  // with the untouched form "Guardar" would be disabled for having no changes, busy or not.
  f.ipv4 = "";
  p.edicion = f;
  p.ocupado = true;
  Detalle d(p, "nas");
  EXPECT_EQ(d.boton("oficina"), "boton_desactivado");
  EXPECT_EQ(d.boton("taller"), "boton_desactivado");
  EXPECT_EQ(d.boton("Guardar"), "boton");
  EXPECT_EQ(d.boton("Cancelar"), "boton");
  EXPECT_EQ(d.boton("Usar 10.0.0.2"), "boton");
}

TEST(FichaDeEquipo, ControlesMandan) {
  Panel p = panel_con(red());
  EdicionEquipo f = ficha_de_nas();
  f.ipv4 = "";
  p.edicion = f;
  Detalle d(p, "nas");
  // Uses pulsar rather than clic_en because the label names can also appear as plain text in the
  // detail.
  ASSERT_TRUE(d.pulsar("taller"));
  ASSERT_TRUE(d.pulsar("oficina"));
  ASSERT_TRUE(d.pulsar("Usar 10.0.0.2"));
  ASSERT_TRUE(d.pulsar("Cancelar"));
  ASSERT_TRUE(d.pulsar("Guardar"));
  auto m = mensajes(d.s);
  ASSERT_EQ(m.size(), 5u);
  // The clicks are only recorded and don't alter the panel, whose labels stay at {3}. So "taller"
  // asks to be marked (true), "oficina" to be unmarked (false), and "Guardar" still sees the
  // emptied IPv4.
  EXPECT_EQ(m[0].si<MensajePanel::EtiquetaEquipo>()->id, 7u);
  EXPECT_TRUE(m[0].si<MensajePanel::EtiquetaEquipo>()->si);
  EXPECT_EQ(m[1].si<MensajePanel::EtiquetaEquipo>()->id, 3u);
  EXPECT_FALSE(m[1].si<MensajePanel::EtiquetaEquipo>()->si);
  EXPECT_EQ(m[2].si<MensajePanel::Ipv4Equipo>()->texto, "10.0.0.2");
  EXPECT_TRUE(m[3].si<MensajePanel::CerrarEdicion>());
  EXPECT_TRUE(m[4].si<MensajePanel::Pedir>());
  // Escribir en el nombre y en la IPv4 manda cada texto.
  auto nombre = d.s.por_texto("nas");
  // "nas" is also the title and the name shown in the detail, so the text alone may find another
  // element; the loop picks the input field.
  for (auto& h : d.s.todos())
    if (h.tipo == "entrada" && h.texto == "nas") nombre = h;
  ASSERT_TRUE(nombre);
  d.s.clic(nombre->centro());
  // The click leaves the cursor wherever it landed in the text. Moving to the end first makes the
  // result "nas2" whatever the field's width.
  d.s.tecla(telar::Tecla::Fin);
  d.s.escribir("2");
  // The list has to be read again, as the earlier one was taken before typing. Only the last
  // message matters here, and it carries the whole text of the field rather than the key typed.
  m = mensajes(d.s);
  ASSERT_TRUE(m.back().si<MensajePanel::NombreEquipo>());
  EXPECT_EQ(m.back().si<MensajePanel::NombreEquipo>()->texto, "nas2");
}

}  // namespace
}  // namespace panel
