// La actualización como tablas de (estado, mensaje) -> (estado, encargo): cada
// fila prepara el panel, le da un mensaje, compara el encargo devuelto entero
// y mira lo que cambió. La última prueba comprueba que cada variante de
// `MensajePanel` tiene al menos una fila.
#include <gtest/gtest.h>

#include <functional>
#include <set>

#include "fixtura.hpp"

namespace panel {
namespace {

using namespace prueba;
using M = MensajePanel;
using E = Encargo;


proto::RedEquipo red(std::string nombre) {
  proto::RedEquipo r;
  r.nombre = std::move(nombre);
  return r;
}

proto::ListaRegistro dia(std::string d) {
  proto::ListaRegistro r;
  r.dia = std::move(d);
  return r;
}

// Lecturas, secciones y refresco.
std::vector<Caso> casos_de_lecturas() {
  // The second field of a row is the function that builds the panel (vacio, estado or a lambda),
  // not a finished Panel. A row therefore starts from its own state and cannot inherit what an
  // earlier one changed.
  std::vector<Caso> v;
  v.push_back({"el temporizador pide el estado", vacio, M::Refrescar{}, E::Estado{}, nada});
  // The empty fourth field is also a claim: opening this section must return no order. A read
  // added to it later makes the row fail.
  v.push_back({"secciones sin datos no leen nada", estado, M::AbrirSeccion{Seccion::Politica}, {},
               [](const Panel& p) { EXPECT_EQ(p.seccion, Seccion::Politica); }});
  v.push_back({"la sección de redes las vuelve a leer",
               [] {
                 // An earlier outcome, here an error, is stored first, so the row covers coming
                 // back to the section and not just a first read.
                 Panel p = estado();
                 (void)p.actualizar(M::Redes{Respuesta<std::vector<proto::RedEquipo>>::mal("x")});
                 return p;
               },
               M::AbrirSeccion{Seccion::Redes}, E::Redes{}, [](const Panel& p) { EXPECT_FALSE(p.redes.cargada()); }});
  v.push_back({"la auditoría se olvida al volver a leerla",
               [] {
                 // An empty list is still a successful answer, so there is something to forget.
                 // The check then shows that the message drops it when the new read is ordered,
                 // without waiting for the reply.
                 Panel p = estado();
                 (void)p.actualizar(M::Auditoria{Respuesta<std::vector<proto::EntradaAuditoria>>::bien({})});
                 return p;
               },
               M::AbrirSeccion{Seccion::Auditoria}, E::Auditoria{},
               [](const Panel& p) { EXPECT_FALSE(p.auditoria.cargada()); }});
  v.push_back({"el registro se abre sin día", estado, M::AbrirSeccion{Seccion::Registro},
               E::Registro{std::nullopt, false}, nada});
  v.push_back({"cambiar de sección cierra formulario, ficha y respaldo pero no la operación ni el aviso",
               [] {
                 Panel p = estado();
                 (void)p.actualizar(M::AbrirFormulario{Formulario::Regla});
                 (void)p.actualizar(M::AbrirEdicion{"nas"});
                 (void)p.actualizar(M::Respaldo{Respuesta<PalabrasSecretas>::bien({{"uno", "dos"}, {1, 2}})});
                 (void)p.actualizar(M::SeleccionarEquipo{"nas", true});
                 pedir(p, Operacion::CrearLlaveAdmin{});
                 // The notice is set by hand and after the messages, because AbrirFormulario
                 // clears it. Set any earlier, it would be gone before the section change that
                 // this row is about.
                 p.aviso = Aviso{true, "hecho"};
                 return p;
               },
               M::AbrirSeccion{Seccion::EstaRed}, {},
               [](const Panel& p) {
                 EXPECT_FALSE(p.formulario);
                 EXPECT_FALSE(p.edicion);
                 EXPECT_FALSE(p.respaldo);
                 EXPECT_TRUE(p.pendiente);
                 EXPECT_TRUE(p.aviso);
                 EXPECT_EQ(p.seleccion, std::set<std::string>{"nas"});
                 // AbrirEdicion made llave(2) the viewed device. A section change closes its sheet
                 // but keeps the device in view and the selection, unlike VerEquipo with nullopt,
                 // which clears the viewed device as well.
                 EXPECT_EQ(p.equipo_visto, llave(2));
               }});
  v.push_back({"redes leídas", vacio,
               M::Redes{Respuesta<std::vector<proto::RedEquipo>>::bien({red("casa")})}, {},
               [](const Panel& p) {
                 // ASSERT and not EXPECT: the next line dereferences the value, so the check has
                 // to stop here if there is none.
                 ASSERT_TRUE(p.redes.valor());
                 EXPECT_EQ(p.redes.valor()->at(0).nombre, "casa");
               }});
  v.push_back({"auditoría con error", vacio,
               M::Auditoria{Respuesta<std::vector<proto::EntradaAuditoria>>::mal("No se autorizó la operación.")}, {},
               [](const Panel& p) { EXPECT_EQ(*p.auditoria.error(), "No se autorizó la operación."); }});
  v.push_back({"registro leído", vacio, M::Registro{Respuesta<proto::ListaRegistro>::bien(dia("2026-12-01"))}, {},
               [](const Panel& p) { EXPECT_EQ(p.registro.valor()->dia, "2026-12-01"); }});
  v.push_back({"un día del registro", vacio, M::DiaRegistro{"2026-11-30"}, E::Registro{"2026-11-30", false}, nada});
  v.push_back({"solo avisos relee el día que se muestra",
               [] {
                 // The day has to come from the loaded log, as no DiaRegistro was sent.
                 // "2026-12-01" enters through the stored answer and must come out in the order,
                 // now with the warnings flag set to true.
                 Panel p = vacio();
                 (void)p.actualizar(M::Registro{Respuesta<proto::ListaRegistro>::bien(dia("2026-12-01"))});
                 return p;
               },
               M::SoloAvisos{true}, E::Registro{"2026-12-01", true},
               [](const Panel& p) {
                 EXPECT_TRUE(p.solo_avisos);
                 // The order carries the day and yet the log is already unloaded. The update must
                 // therefore take the day out before it forgets the list; in the opposite order
                 // the request would go out with no day.
                 EXPECT_FALSE(p.registro.cargada());
               }});
  v.push_back({"solo avisos sin registro cargado, sin día",
               [] {
                 // A failed read leaves no day to reuse, so the order falls back to nullopt while
                 // the flag still travels with it.
                 Panel p = vacio();
                 (void)p.actualizar(M::Registro{Respuesta<proto::ListaRegistro>::mal("x")});
                 return p;
               },
               M::SoloAvisos{true}, E::Registro{std::nullopt, true}, nada});
  v.push_back({"ver las redes", vacio, M::CargarRedes{}, E::Redes{}, nada});
  return v;
}

// La respuesta de estado: la selección, la ventana pequeña.
std::vector<Caso> casos_de_estado() {
  std::vector<Caso> v;
  v.push_back({"una respuesta sin un seleccionado lo quita",
               [] {
                 // Two devices are selected so that the check tells pruning from clearing: "nas"
                 // is absent from the answer and goes, "movil" is still there and stays.
                 Panel p = estado();
                 (void)p.actualizar(M::SeleccionarEquipo{"nas", true});
                 (void)p.actualizar(M::SeleccionarEquipo{"movil", true});
                 return p;
               },
               M::Estado{Respuesta<proto::RespuestaApi>::bien([] {
                 auto r = respuesta();
                 // Position 1 ties this row to the order of the devices in respuesta(). If that
                 // order changes, another device is removed and the expected selection no longer
                 // fits.
                 r.equipos.erase(r.equipos.begin() + 1);  // sin "nas"
                 return r;
               }())},
               {}, [](const Panel& p) { EXPECT_EQ(p.seleccion, std::set<std::string>{"movil"}); }});
  v.push_back({"un error deja la selección y vuelve a la ventana grande",
               [] {
                 // The panel starts compact, so the error has a small window to undo and the order
                 // for 1040 by 660 is due. The error brings no device list, hence nothing to
                 // compare the selection with, and "nas" stays selected.
                 Panel p = con_estado(true);
                 (void)p.actualizar(M::SeleccionarEquipo{"nas", true});
                 return p;
               },
               M::Estado{Respuesta<proto::RespuestaApi>::mal("El servicio de Tavro no está en marcha.")},
               E::Redimensionar{1040, 660},
               [](const Panel& p) {
                 EXPECT_EQ(p.seleccion, std::set<std::string>{"nas"});
                 EXPECT_FALSE(p.compacto);
                 EXPECT_EQ(*p.estado.error(), "El servicio de Tavro no está en marcha.");
               }});
  v.push_back({"gestionada: ventana pequeña", vacio, M::Estado{Respuesta<proto::RespuestaApi>::bien(respuesta(true))},
               E::Redimensionar{480, 560}, [](const Panel& p) { EXPECT_TRUE(p.compacto); }});
  // The resize goes with the change of mode and not with the answer. This panel is already
  // compact, so a second managed answer returns no order; otherwise a periodic refresh would keep
  // forcing the window back to 480 by 560.
  v.push_back({"dos respuestas gestionadas seguidas redimensionan una vez", [] { return con_estado(true); },
               M::Estado{Respuesta<proto::RespuestaApi>::bien(respuesta(true))}, {},
               [](const Panel& p) { EXPECT_TRUE(p.compacto); }});
  // The counterpart of the error row above: the panel was not compact, so there is no change of
  // mode and no resize to order.
  v.push_back({"un error con la ventana grande no la toca", vacio,
               M::Estado{Respuesta<proto::RespuestaApi>::mal("El servicio no responde.")}, {}, nada});
  return v;
}

// La ficha de un equipo y su ping.
std::vector<Caso> casos_de_ficha() {
  std::vector<Caso> v;
  // Common start for the rows that need the sheet of "nas" open. The ping ordered by AbrirEdicion
  // is discarded here, which leaves the panel waiting for a reply that the rows supply or
  // withhold.
  auto abierta = [] {
    Panel p = estado();
    (void)p.actualizar(M::AbrirEdicion{"nas"});
    return p;
  };
  v.push_back({"abrir la ficha pide el ping", estado, M::AbrirEdicion{"nas"}, E::Ping{llave(2)},
               [](const Panel& p) {
                 ASSERT_TRUE(p.edicion);
                 // The name, the labels and the IPv4 appear twice with equal values: opening the
                 // sheet fills both places from the same device, and the rows below change one of
                 // the two.
                 EXPECT_EQ(*p.edicion, (EdicionEquipo{"nas", llave(2), "nas", {3, 5}, {3, 5}, "10.0.0.3", "10.0.0.3"}));
                 EXPECT_EQ(p.equipo_visto, llave(2));
                 EXPECT_TRUE(std::holds_alternative<PingEsperando>(p.ping));
               }});
  // A name that is not in the list must leave the viewed device unset too, not just the sheet
  // closed. Setting it before the search succeeds would break this row.
  v.push_back({"un nombre que no está no hace nada", estado, M::AbrirEdicion{"otro"}, {},
               [](const Panel& p) {
                 EXPECT_FALSE(p.edicion);
                 EXPECT_FALSE(p.equipo_visto);
               }});
  // With no state answer there is no list to search, so the message has to be harmless instead of
  // reading a value that is not there.
  v.push_back({"sin respuesta de estado no hace nada", vacio, M::AbrirEdicion{"nas"}, {},
               [](const Panel& p) { EXPECT_FALSE(p.edicion); }});
  // The lambda captures by copy because the row runs after this function has returned, when a
  // reference to the local abierta would dangle.
  v.push_back({"reabrir el mismo vuelve a esperar el ping",
               [=] {
                 Panel p = abierta();
                 (void)p.actualizar(M::Ping{llave(2), Respuesta<proto::Pong>::bien({})});
                 return p;
               },
               M::AbrirEdicion{"nas"}, E::Ping{llave(2)},
               [](const Panel& p) { EXPECT_TRUE(std::holds_alternative<PingEsperando>(p.ping)); }});
  v.push_back({"el ping de la ficha abierta se guarda", abierta,
               M::Ping{llave(2), Respuesta<proto::Pong>::mal("El servicio no responde.")}, {},
               [](const Panel& p) { EXPECT_EQ(std::get<Fallo>(p.ping).texto, "El servicio no responde."); }});
  // The reply for llave(2) arrives once the sheet of "portatil" is open. Replies are matched by
  // key, so this one is dropped and the panel goes on waiting; without the match, the result for
  // "nas" would show under "portatil".
  v.push_back({"el ping de otro equipo se tira",
               [] {
                 Panel p = estado();
                 (void)p.actualizar(M::AbrirEdicion{"nas"});
                 (void)p.actualizar(M::AbrirEdicion{"portatil"});
                 return p;
               },
               M::Ping{llave(2), Respuesta<proto::Pong>::bien({})}, {},
               [](const Panel& p) { EXPECT_TRUE(std::holds_alternative<PingEsperando>(p.ping)); }});
  v.push_back({"el ping con la ficha cerrada se tira",
               [=] {
                 Panel p = abierta();
                 (void)p.actualizar(M::CerrarEdicion{});
                 return p;
               },
               M::Ping{llave(2), Respuesta<proto::Pong>::bien({})}, {},
               [](const Panel& p) { EXPECT_FALSE(std::holds_alternative<proto::Pong>(p.ping)); }});
  v.push_back({"cerrar la ficha", abierta, M::CerrarEdicion{}, {}, [](const Panel& p) { EXPECT_FALSE(p.edicion); }});
  // The Ñ is what makes this row demanding: lowercasing that knows only ASCII would give "nas-Ñ"
  // and fail.
  v.push_back({"el nombre nuevo se guarda recortado y en minúsculas", abierta, M::NombreEquipo{"  NAS-Ñ  "}, {},
               [](const Panel& p) { EXPECT_EQ(p.edicion->nombre_nuevo, "nas-ñ"); }});
  // A text message can find no sheet to write to. It must be dropped, without creating a sheet and
  // without reaching into an empty optional.
  v.push_back({"sin ficha el nombre se tira", estado, M::NombreEquipo{"x"}, {},
               [](const Panel& p) { EXPECT_FALSE(p.edicion); }});
  // Marking a label that is already there must not add it twice. Here 5 is already last, so the
  // order does not change either; the next row covers the case where it does.
  v.push_back({"etiqueta (5, sí) sobre [3, 5] da [3, 5]", abierta, M::EtiquetaEquipo{5, true}, {},
               [](const Panel& p) { EXPECT_EQ(p.edicion->etiquetas, (std::vector<std::uint32_t>{3, 5})); }});
  // Marking a label takes out its earlier copy and puts it at the end. The preparation goes from
  // [3, 5] to [5] and then to [5, 3]; marking 5 again gives [3, 5]. Ignoring a label already
  // present would leave [5, 3] instead.
  v.push_back({"etiqueta (5, sí) sobre [5, 3] da [3, 5]",
               [] {
                 Panel p = estado();
                 (void)p.actualizar(M::AbrirEdicion{"nas"});
                 (void)p.actualizar(M::EtiquetaEquipo{3, false});
                 (void)p.actualizar(M::EtiquetaEquipo{3, true});  // [5, 3]
                 // This check belongs to the preparation: it rules out an update that sorts the
                 // labels, which would also end in [3, 5] and pass the last check for the wrong
                 // reason.
                 EXPECT_EQ(p.edicion->etiquetas, (std::vector<std::uint32_t>{5, 3}));
                 return p;
               },
               M::EtiquetaEquipo{5, true}, {},
               [](const Panel& p) { EXPECT_EQ(p.edicion->etiquetas, (std::vector<std::uint32_t>{3, 5})); }});
  v.push_back({"etiqueta (5, no) da [3]", abierta, M::EtiquetaEquipo{5, false}, {},
               [](const Panel& p) { EXPECT_EQ(p.edicion->etiquetas, (std::vector<std::uint32_t>{3})); }});
  // Taking out a label that the device does not have leaves the others alone and in their order.
  v.push_back({"etiqueta (7, no) deja [3, 5]", abierta, M::EtiquetaEquipo{7, false}, {},
               [](const Panel& p) { EXPECT_EQ(p.edicion->etiquetas, (std::vector<std::uint32_t>{3, 5})); }});
  v.push_back({"la IPv4 se recorta", abierta, M::Ipv4Equipo{" 10.0.0.9 "}, {},
               [](const Panel& p) { EXPECT_EQ(p.edicion->ipv4, "10.0.0.9"); }});
  v.push_back({"ver otro equipo cierra la ficha", abierta, M::VerEquipo{llave(1)}, {},
               [](const Panel& p) {
                 EXPECT_FALSE(p.edicion);
                 EXPECT_EQ(p.equipo_visto, llave(1));
               }});
  // AbrirEdicion already made llave(2) the viewed device, so this message changes nothing. Closing
  // the sheet whenever VerEquipo arrives would lose edits under way on that same device.
  v.push_back({"ver el mismo equipo la deja", abierta, M::VerEquipo{llave(2)}, {},
               [](const Panel& p) { EXPECT_TRUE(p.edicion); }});
  v.push_back({"ver ninguno la cierra", abierta, M::VerEquipo{std::nullopt}, {},
               [](const Panel& p) {
                 EXPECT_FALSE(p.edicion);
                 EXPECT_FALSE(p.equipo_visto);
               }});
  return v;
}

// Textos de los formularios: cómo se guarda cada uno.
std::vector<Caso> casos_de_textos() {
  std::vector<Caso> v;
  // Adds a row that starts from the empty panel, expects no order and compares a single text
  // field. It may capture by reference because it is called only while this function runs.
  auto campo = [&](std::string nombre, MensajePanel m, std::function<std::string(const Panel&)> leer,
                   std::string esperado) {
    // The check outlives this call, so it keeps its own copies of the reader and the expected
    // text; both are parameters that are gone when the row runs.
    v.push_back({std::move(nombre), vacio, std::move(m), {},
                 [leer, esperado](const Panel& p) { EXPECT_EQ(leer(p), esperado); }});
  };
  campo("nombre de invitación", M::NombreInvitacion{"  PORTÁTIL  "}, [](const Panel& p) { return p.invitacion_nombre; },
        "portátil");
  // The capital H must survive, unlike in the name fields, which are trimmed and also put in lower
  // case.
  campo("caducidad recortada, sin minúsculas", M::CaducaInvitacion{" 2H "}, [](const Panel& p) { return p.invitacion_caduca; },
        "2H");
  // Digits are collected across the whole text: "1a 2 b3" gives "123". Stopping at the first
  // character that is not a digit would give "1".
  campo("usos: solo sus dígitos", M::UsosInvitacion{"1a 2 b3"}, [](const Panel& p) { return p.invitacion_usos; }, "123");
  campo("días de invitación", M::DiasInvitacion{"x7"}, [](const Panel& p) { return p.invitacion_dias; }, "7");
  // The outer spaces go but the capitals stay: " Casa-ABC " becomes "Casa-ABC". Lowercasing it as
  // the union name below is would change the code.
  campo("código de unión recortado, tal cual", M::CodigoUnion{" Casa-ABC "}, [](const Panel& p) { return p.union_codigo; },
        "Casa-ABC");
  campo("nombre de unión", M::NombreUnion{" Movil "}, [](const Panel& p) { return p.union_nombre; }, "movil");
  campo("pista de unión", M::PistaUnion{" 10.0.0.1:4000 "}, [](const Panel& p) { return p.union_pista; },
        "10.0.0.1:4000");
  campo("llave del delegado", M::LlaveDelegado{" ABCD "}, [](const Panel& p) { return p.delegado_llave; }, "abcd");
  campo("nombre del delegado", M::NombreDelegado{" Ana "}, [](const Panel& p) { return p.delegado_nombre; }, "ana");
  campo("días del delegado", M::DiasDelegado{"9 0"}, [](const Panel& p) { return p.delegado_dias; }, "90");
  campo("nombre de recurso", M::NombreRecurso{" Impresora "}, [](const Panel& p) { return p.recurso_nombre; },
        "impresora");
  campo("IPv4 de recurso", M::Ipv4Recurso{" 192.168.1.10 "}, [](const Panel& p) { return p.recurso_ipv4; },
        "192.168.1.10");
  campo("dominio nuevo", M::DominioNuevo{" Casa.Internal "}, [](const Panel& p) { return p.dominio_nuevo; },
        "casa.internal");
  // Kept exactly as typed, with both outer spaces. The row fails if this field starts to be
  // trimmed like its neighbours.
  campo("relays tal cual", M::RelaysPropios{" https://r.example "}, [](const Panel& p) { return p.relays_propios; },
        " https://r.example ");
  campo("versión mínima", M::VersionMinima{" 0.2.0 "}, [](const Panel& p) { return p.version_minima; }, "0.2.0");
  campo("puertos tal cual", M::PuertosRegla{" 22, 80 "}, [](const Panel& p) { return p.regla_puertos; }, " 22, 80 ");
  campo("nombre de red nueva", M::NombreRedNueva{" Casa "}, [](const Panel& p) { return p.red_nueva_nombre; }, "casa");
  campo("dominio de red nueva", M::DominioRedNueva{" Home.Arpa "}, [](const Panel& p) { return p.red_nueva_dominio; },
        "home.arpa");
  campo("consulta tal cual", M::ConsultaPolitica{" @nas "}, [](const Panel& p) { return p.consulta; }, " @nas ");
  // The search is stored untouched, yet it does not filter literally: in the selection rows " PORT
  // " finds "portatil". Trimming and case are thus dealt with when filtering, not when storing.
  campo("búsqueda tal cual", M::BuscarEquipo{" NAS "}, [](const Panel& p) { return p.busqueda; }, " NAS ");
  campo("etiqueta nueva tal cual", M::EtiquetaNueva{" Oficina "}, [](const Panel& p) { return p.etiqueta_nueva; },
        " Oficina ");
  campo("palabras de restaurar tal cual", M::PalabrasRestaurar{secreto(" uno dos ")},
        [](const Panel& p) { return p.palabras_restaurar.texto(); }, " uno dos ");
  return v;
}

// Marcas, listas y elecciones que solo se guardan.
std::vector<Caso> casos_de_elecciones() {
  std::vector<Caso> v;
  // Rows made here start from a loaded state and expect no order: these choices change the panel
  // but neither read nor run anything.
  auto caso = [&](std::string nombre, MensajePanel m, std::function<void(const Panel&)> c) {
    v.push_back({std::move(nombre), estado, std::move(m), {}, std::move(c)});
  };
  caso("etiqueta de invitación", M::EtiquetaInvitacion{5, true},
       [](const Panel& p) { EXPECT_EQ(p.invitacion_etiquetas, std::vector<std::uint32_t>{5}); });
  caso("aprobar cada equipo", M::AprobarCadaEquipo{true}, [](const Panel& p) { EXPECT_TRUE(p.invitacion_aprobar); });
  caso("etiqueta del delegado", M::EtiquetaDelegado{3, true},
       [](const Panel& p) { EXPECT_EQ(p.delegado_etiquetas, std::vector<std::uint32_t>{3}); });
  caso("puede dar de alta", M::PuedeAlta{false}, [](const Panel& p) { EXPECT_FALSE(p.puede_alta); });
  caso("puede revocar", M::PuedeRevocar{true}, [](const Panel& p) { EXPECT_TRUE(p.puede_revocar); });
  caso("puede recursos", M::PuedeRecursos{true}, [](const Panel& p) { EXPECT_TRUE(p.puede_recursos); });
  caso("pasarela del recurso", M::PasarelaRecurso{"nas"}, [](const Panel& p) { EXPECT_EQ(p.recurso_pasarela, "nas"); });
  caso("etiqueta del recurso", M::EtiquetaRecurso{5, true},
       [](const Panel& p) { EXPECT_EQ(p.recurso_etiquetas, std::vector<std::uint32_t>{5}); });
  caso("excluir un equipo del cambio de llave", M::ExcluirEquipo{"nas", true},
       [](const Panel& p) { EXPECT_EQ(p.excluidos, std::set<std::string>{"nas"}); });
  // The device is excluded first so that there is something to take out; on a fresh panel an empty
  // set would prove nothing about removal.
  v.push_back({"dejar de excluirlo",
               [] {
                 Panel p = estado();
                 (void)p.actualizar(M::ExcluirEquipo{"nas", true});
                 return p;
               },
               M::ExcluirEquipo{"nas", false}, {}, [](const Panel& p) { EXPECT_TRUE(p.excluidos.empty()); }});
  caso("excluir versiones viejas", M::ExcluirViejas{true}, [](const Panel& p) { EXPECT_TRUE(p.excluir_viejas); });
  caso("lado desde", M::DesdeRegla{LadoMostrado{LadoMostrado::Etiqueta{5, "oficina"}}},
       [](const Panel& p) { EXPECT_EQ(p.regla_desde, (LadoMostrado{LadoMostrado::Etiqueta{5, "oficina"}})); });
  caso("lado hacia", M::HaciaRegla{LadoMostrado{LadoMostrado::Equipo{llave(2), "nas"}}},
       [](const Panel& p) { EXPECT_EQ(p.regla_hacia, (LadoMostrado{LadoMostrado::Equipo{llave(2), "nas"}})); });
  caso("servicio de la regla", M::ServicioRegla{4}, [](const Panel& p) { EXPECT_EQ(p.regla_servicio, 4); });
  caso("protocolo de la regla", M::ProtocoloRegla{1}, [](const Panel& p) { EXPECT_EQ(p.regla_protocolo, 1); });
  caso("servidores", M::EtiquetaServidores{OpcionEtiqueta{"servidores", 3}},
       [](const Panel& p) { EXPECT_EQ(p.regla_servidores, (OpcionEtiqueta{"servidores", 3})); });
  // Slots count from 0, so slot 1 is the second one.
  caso("consulta, hueco 1", M::EquipoConsulta{1, OpcionEquipo{llave(2), "nas"}},
       [](const Panel& p) { EXPECT_EQ(p.consulta_equipos[1], (OpcionEquipo{llave(2), "nas"})); });
  // An index past the two slots is ignored. Both are checked, so neither writing to the nearest
  // slot nor wrapping round to slot 0 would pass.
  caso("consulta, hueco 2: nada", M::EquipoConsulta{2, OpcionEquipo{llave(2), "nas"}}, [](const Panel& p) {
    EXPECT_FALSE(p.consulta_equipos[0]);
    EXPECT_FALSE(p.consulta_equipos[1]);
  });
  caso("filtro de estado", M::FiltroEstado{3}, [](const Panel& p) { EXPECT_EQ(p.filtro_estado, 3); });
  // The message brings a label name and an id, but the filter keeps just the 5. The name is not
  // needed to filter, so renaming the label cannot leave the filter with an old text.
  caso("filtro de etiqueta: solo su id", M::FiltroEtiqueta{OpcionEtiqueta{"oficina", 5}},
       [](const Panel& p) { EXPECT_EQ(p.filtro_etiqueta, 5u); });
  caso("seleccionar un equipo", M::SeleccionarEquipo{"nas", true},
       [](const Panel& p) { EXPECT_EQ(p.seleccion, std::set<std::string>{"nas"}); });
  caso("etiqueta de la selección", M::EtiquetaSeleccion{OpcionEtiqueta{"oficina", 5}},
       [](const Panel& p) { EXPECT_EQ(p.etiqueta_seleccion, (OpcionEtiqueta{"oficina", 5})); });
  caso("política avanzada", M::PoliticaAvanzada{true}, [](const Panel& p) { EXPECT_TRUE(p.politica_avanzada); });
  caso("pestaña de la política", M::PestanaPolitica{2}, [](const Panel& p) { EXPECT_EQ(p.pestana_politica, 2); });
  caso("órdenes de terminal", M::MostrarOrdenes{true}, [](const Panel& p) { EXPECT_TRUE(p.ver_ordenes); });
  caso("tema oscuro", M::TemaDelSistema{2}, [](const Panel& p) { EXPECT_TRUE(p.oscuro); });
  v.push_back({"tema claro",
               [] {
                 Panel p = estado();
                 // Set to dark first, so that the message with 1 has something to change. Starting
                 // from a light panel, the row would pass even if the message were ignored.
                 p.oscuro = true;
                 return p;
               },
               M::TemaDelSistema{1}, {}, [](const Panel& p) { EXPECT_FALSE(p.oscuro); }});
  v.push_back({"copiar al portapapeles", vacio, M::Copiar{"abc"}, E::Portapapeles{"abc"}, nada});
  v.push_back({"abrir un formulario quita el aviso",
               [] {
                 Panel p = estado();
                 // A failure notice is used here, while the row that closes the notice uses a
                 // success: the two together show that clearing does not depend on the kind.
                 p.aviso = Aviso{false, "mal"};
                 return p;
               },
               M::AbrirFormulario{Formulario::Delegar}, {},
               [](const Panel& p) {
                 EXPECT_EQ(p.formulario, Formulario::Delegar);
                 EXPECT_FALSE(p.aviso);
               }});
  v.push_back({"cerrar el formulario",
               [] {
                 Panel p = estado();
                 p.formulario = Formulario::Recurso;
                 return p;
               },
               M::CerrarFormulario{}, {}, [](const Panel& p) { EXPECT_FALSE(p.formulario); }});
  v.push_back({"cerrar el aviso",
               [] {
                 Panel p = estado();
                 p.aviso = Aviso{true, "bien"};
                 return p;
               },
               M::CerrarAviso{}, {}, [](const Panel& p) { EXPECT_FALSE(p.aviso); }});
  // The arguments and the success text pass unchanged into the order, and nullopt in the middle
  // says that this command takes no passphrase. An old notice is put in first to show that
  // starting a command removes it, so it cannot be taken for the new result.
  v.push_back({"ejecutar: orden sin frase, ocupado y sin aviso",
               [] {
                 Panel p = estado();
                 p.aviso = Aviso{true, "antes"};
                 return p;
               },
               M::Ejecutar{{"cambiar", "casa"}, "Red activa: «casa»."},
               E::Orden{{"cambiar", "casa"}, std::nullopt, "Red activa: «casa»."},
               [](const Panel& p) {
                 EXPECT_TRUE(p.ocupado);
                 EXPECT_FALSE(p.aviso);
               }});
  return v;
}

// Seleccionar todos y Escape.
std::vector<Caso> casos_de_seleccion_y_escape() {
  std::vector<Caso> v;
  v.push_back({"seleccionar todos toma los filtrados menos este equipo", estado, M::SeleccionarTodos{true}, {},
               [](const Panel& p) { EXPECT_EQ(p.seleccion, (std::set<std::string>{"movil", "nas", "portatil"})); }});
  // The second message replaces the selection instead of adding to it. The search for "nas"
  // selects {nas}; with " PORT " the second pass gives {portatil}, where a union would keep both.
  // A device hidden by the current search therefore does not stay selected unseen after selecting
  // all.
  v.push_back({"dos veces con otra búsqueda en medio: solo la segunda",
               [] {
                 Panel p = estado();
                 (void)p.actualizar(M::BuscarEquipo{"nas"});
                 (void)p.actualizar(M::SeleccionarTodos{true});
                 (void)p.actualizar(M::BuscarEquipo{" PORT "});
                 return p;
               },
               M::SeleccionarTodos{true}, {},
               [](const Panel& p) { EXPECT_EQ(p.seleccion, std::set<std::string>{"portatil"}); }});
  v.push_back({"quitar la selección",
               [] {
                 Panel p = estado();
                 (void)p.actualizar(M::SeleccionarTodos{true});
                 return p;
               },
               M::SeleccionarTodos{false}, {}, [](const Panel& p) { EXPECT_TRUE(p.seleccion.empty()); }});
  // With no answer there are no devices to filter, and asking for all of them must end in an empty
  // set.
  v.push_back({"sin respuesta, ninguno", vacio, M::SeleccionarTodos{true}, {},
               [](const Panel& p) { EXPECT_TRUE(p.seleccion.empty()); }});
  // Escape undoes one layer at a time, and the pending operation comes before the form. Both are
  // present here, so a handler that closed everything at once, or the form first, would fail.
  v.push_back({"Escape con una operación pendiente solo la quita, aunque haya un formulario",
               [] {
                 Panel p = estado();
                 p.formulario = Formulario::Regla;
                 pedir(p, Operacion::RespaldarLlave{}, "frase");
                 return p;
               },
               M::TeclaEscape{}, {},
               [](const Panel& p) {
                 EXPECT_FALSE(p.pendiente);
                 EXPECT_EQ(p.formulario, Formulario::Regla);
               }});
  // The same start as the row above with its first Escape already spent in the preparation. The
  // operation is gone by then, so the key reaches the form.
  v.push_back({"un segundo Escape cierra el formulario",
               [] {
                 Panel p = estado();
                 p.formulario = Formulario::Regla;
                 pedir(p, Operacion::RespaldarLlave{}, "frase");
                 (void)p.actualizar(M::TeclaEscape{});
                 return p;
               },
               M::TeclaEscape{}, {}, [](const Panel& p) { EXPECT_FALSE(p.formulario); }});
  // Unirse has started the join and no final event has arrived. Escape must leave the form and
  // union_ as they are; closing them would hide a run that is still going and whose result has yet
  // to come.
  v.push_back({"Escape no cierra la unión que corre sin resultado",
               [] {
                 Panel p = estado();
                 p.formulario = Formulario::Unirse;
                 (void)p.actualizar(M::Unirse{});
                 return p;
               },
               M::TeclaEscape{}, {},
               [](const Panel& p) {
                 EXPECT_EQ(p.formulario, Formulario::Unirse);
                 EXPECT_TRUE(p.union_);
               }});
  // What lets the form close is that the join has ended, not that it went well: the final event
  // here carries an error and Escape works all the same.
  v.push_back({"Escape sí cierra la unión que ya terminó",
               [] {
                 Panel p = estado();
                 p.formulario = Formulario::Unirse;
                 (void)p.actualizar(M::Unirse{});
                 (void)p.actualizar(M::EventoUnion{fin("Frase incorrecta.")});
                 return p;
               },
               M::TeclaEscape{}, {}, [](const Panel& p) { EXPECT_FALSE(p.formulario); }});
  return v;
}

TEST(Actualizar, Lecturas) {
  auto c = casos_de_lecturas();
  correr(c);
}
TEST(Actualizar, RespuestaDeEstado) {
  auto c = casos_de_estado();
  correr(c);
}
TEST(Actualizar, FichaDeEquipo) {
  auto c = casos_de_ficha();
  correr(c);
}
TEST(Actualizar, TextosDeFormularios) {
  auto c = casos_de_textos();
  correr(c);
}
TEST(Actualizar, Elecciones) {
  auto c = casos_de_elecciones();
  correr(c);
}
TEST(Actualizar, SeleccionYEscape) {
  auto c = casos_de_seleccion_y_escape();
  correr(c);
}

}  // namespace

// Las filas de operaciones y de ejecuciones interactivas viven en sus
// archivos; aquí solo se cuentan.
std::vector<std::size_t> mensajes_de_operaciones();
// These declarations have to stand outside the anonymous namespace. Inside it they would name
// functions local to this file, and the definitions kept elsewhere would not link with them.
std::vector<std::size_t> mensajes_de_interactivas();

namespace {

// Guards the tables against a growing MensajePanel: a new alternative raises variant_size_v, and
// this test fails until some row sends it. The tables are built again just to look at their
// messages; no row is run here.
TEST(Actualizar, CadaMensajeTieneAlMenosUnaFila) {
  std::set<std::size_t> todos;
  // A new table in this file has to be added to this list as well as to a test of its own;
  // otherwise its messages do not count as covered.
  for (auto* f : {casos_de_lecturas, casos_de_estado, casos_de_ficha, casos_de_textos, casos_de_elecciones,
                  casos_de_seleccion_y_escape})
    for (const auto& c : f()) todos.insert(c.mensaje.forma.index());
  // These two give variant indices and not rows, so they go straight into the set. Duplicates are
  // harmless, since what matters is that an index appears at least once.
  for (auto i : mensajes_de_operaciones()) todos.insert(i);
  for (auto i : mensajes_de_interactivas()) todos.insert(i);
  // EXPECT keeps the loop going after a failure, so one run lists all the uncovered indices. The
  // number printed is the position of the alternative within MensajePanel::Forma, counted from 0.
  for (std::size_t i = 0; i < std::variant_size_v<MensajePanel::Forma>; ++i)
    EXPECT_TRUE(todos.count(i)) << "variante " << i << " sin fila";
}

}  // namespace
}  // namespace panel
