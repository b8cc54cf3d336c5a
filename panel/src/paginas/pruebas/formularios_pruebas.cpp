// Los formularios modales: lo que muestran, sus acciones principales con sus
// motivos, y cada uno rellenado en el simulador como lo haría una persona,
// hasta la operación que espera confirmación y sus palabras.
#include <gtest/gtest.h>

#include "apoyo.hpp"
#include "paginas/formularios.hpp"
#include "panel/palabras.hpp"

namespace panel {
namespace {

using namespace prueba;
using P = std::vector<std::string>;

// Una ventana cuyos mensajes pasan por la actualización de verdad (sin
// correr sus encargos).
Ventana ventana_con(Panel p, Formulario f) {
  // The form is set on the panel before the window takes it by move, so the tests start with the
  // form already open over the page.
  p.formulario = f;
  return Ventana(std::move(p), 1, [](Panel& q, MensajePanel m) {
    (void)q.actualizar(std::move(m));
    // The errands that actualizar returns are dropped and an empty task goes back instead. A press
    // therefore changes the panel and may leave an operation pending, but nothing is carried out,
    // and the tests check what was asked for, not its outcome.
    return telar::Tarea{};
  });
}

// A reference to the panel living inside the window, not a copy: each call sees the state left by
// the latest click or key. The panel passed to ventana_con was moved away and is no use
// afterwards.
Panel& estado(Ventana& v) { return v.app->panel; }

// El último control con ese texto: el formulario va encima de la página, y
// después de ella en el árbol.
std::optional<telar::Hallado> ultimo(Ventana& v, std::string_view texto) {
  // The walk does not stop at the first match: each later one overwrites r, so the last in the
  // tree remains. Options of an open list are skipped because they can carry the same text as a
  // control; elegir looks for those itself.
  std::optional<telar::Hallado> r;
  for (const auto& h : v.sim.todos())
    if (h.texto == texto && h.tipo != "opcion") r = h;
  return r;
}
// El último botón con ese texto, activo o no.
std::optional<telar::Hallado> boton(Ventana& v, std::string_view texto) {
  // Narrower than ultimo: only the two button types count, so a title or a plain text with the
  // same words is not taken for the button. The disabled type is let in so that a test can compare
  // `tipo` and tell both states apart.
  std::optional<telar::Hallado> r;
  for (const auto& h : v.sim.todos())
    if (h.texto == texto && (h.tipo == "boton" || h.tipo == "boton_desactivado")) r = h;
  return r;
}
bool pulsar(Ventana& v, std::string_view texto) {
  // It clicks at the centre of whatever ultimo finds, disabled or not. True means only that the
  // text was there, not that the press had any effect, so the callers go on to check the state,
  // the messages or the pending words.
  auto h = ultimo(v, texto);
  if (!h) return false;
  v.sim.clic(h->centro());
  return true;
}

// Pulsa la entrada que muestra `visible` (su valor o su marcador) y escribe.
void escribir_en(Ventana& v, std::string_view visible, std::string_view texto) {
  auto h = ultimo(v, visible);
  // In a helper that returns void, ASSERT_TRUE leaves only the helper. The calling test goes on
  // with nothing written, and its later checks may fail for that same cause.
  ASSERT_TRUE(h) << visible;
  // The click gives the entry the focus and the typing goes there, after what it already held:
  // with "1" in the entry, typing "a2b" leaves "12" once the letters are dropped. A test can keep
  // typing in the same entry without clicking again.
  v.sim.clic(h->centro());
  v.sim.escribir(texto);
}

// Works a drop-down as two clicks, one to open it and one on the option. `cerrada` is the text the
// list shows while closed, that is, its present choice, so it changes after each pick.
void elegir(Ventana& v, std::string_view cerrada, std::string_view opcion) {
  std::optional<telar::Hallado> lista;
  for (const auto& h : v.sim.todos())
    if (!lista && h.tipo == "desplegable" && h.texto == cerrada) lista = h;
  ASSERT_TRUE(lista) << cerrada;
  v.sim.clic(lista->centro());
  // The tree is walked again because the options are looked for only once the list is open; what
  // was read before the click would not show them.
  std::optional<telar::Hallado> o;
  for (const auto& h : v.sim.todos())
    if (h.tipo == "opcion" && h.texto == opcion) o = h;
  if (!o) {
    // On a miss, the options on view are joined into the failure message, so a changed label can
    // be told from a list that did not open. FAIL returns from the helper, so `o` has a value at
    // the click below.
    std::string vistas;
    for (const auto& h : v.sim.todos())
      if (h.tipo == "opcion") vistas += h.texto + "|";
    FAIL() << opcion << " no está entre " << vistas;
  }
  v.sim.clic(o->centro());
}

// An empty result covers two cases: nothing pending, or an operation without words of its own. The
// tests compare with a full list, so either case makes them fail.
P palabras_pendientes(Ventana& v) {
  const auto& p = estado(v).pendiente;
  if (!p) return {};
  return palabras_de_operacion(p->operacion).value_or(P{});
}

// Tells three states apart in one string: "<activa>" when there is no reason and the button works,
// a sentence when it is disabled and says why, and "" when it is disabled without saying why, as
// happens while the panel is busy.
std::string motivo(const AccionBoton& a) { return a.motivo() ? *a.motivo() : "<activa>"; }

TEST(FormularioDeInvitacion, RellenadoYPedido) {
  Ventana v = ventana_con(principal(), Formulario::Invitar);
  EXPECT_TRUE(v.hay("Añadir un equipo"));
  EXPECT_TRUE(v.hay("Crea un código de un solo uso. En el equipo nuevo basta con «tavro unirse CÓDIGO»."));
  // The spaces and the capital are deliberate input: the state must hold "tableta", trimmed and in
  // lower case.
  escribir_en(v, "el de su sistema", "  Tableta ");
  ASSERT_TRUE(pulsar(v, "taller"));
  escribir_en(v, "1", "a2b");
  escribir_en(v, "los de la red", "7");
  auto aprobar = v.sim.por_texto("Aprobar cada equipo aquí");
  ASSERT_TRUE(aprobar);
  v.sim.clic(aprobar->centro());
  EXPECT_EQ(estado(v).invitacion_nombre, "tableta");
  EXPECT_EQ(estado(v).invitacion_usos, "12") << "solo las cifras";
  EXPECT_TRUE(v.hay("12"));
  ASSERT_TRUE(pulsar(v, "Crear invitación"));
  ASSERT_TRUE(estado(v).pendiente);
  // The pending operation is a bare Invitar with no data in it. The details stay in the form's
  // fields on the panel, and that is why the words are built below from the whole panel and not
  // from the operation.
  EXPECT_EQ(estado(v).pendiente->operacion, Operacion(Operacion::Invitar{}));
  // The "10m" after --caduca was never touched in this test: it is the form's starting value. The
  // other values come from the steps above, in the fixed order that the command expects here.
  EXPECT_EQ(palabras_de_invitacion(estado(v)),
            (P{"invitar", "--nombre", "tableta", "--etiquetas", "taller", "--caduca", "10m", "--usos", "12", "--dias", "7",
               "--aprobar"}));
}

TEST(FormularioDeInvitacion, AlcanceOcupadoYSinEtiquetas) {
  // For a delegate the labels are compulsory and must lie within the allowed reach. Label 7 alone
  // is accepted; adding 9, which is outside, is enough to refuse the whole set.
  Panel d = delegado();
  EXPECT_EQ(motivo(accion_crear_invitacion(d)), "Elige al menos una etiqueta de tu alcance.");
  d.invitacion_etiquetas = {7};
  EXPECT_EQ(motivo(accion_crear_invitacion(d)), "<activa>");
  d.invitacion_etiquetas = {7, 9};
  EXPECT_EQ(motivo(accion_crear_invitacion(d)), "Esas etiquetas quedan fuera de tu alcance.");
  // The labels are still {7, 9}, which a moment ago gave a reason. Now the reason is empty, so
  // being busy is looked at before the labels.
  d.ocupado = true;
  EXPECT_EQ(motivo(accion_crear_invitacion(d)), "");

  // Un delegado ve solo las fichas de su alcance y la línea de su alcance.
  Ventana w = ventana_con(delegado(), Formulario::Invitar);
  EXPECT_TRUE(w.hay("Como administrador delegado, con etiquetas de tu alcance: oficina, taller."));
  EXPECT_TRUE(w.hay("oficina"));
  EXPECT_FALSE(w.hay("casa"));
  EXPECT_TRUE(w.hay("Elige al menos una etiqueta de tu alcance."));

  auto r = respuesta_base();
  r.rol = proto::RolDeEquipo::AdminPrincipal;
  // With no labels in the catalogue the form explains who defines them, yet the principal
  // administrator can still create the invitation: labels are required of a delegate, not here.
  r.catalogo.clear();
  Ventana s = ventana_con(con_respuesta(r), Formulario::Invitar);
  EXPECT_TRUE(s.hay("La red aún no tiene etiquetas: las define el administrador principal, en Política → Avanzado."));
  EXPECT_EQ(boton(s, "Crear invitación")->tipo, "boton");

  // Ocupado: las fichas no hacen nada, el botón sin motivo, "Cancelar" vivo.
  Ventana o = ventana_con(ocupado(principal()), Formulario::Invitar);
  // The label chips appear in the tree as buttons, so `boton` finds them and their type shows that
  // they are disabled along with the main action.
  EXPECT_EQ(boton(o, "oficina")->tipo, "boton_desactivado");
  EXPECT_EQ(boton(o, "Crear invitación")->tipo, "boton_desactivado");
  EXPECT_EQ(boton(o, "Cancelar")->tipo, "boton");
}

TEST(FormularioDeInvitacion, EnCurso) {
  Panel p = principal();
  // An invitation with no code yet and no result: the form must show the progress view in place of
  // the fields, with "Preparando…" where the code will go.
  p.invitacion.emplace();
  {
    Ventana v = ventana_con(std::move(p), Formulario::Invitar);
    EXPECT_TRUE(v.hay("Invitación"));
    EXPECT_TRUE(v.hay("Preparando…"));
    EXPECT_TRUE(v.hay("Esperando a que la canjeen…"));
    EXPECT_TRUE(v.hay("Cancelar la invitación"));
    // Hiding clears only `formulario`. The invitation stays in the panel, so it goes on without
    // its card.
    ASSERT_TRUE(pulsar(v, "Ocultar"));
    EXPECT_FALSE(estado(v).formulario);
    EXPECT_TRUE(estado(v).invitacion) << "ocultar no la para";
  }
  Panel q = principal();
  // `inv` refers to the inside of `q`, so it has to be filled in before `q` is moved into the
  // window.
  auto& inv = q.invitacion.emplace();
  inv.codigo = "K7Q2-PM4X";
  inv.unidos = {"tableta"};
  inv.fallidos = {"ab12 cd34"};
  inv.por_aprobar = proto::PorAprobar{};
  inv.por_aprobar->nombre = "movil-ana";
  inv.por_aprobar->huella = "7f3a 19c2";
  Ventana v = ventana_con(std::move(q), Formulario::Invitar);
  EXPECT_FALSE(v.hay("Preparando…"));
  for (const char* t : {"tavro unirse K7Q2-PM4X", "«tableta» se unió a la red.",
                        "Intento con un código incorrecto (huella: ab12 cd34).", "«movil-ana» pide unirse", "7f3a 19c2",
                        "Apruébalo solo si coincide con la que muestra ese equipo."})
    EXPECT_TRUE(v.hay(t)) << t;
  ASSERT_TRUE(pulsar(v, "Copiar"));
  ASSERT_TRUE(pulsar(v, "Aprobar"));
  // The messages come in the order of the presses. Copying carries the full command, "tavro
  // unirse" plus the code, not the bare code. Approving also goes through the update, which is why
  // the request is gone from the view below.
  const auto m = v.mensajes();
  ASSERT_EQ(m.size(), 2u);
  EXPECT_EQ(m[0].si<MensajePanel::Copiar>()->texto, "tavro unirse K7Q2-PM4X");
  EXPECT_TRUE(m[1].si<MensajePanel::ResponderAprobacion>()->si);
  EXPECT_FALSE(v.hay("«movil-ana» pide unirse")) << "aprobar la quita de la vista";
}

TEST(FormularioDeInvitacion, ComoTermina) {
  struct Caso {
    std::optional<std::uint8_t> motivo;
    std::optional<std::string> error;
    const char* texto;
  };
  // Without an error, the numeric reason picks the sentence: 0 used up, 1 expired, 2 cancelled, 3
  // too many failed attempts. With neither reason nor error a general sentence is shown, and an
  // error without a reason is shown word for word.
  const Caso casos[] = {{std::nullopt, std::nullopt, "La invitación terminó."},
                        {0, std::nullopt, "La invitación se usó por completo."},
                        {1, std::nullopt, "La invitación caducó."},
                        {2, std::nullopt, "Invitación cancelada."},
                        {3, std::nullopt, "Se anuló por demasiados intentos fallidos."},
                        {std::nullopt, std::string("el código ya no vale"), "el código ya no vale"}};
  for (const auto& c : casos) {
    Panel p = principal();
    auto& inv = p.invitacion.emplace();
    inv.terminada = c.motivo;
    // Each case sets a result, including the first, where `terminada` is empty: the result alone
    // is enough to leave the waiting view and offer "Otra invitación".
    inv.resultado = FinDeEjecucion{c.error};
    Ventana v = ventana_con(std::move(p), Formulario::Invitar);
    EXPECT_TRUE(v.hay(c.texto)) << c.texto;
    EXPECT_TRUE(v.hay("Otra invitación"));
    EXPECT_TRUE(v.hay("Listo"));
    EXPECT_FALSE(v.hay("Esperando a que la canjeen…"));
  }
}

TEST(FormularioDeRegla, ServiciosYMotivos) {
  struct Caso {
    std::uint8_t servicio;
    std::uint8_t protocolo;
    std::string puertos;
    std::string motivo;
    P palabras;  // tras "red politica"
  };
  const std::string malos = "Escribe los puertos (1-65535); un rango, con guion.";
  // The two lists sit on either side of the limit of 32 ports. p32 runs from 1001 to 1032 and is
  // accepted; p33 is the same list with 2000 added, 33 in all, and is refused.
  std::string p32, p33;
  for (int i = 1; i <= 33; ++i) (i <= 32 ? p32 : p33) += std::to_string(1000 + i) + ",";
  // This must come before the pop_back: p32 still ends in a comma here, so the result ends in
  // "1032,2000". Afterwards it would end in "10322000", a single number out of range, and the
  // limit on the count would not be tested.
  p33 = p32 + "2000";
  p32.pop_back();
  // Services 2 and 5 bring their own ports, so the entry can be empty. Service 6 reads the
  // protocol (0 tcp, 1 udp) and the typed ports, whose spaces vanish from the words. The refused
  // rows cover an empty entry, the numbers just outside 1-65535, a range written backwards and one
  // port too many.
  const Caso casos[] = {
      {2, 0, "", "<activa>", {"permitir", "*", "*", "tcp/22"}},
      {5, 0, "", "<activa>", {"permitir", "*", "*", "tcp/80,443"}},
      {6, 0, "8080, 8000-8100", "<activa>", {"permitir", "*", "*", "tcp/8080,8000-8100"}},
      {6, 1, "53", "<activa>", {"permitir", "*", "*", "udp/53"}},
      {6, 0, "", malos, {}},
      {6, 0, "0", malos, {}},
      {6, 0, "65536", malos, {}},
      {6, 0, "90-80", malos, {}},
      {6, 0, p33, malos, {}},
      {6, 0, p32, "<activa>", {}},
  };
  for (const auto& c : casos) {
    Panel p = principal();
    p.regla_servicio = c.servicio;
    p.regla_protocolo = c.protocolo;
    p.regla_puertos = c.puertos;
    const auto a = accion_anadir_regla(p);
    EXPECT_EQ(motivo(a), c.motivo) << c.puertos;
    // An empty `palabras` means that the words are not checked. That holds for the refused rows
    // and also for p32, where only acceptance matters.
    if (!c.palabras.empty()) {
      ASSERT_TRUE(a.mensaje());
      P esperadas{"red", "politica"};
      esperadas.insert(esperadas.end(), c.palabras.begin(), c.palabras.end());
      EXPECT_EQ(palabras_de_operacion(a.mensaje()->si<MensajePanel::Pedir>()->operacion), esperadas);
    }
  }
}

// The base answer with just the role changed. Its device names, such as sobremesa, are the ones
// picked from the lists in the next test.
Panel principal_pequena() {
  auto r = respuesta_base();
  r.rol = proto::RolDeEquipo::AdminPrincipal;
  return con_respuesta(std::move(r));
}

TEST(FormularioDeRegla, RellenadoYPedido) {
  Ventana v = ventana_con(principal_pequena(), Formulario::Regla);
  EXPECT_TRUE(v.hay("Añadir una regla"));
  EXPECT_TRUE(v.hay("Todos los equipos pueden conectar con todos los equipos · SSH (22)"));
  elegir(v, "Todos los equipos", "«oficina»");
  elegir(v, "Todos los equipos", "@sobremesa");
  elegir(v, "SSH (22)", "Otro puerto…");
  ASSERT_TRUE(v.hay("TCP"));
  EXPECT_TRUE(v.hay("Escribe los puertos (1-65535); un rango, con guion."));
  escribir_en(v, "8080, 8000-8100", "8080, 8000-8100");
  // The sentence follows the fields as they change, and names a label and a single device
  // differently. In the words below the label loses its quotes, while the device keeps its @,
  // which is what tells one from the other.
  EXPECT_TRUE(v.hay("Los equipos «oficina» pueden conectar con el equipo «sobremesa» · TCP 8080, 8000-8100"));
  ASSERT_TRUE(pulsar(v, "Añadir"));
  EXPECT_EQ(palabras_pendientes(v), (P{"red", "politica", "permitir", "oficina", "@sobremesa", "tcp/8080,8000-8100"}));
  // Otra plantilla esconde el protocolo y los puertos, que siguen guardados.
  Panel q = principal();
  q.regla_servicio = 6;
  q.regla_puertos = "8080, 8000-8100";
  Ventana w = ventana_con(std::move(q), Formulario::Regla);
  // Changing to a service with fixed ports takes the protocol control out of the tree but leaves
  // the typed text in the state, so it would still be there on going back to "Otro puerto…".
  elegir(w, "Otro puerto…", "Ping");
  EXPECT_FALSE(ultimo(w, "TCP"));
  EXPECT_EQ(estado(w).regla_puertos, "8080, 8000-8100");
}

TEST(FormularioDeRegla, Plantillas) {
  Ventana v = ventana_con(principal(), Formulario::Regla);
  EXPECT_TRUE(v.hay("Elige la etiqueta de los servidores."));
  ASSERT_TRUE(pulsar(v, "Todos se ven"));
  EXPECT_EQ(palabras_pendientes(v), (P{"red", "politica", "abierta"}));
  // Each template gets a window of its own, so the pending operation read afterwards can only come
  // from that press and not from the one before.
  Ventana w = ventana_con(principal(), Formulario::Regla);
  ASSERT_TRUE(pulsar(w, "Solo SSH y ping"));
  EXPECT_EQ(palabras_pendientes(w), (P{"red", "politica", "solo-ssh"}));
  Ventana x = ventana_con(principal(), Formulario::Regla);
  elegir(x, "etiqueta", "taller");
  ASSERT_TRUE(pulsar(x, "Aplicar"));
  EXPECT_EQ(palabras_pendientes(x), (P{"red", "politica", "servidor-central", "taller"}));

  Panel q = principal();
  // A choice is kept as a name and an id, and it can outlive its label. Id 99 is not accepted as a
  // label, so the action gives the same reason as if nothing had been chosen.
  q.regla_servidores = OpcionEtiqueta{"borrada", 99};
  EXPECT_EQ(motivo(accion_servidor_central(q)), "Elige la etiqueta de los servidores.");
  // Again busy goes first: both actions fall back to an empty reason, although the chosen label is
  // still not valid.
  q.ocupado = true;
  EXPECT_EQ(motivo(accion_servidor_central(q)), "");
  EXPECT_EQ(motivo(accion_anadir_regla(q)), "");
  Ventana o = ventana_con(std::move(q), Formulario::Regla);
  EXPECT_EQ(boton(o, "Todos se ven")->tipo, "boton_desactivado");

  auto r = respuesta_base();
  r.rol = proto::RolDeEquipo::AdminPrincipal;
  // This template needs a label for the servers. Without any in the catalogue, the form says where
  // to create one first.
  r.catalogo.clear();
  Ventana s = ventana_con(con_respuesta(r), Formulario::Regla);
  EXPECT_TRUE(s.hay("Servidor central (todos llegan a los servidores, pero no entre ellos): antes, crea su etiqueta en "
                    "Avanzado."));
}

TEST(FormularioDeDelegar, Motivos) {
  struct Caso {
    std::string llave, nombre;
    bool alta, revocar, recursos;
    std::string motivo;
  };
  const std::string k(64, 'a');
  // The checks run in order: key, name, permission. The first row lacks both key and name and only
  // the key is mentioned. A key needs 64 characters, all hexadecimal, so 63 letters plus a "g"
  // fail despite the right length. Upper case is accepted, and any one permission will do: the
  // last row has only the resources one.
  const Caso casos[] = {
      {"", "", true, false, false, "Falta su llave pública."},
      {std::string(63, 'a'), "ana", true, false, false, "Falta su llave pública."},
      {std::string(63, 'a') + "g", "ana", true, false, false, "Falta su llave pública."},
      {k, "", true, false, false, "Falta el nombre."},
      {k, "ana", false, false, false, "Elige al menos un permiso."},
      {k, "ana", true, false, false, "<activa>"},
      {std::string(64, 'F'), "ana", false, false, true, "<activa>"},
  };
  for (const auto& c : casos) {
    Panel p = principal();
    p.delegado_llave = c.llave;
    p.delegado_nombre = c.nombre;
    p.puede_alta = c.alta;
    p.puede_revocar = c.revocar;
    p.puede_recursos = c.recursos;
    EXPECT_EQ(motivo(accion_delegar(p)), c.motivo) << c.llave;
  }
  EXPECT_TRUE(llave_valida(std::string(32, 'a') + std::string(32, 'F')));
}

TEST(FormularioDeDelegar, RellenadoYPedido) {
  Ventana v = ventana_con(principal(), Formulario::Delegar);
  EXPECT_TRUE(v.hay("Delegar la administración"));
  EXPECT_FALSE(v.hay("Debe tener 64 caracteres hexadecimales (tiene 0).")) << "vacía no dice nada bajo la entrada";
  // One character short on purpose. The note under the entry counts what is there, 63, while the
  // button keeps its general reason.
  escribir_en(v, "64 caracteres", std::string(63, 'A'));
  EXPECT_TRUE(v.hay("Debe tener 64 caracteres hexadecimales (tiene 63)."));
  EXPECT_TRUE(v.hay("Falta su llave pública."));
  // The entry still has the focus, so this goes on from the 63 letters already typed. The "B"
  // completes the 64, and the trailing space must not count.
  v.sim.escribir("B ");
  EXPECT_EQ(estado(v).delegado_llave, std::string(63, 'a') + "b") << "recortada y en minúsculas";
  escribir_en(v, "ana", "Eva");
  ASSERT_TRUE(pulsar(v, "oficina"));
  ASSERT_TRUE(pulsar(v, "revocar equipos"));
  ASSERT_TRUE(pulsar(v, "Delegar"));
  ASSERT_TRUE(estado(v).pendiente);
  // "miembros" appears although the test only pressed the revoke permission, so it was on from the
  // start; the 30 days are likewise the form's starting value. The name typed as "Eva" goes out in
  // lower case.
  EXPECT_EQ(palabras_pendientes(v), (P{"admin", "delegar", std::string(63, 'a') + "b", "--nombre", "eva", "--acciones",
                                       "miembros,revocar", "--etiquetas", "oficina", "--dias", "30"}));
}

TEST(FormularioDeRecurso, Motivos) {
  struct Caso {
    std::string nombre, ipv4;
    std::optional<std::string> pasarela;
    std::string motivo;
  };
  const std::string sin_ip = "Falta su IPv4 en la red local (p. ej. 192.168.1.50).";
  // The order here is name, address, gateway: the first row lacks all three and only the name is
  // mentioned. The address must be four plain numbers up to 255, so a leading zero (050), three
  // parts, 256 and a /24 suffix are refused alike. In the last row the gateway is set straight in
  // the state, without passing through the list, and that is enough.
  const Caso casos[] = {
      {"", "", std::nullopt, "Falta el nombre."},
      {"impresora", "", std::nullopt, sin_ip},
      {"impresora", "192.168.1.050", std::nullopt, sin_ip},
      {"impresora", "192.168.1", std::nullopt, sin_ip},
      {"impresora", "192.168.1.256", std::nullopt, sin_ip},
      {"impresora", "192.168.1.50/24", std::nullopt, sin_ip},
      {"impresora", "192.168.1.50", std::nullopt, "Elige la pasarela."},
      {"impresora", "192.168.1.50", std::string("ya-no-esta"), "<activa>"},
  };
  for (const auto& c : casos) {
    Panel p = principal();
    p.recurso_nombre = c.nombre;
    p.recurso_ipv4 = c.ipv4;
    p.recurso_pasarela = c.pasarela;
    EXPECT_EQ(motivo(accion_declarar(p)), c.motivo) << c.ipv4;
  }
  Panel p = principal();
  p.recurso_nombre = "nas";
  p.recurso_ipv4 = "10.0.0.2";
  p.recurso_pasarela = "equipo-3";
  // The action already carries the message that its button would send, so the words can be checked
  // without opening a window or pressing anything.
  const auto a = accion_declarar(p);
  ASSERT_TRUE(a.mensaje());
  EXPECT_EQ(palabras_de_operacion(a.mensaje()->si<MensajePanel::Pedir>()->operacion),
            (P{"red", "recurso", "nas", "10.0.0.2", "--via", "equipo-3"}))
      << "sin etiquetas, termina en la pasarela";
}

TEST(FormularioDeRecurso, RellenadoYPedido) {
  Ventana v = ventana_con(principal(), Formulario::Recurso);
  EXPECT_TRUE(v.hay("Declarar un recurso"));
  EXPECT_TRUE(v.hay("Falta el nombre."));
  // The name is trimmed and put in lower case, and the address is trimmed, before either reaches
  // the state; the checks below would otherwise see the spaces.
  escribir_en(v, "impresora", " Impresora-Sala ");
  escribir_en(v, "192.168.1.50", " 192.168.1.50 ");
  EXPECT_EQ(estado(v).recurso_nombre, "impresora-sala");
  EXPECT_EQ(estado(v).recurso_ipv4, "192.168.1.50");
  EXPECT_TRUE(v.hay("Elige la pasarela."));
  // La lista de pasarelas se abre por su sitio: bajo su etiqueta.
  auto etiqueta = v.sim.por_texto("Pasarela: el equipo a través del que se llega");
  ASSERT_TRUE(etiqueta);
  // The click keeps the label's horizontal centre and goes 16 below its bottom edge: a label at y
  // 300 and 20 high gives 336. If the list moves away from under its label, this step misses it
  // and no option is found.
  v.sim.clic({etiqueta->centro().x, etiqueta->limites.y + etiqueta->limites.alto + 16});
  std::optional<telar::Hallado> o;
  for (const auto& h : v.sim.todos())
    if (h.tipo == "opcion" && h.texto == "equipo-2") o = h;
  ASSERT_TRUE(o);
  v.sim.clic(o->centro());
  // Two labels are marked to show that they travel joined by a comma in a single argument after
  // --etiquetas.
  ASSERT_TRUE(pulsar(v, "casa"));
  ASSERT_TRUE(pulsar(v, "oficina"));
  ASSERT_TRUE(pulsar(v, "Declarar"));
  EXPECT_EQ(palabras_pendientes(v), (P{"red", "recurso", "impresora-sala", "192.168.1.50", "--via", "equipo-2",
                                       "--etiquetas", "casa,oficina"}));
}

TEST(FormularioDeRecurso, SinPasarelaPosible) {
  auto r = respuesta_base();
  r.rol = proto::RolDeEquipo::AdminPrincipal;
  // Only devices with an IPv4 can act as gateway. Emptying the address of every device leaves no
  // candidates, and the form must say so.
  for (auto& e : r.equipos) e.ipv4.clear();
  Ventana v = ventana_con(con_respuesta(r), Formulario::Recurso);
  EXPECT_TRUE(v.hay("Ningún equipo con IPv4 de Tavro puede hacer de pasarela."));
}

// Con 99 equipos que marcar el cuerpo no cabe en la tarjeta: se desplaza él,
// y "Cancelar" y la acción quedan a la vista y se pueden pulsar.
TEST(FormularioDeLlave, ConCuerpoLargoLosBotonesSiguenALaVista) {
  Ventana v = ventana_con(principal(), Formulario::CambiarLlave);
  const auto cancelar = boton(v, "Cancelar");
  const auto cambiar = boton(v, "Cambiar la llave…");
  ASSERT_TRUE(cancelar);
  ASSERT_TRUE(cambiar);
  const auto ventana = v.sim.vista();
  // Both edges matter: the top must not be above the window and the bottom, y plus height, must
  // not go past its logical height.
  for (const auto& b : {*cancelar, *cambiar}) {
    EXPECT_GE(b.limites.y, 0) << b.texto;
    EXPECT_LE(b.limites.y + b.limites.alto, ventana.alto_logico) << b.texto;
  }
  // La tarjeta no pasa de 620 de alto: del título a los botones cabe.
  const auto titulo = ultimo(v, "Cambiar la llave de la red");
  ASSERT_TRUE(titulo);
  // 620 less twice 28 leaves 564, the most there may be between the top of the title and the
  // bottom of the action button.
  EXPECT_LE(cambiar->limites.y + cambiar->limites.alto - titulo->limites.y, 620 - 2 * 28);
  // La última casilla queda abajo, fuera de la vista hasta desplazar.
  std::optional<telar::Hallado> ultima;
  // `rfind` at position 0 asks whether the type starts with "casilla", so any variant of it
  // counts. The last one found is kept, and it is in the tree even while scrolled out of sight.
  for (const auto& h : v.sim.todos())
    if (h.tipo.rfind("casilla", 0) == 0) ultima = h;
  ASSERT_TRUE(ultima);
  EXPECT_GT(ultima->limites.y, cambiar->limites.y);
  ASSERT_TRUE(pulsar(v, "Cancelar"));
  EXPECT_FALSE(estado(v).formulario);
}

TEST(FormularioDeLlave, MarcasEnOrdenYEsteEquipoNunca) {
  auto r = respuesta_base();
  r.rol = proto::RolDeEquipo::AdminPrincipal;
  // Added as zeta and then alfa, and marked below in that same order, yet the words say
  // "alfa,zeta": the names go out sorted, not in the order of the marks.
  r.equipos.push_back(equipo("zeta", 8));
  r.equipos.push_back(equipo("alfa", 9));
  Ventana v = ventana_con(con_respuesta(r), Formulario::CambiarLlave);
  EXPECT_TRUE(v.hay("Cambiar la llave de la red"));
  // Only the boxes are looked at, because the name of this device may well appear elsewhere, such
  // as on the page under the form.
  for (const auto& h : v.sim.todos())
    EXPECT_FALSE(h.tipo.rfind("casilla", 0) == 0 && h.texto == "portatil") << "este equipo no se ofrece";
  ASSERT_TRUE(pulsar(v, "zeta"));
  ASSERT_TRUE(pulsar(v, "alfa"));
  ASSERT_TRUE(pulsar(v, "Cambiar la llave…"));
  EXPECT_EQ(palabras_pendientes(v), (P{"red", "rotar", "--si", "--excluir", "alfa,zeta"}));

  // Un marcado que se fue de la respuesta ya no se ve pero se sigue mandando.
  Panel p = con_respuesta(r);
  p.excluidos = {"se-fue"};
  Ventana w = ventana_con(std::move(p), Formulario::CambiarLlave);
  EXPECT_FALSE(w.hay("se-fue"));
  ASSERT_TRUE(pulsar(w, "Cambiar la llave…"));
  EXPECT_EQ(palabras_pendientes(w), (P{"red", "rotar", "--si", "--excluir", "se-fue"}));

  // Sin respuesta, ninguna tarjeta: solo el velo.
  EXPECT_FALSE(formulario_llave(sin_respuesta()));
  Ventana s = ventana_con(sin_respuesta(), Formulario::CambiarLlave);
  EXPECT_FALSE(s.hay("Cambiar la llave de la red"));
  EXPECT_FALSE(s.hay("Cancelar"));
}

TEST(FormulariosDeRed, CrearYUnirseEnSuTarjeta) {
  Ventana c = ventana_con(delegado(), Formulario::CrearRed);
  EXPECT_TRUE(c.hay("Crear una red"));
  EXPECT_TRUE(c.hay("Escribe un nombre."));
  // The capital is typed on purpose: the words below carry the name in lower case, as with the
  // other forms.
  escribir_en(c, "nombre: casa, oficina…", "Oficina");
  ASSERT_TRUE(pulsar(c, "Crear"));
  ASSERT_TRUE(estado(c).pendiente);
  EXPECT_EQ(palabras_pendientes(c), (P{"red", "crear", "oficina"}));

  // With no code typed, the card shows its reason from the start. Here only what it displays is
  // checked and nothing is pressed.
  Ventana u = ventana_con(delegado(), Formulario::Unirse);
  EXPECT_TRUE(u.hay("Unirse a una red"));
  EXPECT_TRUE(u.hay("Pega el código de invitación."));
  EXPECT_TRUE(u.hay("Cancelar"));
}

}  // namespace
}  // namespace panel
