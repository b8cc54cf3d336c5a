/*
 * Builds the panel states that the screenshot test renders and compares with its reference PNGs.
 * Each case pairs a name with a factory for the Panel and an optional step on the open window. The
 * test calls the factory once for every palette and scale, moves the result into a window, runs
 * the step if there is one, and then captures. Most administration and form cases start from one
 * shared network, con_red, and change just the fields their page needs.
 */
#pragma once
// Los casos de las capturas de referencia: un nombre, el estado del panel y
// lo que se hace antes de capturar (desplazar, pasar el ratón).

#include "estados.hpp"

namespace panel::prueba {

// nombre becomes the stem of the PNG file, so "redes" gives "redes-claro" and "redes-oscuro"; two
// cases with the same name would compare against the same files. preparar may be empty, and the
// test checks for that before calling it.
struct CasoDeCaptura {
  std::string nombre;
  std::function<Panel()> crear;
  std::function<void(Ventana&)> preparar;
  // Adds a third capture at scale 2, in the light palette only, with the suffix "-x2".
  bool escala_doble = false;
};

// Takes the panel by value, so the caller gets a changed copy and can nest the call around any
// factory.
inline Panel en_seccion(Panel p, Seccion s) {
  p.seccion = s;
  return p;
}

inline std::vector<CasoDeCaptura> casos_de_captura() {
  std::vector<CasoDeCaptura> v;
  // The function itself is stored, not its result, so each palette starts from a fresh state.
  v.push_back({"miembro-cargando", sin_respuesta, {}});
  v.push_back({"miembro-sin-red", [] {
                 Panel p = con_error();
                 p.red_nueva_dominio = "casa";
                 return p;
               }, {}});
  v.push_back({"miembro", [] {
                 Panel p = miembro();
                 p.redes = Respuesta<std::vector<proto::RedEquipo>>::bien(redes_de_prueba());
                 return p;
               }, {}});
  v.push_back({"miembro-gestionado", miembro_gestionado, {}});
  v.push_back({"redes", [] {
                 Panel p = en_seccion(delegado(), Seccion::Redes);
                 p.redes = Respuesta<std::vector<proto::RedEquipo>>::bien(redes_de_prueba());
                 p.palabras_restaurar = TextoSecreto("una dos tres cuatro cinco seis siete ocho nueve diez once doce");
                 return p;
               }, {}});
  // The one case with escala_doble set: it yields three PNGs, "-claro", "-oscuro" and "-claro-x2".
  v.push_back({"esta-red", [] {
                 Panel p = en_seccion(principal(), Seccion::EstaRed);
                 p.dominio_nuevo = "casa.internal";
                 p.aviso = Aviso{true, "Respaldo listo."};
                 return p;
               }, {}, true});
  v.push_back({"esta-red-ordenes", [] {
                 Panel p = en_seccion(principal(), Seccion::EstaRed);
                 p.ver_ordenes = true;
                 return p;
               },
               [](Ventana& w) {
                 // The wheel turns first and the pointer moves afterwards, so the hover is placed
                 // on whatever the scrolling left at (230, 640).
                 for (int i = 0; i < 20; ++i) w.sim.rueda({600, 400}, -3);
                 w.sim.mover({230, 640});
               }});
  v.push_back({"esta-red-respaldo", [] {
                 Panel p = en_seccion(principal(), Seccion::EstaRed);
                 RespaldoEnPantalla r;
                 r.palabras = respaldo_de_prueba();
                 // Just the first check word is filled in, with a capital and surrounding spaces,
                 // so the page is captured half answered.
                 r.comprobacion[0] = TextoSecreto(" Tigre ");
                 p.respaldo = std::move(r);
                 return p;
               },
               [](Ventana& w) {
                 for (int i = 0; i < 4; ++i) w.sim.rueda({600, 400}, -3);
                 w.sim.mover({230, 640});
               }});
  v.push_back({"auditoria", [] {
                 Panel p = en_seccion(principal(), Seccion::Auditoria);
                 p.auditoria = Respuesta<std::vector<proto::EntradaAuditoria>>::bien(auditoria_de(30));
                 p.aviso = Aviso{false, "tavro no pudo leer la auditoría: permiso denegado."};
                 return p;
               }, {}});
  v.push_back({"registro", [] {
                 Panel p = en_seccion(delegado(), Seccion::Registro);
                 p.registro = Respuesta<proto::ListaRegistro>::bien(registro_de(12, 250));
                 return p;
               }, {}});
  v.push_back({"confirmacion", [] {
                 Panel p = en_seccion(delegado(), Seccion::Redes);
                 p.pendiente = OperacionPendiente{Operacion::CrearRed{"oficina", "oficina.internal"}, {}, {}, {}};
                 // Five characters, under the 12 that the card asks of a new phrase, so the
                 // capture includes the length hint and a disabled button.
                 p.pendiente->frase_nueva = TextoSecreto("corta");
                 return p;
               }, {}});
  // Las páginas de la administración y los formularios modales.
  auto con_red = [] {
    Panel p = principal();
    // A copy of the answer: it is edited freely here and put back as a whole at the end of the
    // lambda.
    auto r = *p.estado.valor();
    // Leaves exactly 12 machines whatever principal() brought, so indexes 1 and 2, used below and
    // by several cases, exist.
    r.equipos.resize(12);
    r.equipos[2].etiquetas = {3, 9};
    r.equipos[2].caduca = 1'900'000'000;
    proto::AdminApi a;
    a.nombre = "ana";
    a.llave = bytes_de(7, 32);
    a.etiquetas = {3};
    a.acciones = {1, 2};
    a.vigente = true;
    a.caduca = 4'000'000'000;
    // Starts from ana, so llave, vigente and caduca stay equal; name, labels, actions and the
    // revoked mark are what set the two rows apart.
    proto::AdminApi b = a;
    b.nombre = "bruno";
    b.etiquetas = {};
    b.acciones = {3};
    b.revocado = true;
    r.admins = {a, b};
    auto imp = recurso("impresora", proto::EstadoRecurso::Responde);
    imp.direccion = "192.168.1.50";
    imp.pasarela_nombre = "sobremesa";
    imp.etiquetas = {3};
    auto nas = recurso("nas", proto::EstadoRecurso::SinRuta);
    nas.direccion = "192.168.1.20";
    nas.pasarela_nombre = "sobremesa";
    r.recursos = {imp, nas};
    proto::Politica pol;
    pol.version = 41;
    // The base rule, from label 3 to the second machine over TCP. The optional parts are created
    // empty first, because poner needs an object to write into.
    proto::Regla rg;
    rg.desde = proto::Selector{};
    rg.desde->lado.poner<proto::TipoLado::Etiqueta>(3);
    rg.hacia = proto::Selector{};
    rg.hacia->lado.poner<proto::TipoLado::Equipo>(r.equipos[1].equipo);
    rg.servicio = proto::Servicio{};
    proto::Puertos pu;
    // A single port is written as a range with equal ends, here 445 to 445.
    pu.rangos = {{445, 445}};
    rg.servicio->tipo.poner<proto::TipoServicio::Tcp>(pu);
    // Copied from rg and then switched arm by arm: everyone to everyone over ICMP. rg keeps its
    // own values.
    proto::Regla todo = rg;
    todo.desde->lado.poner<proto::TipoLado::Todos>();
    todo.hacia->lado.poner<proto::TipoLado::Todos>();
    todo.servicio->tipo.poner<proto::TipoServicio::Icmp>();
    proto::Regla rara = rg;
    // Removes the service altogether, which gives the page a rule with both sides but no servicio.
    rara.servicio.reset();
    pol.reglas = {rg, rara, todo};
    pol.etiquetas = r.catalogo;
    proto::Ajustes aj;
    aj.relay_modo = proto::ModoRelayRed::Propios;
    aj.relays = {"https://relay.casa.example:8443"};
    aj.version_minima = proto::Version{0, 4, 0};
    aj.control = r.equipos[1].equipo;
    pol.ajustes = aj;
    r.politica_doc = pol;
    // The same number as pol.version, so the answer and the document it carries agree.
    r.politica = 41;
    // r is moved from here, so everything that reads its machines or its catalogue has to come
    // before this line.
    p.estado = Respuesta<proto::RespuestaApi>::bien(std::move(r));
    return p;
  };
  (void)con_red;
  // con_red is captured by copy because the factories run after casos_de_captura has returned; a
  // reference to the local lambda would dangle.
  v.push_back({"equipos", [con_red] {
                 Panel p = con_red();
                 p.equipo_visto = p.estado.valor()->equipos[2].equipo;
                 p.seleccion = {"equipo-1", "equipo-3"};
                 p.etiqueta_seleccion = OpcionEtiqueta{"casa", 9};
                 return p;
               }, {}});
  v.push_back({"equipos-ficha", [con_red] {
                 Panel p = con_red();
                 const auto& e = p.estado.valor()->equipos[2];
                 p.equipo_visto = e.equipo;
                 // Name and labels go in twice with equal values, so the IPv4 is the one pair here
                 // that can differ. e refers into p.estado, which must not be replaced before this
                 // line.
                 p.edicion = EdicionEquipo{e.nombre, e.equipo, e.nombre, e.etiquetas, e.etiquetas, "100.90.0.2", e.ipv4};
                 p.ping = PingEsperando{};
                 return p;
               },
               [](Ventana& w) { for (int i = 0; i < 6; ++i) w.sim.rueda({600, 400}, -3); }});
  v.push_back({"recursos", [con_red] { return en_seccion(con_red(), Seccion::Recursos); }, {}});
  v.push_back({"administradores", [con_red] { return en_seccion(con_red(), Seccion::Administradores); }, {}});
  v.push_back({"politica-reglas", [con_red] { return en_seccion(con_red(), Seccion::Politica); }, {}});
  v.push_back({"politica-comprobar", [con_red] {
                 Panel p = en_seccion(con_red(), Seccion::Politica);
                 p.pestana_politica = 1;
                 const auto& eq = p.estado.valor()->equipos;
                 p.consulta_equipos = {OpcionEquipo{eq[1].equipo, eq[1].nombre}, OpcionEquipo{eq[2].equipo, eq[2].nombre}};
                 return p;
               }, {}});
  v.push_back({"politica-avanzado", [con_red] {
                 Panel p = en_seccion(con_red(), Seccion::Politica);
                 p.pestana_politica = 2;
                 p.etiqueta_nueva = "oficina";
                 p.version_minima = "0.5";
                 return p;
               }, {}});
  // Returns a factory rather than a panel. Both con_red and f are copied into it, since f is gone
  // once this call ends.
  auto formulario = [con_red](Formulario f) {
    return [con_red, f] {
      Panel p = con_red();
      p.formulario = f;
      return p;
    };
  };
  v.push_back({"form-invitacion", formulario(Formulario::Invitar), {}});
  v.push_back({"form-invitacion-en-curso", [con_red] {
                 Panel p = con_red();
                 p.formulario = Formulario::Invitar;
                 auto& inv = p.invitacion.emplace();
                 inv.codigo = "K7Q2-PM4X-3RTA";
                 inv.unidos = {"tableta"};
                 inv.fallidos = {"ab12 cd34 ef56"};
                 // por_aprobar has to exist before its name and fingerprint are written through
                 // the arrow.
                 inv.por_aprobar = proto::PorAprobar{};
                 inv.por_aprobar->nombre = "movil-ana";
                 inv.por_aprobar->huella = "7f3a 19c2 b004";
                 return p;
               }, {}});
  v.push_back({"form-regla", [con_red] {
                 Panel p = con_red();
                 p.formulario = Formulario::Regla;
                 p.regla_servicio = 6;
                 // A single port and a range that already contains it: 8080 lies within 8000-8100.
                 p.regla_puertos = "8080, 8000-8100";
                 p.regla_desde = {LadoMostrado::Etiqueta{3, "oficina"}};
                 return p;
               }, {}});
  v.push_back({"form-delegar", [con_red] {
                 Panel p = con_red();
                 p.formulario = Formulario::Delegar;
                 // The parentheses matter: with braces the string would hold two characters, code
                 // 40 and 'a', instead of forty.
                 p.delegado_llave = std::string(40, 'a');
                 p.delegado_etiquetas = {3};
                 return p;
               }, {}});
  v.push_back({"form-recurso", [con_red] {
                 Panel p = con_red();
                 p.formulario = Formulario::Recurso;
                 p.recurso_nombre = "impresora";
                 p.recurso_ipv4 = "192.168.1.50";
                 return p;
               }, {}});
  v.push_back({"form-llave", [] {
                 auto r = respuesta_base();
                 // This form is drawn over the base answer, not con_red; the role is set before
                 // the answer is moved into the panel.
                 r.rol = proto::RolDeEquipo::AdminPrincipal;
                 Panel p = con_respuesta(std::move(r));
                 p.formulario = Formulario::CambiarLlave;
                 p.excluidos = {"movil"};
                 return p;
               }, {}});
  v.push_back({"form-crear-red", formulario(Formulario::CrearRed), {}});
  v.push_back({"form-unirse", formulario(Formulario::Unirse), {}});
  return v;
}

}  // namespace panel::prueba
