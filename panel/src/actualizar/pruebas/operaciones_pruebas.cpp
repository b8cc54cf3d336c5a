// Las operaciones con confirmación: pedir, escribir las frases, confirmar cada
// clase (sus palabras, su línea de frase y su texto de éxito), cancelar,
// terminar (lo que se vacía y lo que se vuelve a leer) y el respaldo en
// pantalla.
#include <gtest/gtest.h>

#include "fixtura.hpp"
#include "panel/palabras.hpp"

namespace panel {
namespace {

using namespace prueba;
using M = MensajePanel;
using E = Encargo;

// A std::string and not a char array, so that the expected phrases can be joined with +, as in
// "vieja\n" + NUEVA.
const std::string NUEVA = "ñandú-ñandú-";  // 12 caracteres, 14 bytes

// The default "f" shows that the current phrase has no minimum length in the panel: one character
// is enough to confirm. The length rule applies to the new phrase.
Panel pedida(Operacion op, std::string frase = "f", std::string nueva = {}, std::string repetir = {}) {
  Panel p = estado();
  pedir(p, std::move(op), std::move(frase), std::move(nueva), std::move(repetir));
  return p;
}

// Captures by value, since the returned function runs much later, inside correr, when the
// arguments of con are gone. Each call passes copies on, so the same row can be prepared more than
// once.
std::function<Panel()> con(Operacion op, std::string frase = "f", std::string nueva = {}, std::string repetir = {}) {
  return [=] { return pedida(op, frase, nueva, repetir); };
}

// What an ordinary operation leaves behind after Confirmar: the panel is busy until the answer
// arrives, and the request has gone from the state together with its phrases.
void ocupado_sin_aviso(const Panel& p) {
  EXPECT_TRUE(p.ocupado);
  EXPECT_FALSE(p.aviso);
  EXPECT_FALSE(p.pendiente);
}

// Wraps the text in an optional because an order may carry no phrase at all. std::nullopt is not
// the same as an empty phrase, and leaving a network uses the former.
std::optional<TextoSecreto> frase(std::string s) { return TextoSecreto(std::move(s)); }

proto::CambioPolitica abierta() { return proto::CambioPolitica{proto::CambioPolitica::Abierta{}}; }

// One row or more per kind of operation, followed by the ones that cannot be confirmed. The
// leading number matches clase() where the next table checks it: RespaldarLlave is 12 in both.
// Each order carries the success text with it, already written when it is confirmed.
std::vector<Caso> casos_de_confirmar() {
  std::vector<Caso> v;
  // The same object goes into the request and is expected back untouched in the order. The success
  // text names the device by its current name, nas, and not by the new one, nas2.
  const CambiosEquipo cambios{"nas2", std::nullopt, Ipv4Elegida{Ipv4Elegida::Tipo::Auto, 0}};
  v.push_back({"0 guardar equipo", con(Operacion::GuardarEquipo{"nas", cambios}), M::Confirmar{},
               E::EditarEquipo{"nas", cambios, secreto("f"), "Cambios de «nas» guardados."}, ocupado_sin_aviso});
  v.push_back({"1 revocar uno", con(Operacion::RevocarEquipos{{"nas"}}), M::Confirmar{},
               E::Orden{{"revocar", "nas", "--si"}, frase("f"),
                        "«nas» revocado: los equipos en marcha lo cortan en segundos."},
               ocupado_sin_aviso});
  // Several devices go in a single order, with their names in the order given and one --si at the
  // end. The text switches from the name to a count, here 3.
  v.push_back({"1 revocar tres", con(Operacion::RevocarEquipos{{"a", "b", "c"}}), M::Confirmar{},
               E::Orden{{"revocar", "a", "b", "c", "--si"}, frase("f"),
                        "3 equipos revocados: los equipos en marcha los cortan en segundos."},
               ocupado_sin_aviso});
  // An empty list is not stopped at this point: the order goes out with no names, and the text
  // takes the plural form with 0.
  v.push_back({"1 revocar ninguno", con(Operacion::RevocarEquipos{{}}), M::Confirmar{},
               E::Orden{{"revocar", "--si"}, frase("f"),
                        "0 equipos revocados: los equipos en marcha los cortan en segundos."},
               ocupado_sin_aviso});
  // The text counts pairs: two pairs for oficina give "2 equipos". The list itself reaches the
  // order unchanged.
  const std::vector<std::pair<std::string, std::string>> pares{{"nas", "oficina"}, {"movil", "oficina"}};
  v.push_back({"2 etiquetar", con(Operacion::EtiquetarEquipos{"oficina", pares}), M::Confirmar{},
               E::Etiquetar{pares, secreto("f"), "Etiqueta «oficina» añadida a 2 equipos."}, ocupado_sin_aviso});
  v.push_back({"3 invitar: la ejecución interactiva, sin tocar ocupado ni el aviso",
               [] {
                 Panel p = pedida(Operacion::Invitar{});
                 // The notice is planted after the request and must still be there after
                 // Confirmar. An invitation reports its outcome in p.invitacion, so it neither
                 // clears the notice nor marks the panel as busy.
                 p.aviso = Aviso{true, "antes"};
                 return p;
               },
               M::Confirmar{}, E::Invitacion{{"invitar", "--caduca", "10m", "--usos", "1"}, frase("f"), nullptr, {}},
               [](const Panel& p) {
                 EXPECT_FALSE(p.ocupado);
                 EXPECT_TRUE(p.aviso);
                 // The expected order has a null link although the real one has a live link, so
                 // comparing orders does not look at it. The separate tests of the interactive
                 // runs check the link.
                 ASSERT_TRUE(p.invitacion);
                 EXPECT_TRUE(p.invitacion->unidos.empty());
                 EXPECT_FALSE(p.invitacion->resultado);
               }});
  v.push_back({"4 política", con(Operacion::CambiarPolitica{abierta()}), M::Confirmar{},
               E::Orden{{"red", "politica", "abierta"}, frase("f"),
                        "Política actualizada: los equipos la aplican en segundos."},
               ocupado_sin_aviso});
  // The current phrase is empty and that is fine: a network being created has none yet. The new
  // phrase, repeated without change, is what the order carries.
  v.push_back({"5 crear red con la frase nueva", con(Operacion::CrearRed{"casa", "casa.internal"}, "", NUEVA, NUEVA),
               M::Confirmar{},
               E::Orden{{"red", "crear", "casa", "--dominio", "casa.internal"}, frase(NUEVA),
                        "Red «casa» creada: este equipo es su administrador."},
               ocupado_sin_aviso});
  // Leaving needs no phrase, so an empty one does not block it and the order has std::nullopt in
  // its place. For RevocarAdmin, further down, the same empty phrase prevents confirming.
  v.push_back({"6 salir sin ninguna frase", con(Operacion::SalirDeRed{"casa"}, ""), M::Confirmar{},
               E::Orden{{"salir", "--si"}, std::nullopt, "Saliste de la red «casa»."}, ocupado_sin_aviso});
  // The words come ready inside the operation and are sent as they are; the name "ana" beside them
  // serves for the success text.
  v.push_back({"7 delegar con sus palabras",
               con(Operacion::DelegarAdmin{"ana", {"admin", "delegar", "abcd", "--nombre", "ana"}}), M::Confirmar{},
               E::Orden{{"admin", "delegar", "abcd", "--nombre", "ana"}, frase("f"),
                        "«ana» es administrador: lo sabrá en cuanto reciba el certificado."},
               ocupado_sin_aviso});
  v.push_back({"8 quitar un administrador", con(Operacion::RevocarAdmin{"ana"}), M::Confirmar{},
               E::Orden{{"revocar", "--admin", "ana", "--si"}, frase("f"), "«ana» ya no es administrador."},
               ocupado_sin_aviso});
  const Palabras recurso =
      palabras_de_recurso({PeticionRecurso::Declarar{"impresora", (192u << 24) | (168u << 16) | (1u << 8) | 10u}});
  v.push_back({"9 declarar un recurso", con(Operacion::DeclararRecurso{"impresora", recurso}), M::Confirmar{},
               E::Orden{{"red", "recurso", "impresora", "192.168.1.10"}, frase("f"),
                        "Recurso «impresora» declarado: permite llegar a él en la política («hacia» @impresora)."},
               ocupado_sin_aviso});
  v.push_back({"10 quitar un recurso", con(Operacion::QuitarRecurso{"impresora"}), M::Confirmar{},
               E::Orden{{"red", "recurso", "quitar", "impresora"}, frase("f"),
                        "Recurso «impresora» quitado: su pasarela deja de dar paso a él."},
               ocupado_sin_aviso});
  v.push_back({"11 dominio", con(Operacion::CambiarDominio{"casa.home.arpa"}), M::Confirmar{},
               E::Orden{{"red", "dominio", "casa.home.arpa"}, frase("f"), "La red usa ahora el dominio «casa.home.arpa»."},
               ocupado_sin_aviso});
  // The backup has an order of its own and carries no success text, because its answer is the list
  // of words to show and not a message.
  v.push_back({"12 respaldo", con(Operacion::RespaldarLlave{}), M::Confirmar{}, E::Respaldo{secreto("f")},
               ocupado_sin_aviso});
  // The phrase line joins two secrets: the recovery words, an empty line, and the new phrase. The
  // words come from their own field of the panel, filled before the request, and the empty current
  // phrase is neither required nor sent.
  v.push_back({"13 restaurar: palabras, dos saltos y la frase nueva; la frase actual no cuenta",
               [] {
                 Panel p = estado();
                 (void)p.actualizar(M::PalabrasRestaurar{secreto("uno dos tres")});
                 pedir(p, Operacion::RestaurarLlave{}, "", NUEVA, NUEVA);
                 return p;
               },
               M::Confirmar{},
               E::Orden{{"red", "restaurar"}, frase("uno dos tres\n\n" + NUEVA),
                        "Llave raíz restaurada: este equipo vuelve a administrar la red."},
               ocupado_sin_aviso});
  // Here the two phrases are separated by a single line break, the old one first. Restoring uses
  // two, so the formats cannot be swapped. The excluded devices are joined with commas into one
  // word, "nas,movil".
  v.push_back({"14 cambiar la llave: frase, salto y frase nueva",
               con(Operacion::CambiarLlaveRed{{"nas", "movil"}}, "vieja", NUEVA, NUEVA), M::Confirmar{},
               E::Orden{{"red", "rotar", "--si", "--excluir", "nas,movil"}, frase("vieja\n" + NUEVA),
                        "Llave de la red cambiada: cada equipo en marcha pasa a la nueva en segundos. Haz un respaldo "
                        "de la llave nueva."},
               ocupado_sin_aviso});
  // With nobody excluded the option itself disappears; --excluir followed by an empty word would
  // be a different order.
  v.push_back({"14 sin excluidos no hay --excluir", con(Operacion::CambiarLlaveRed{{}}, "vieja", NUEVA, NUEVA),
               M::Confirmar{},
               E::Orden{{"red", "rotar", "--si"}, frase("vieja\n" + NUEVA),
                        "Llave de la red cambiada: cada equipo en marcha pasa a la nueva en segundos. Haz un respaldo "
                        "de la llave nueva."},
               ocupado_sin_aviso});
  // As when creating a network, the key is new and has no earlier phrase, so just the new one is
  // asked for and sent.
  v.push_back({"15 llave de administrador", con(Operacion::CrearLlaveAdmin{}, "", NUEVA, NUEVA), M::Confirmar{},
               E::Orden{{"admin", "llave"}, frase(NUEVA),
                        "Llave de administrador creada: pásale su llave pública al administrador principal."},
               ocupado_sin_aviso});
  // A phrase is secret text and not a name, so the spaces on both sides are part of it. Trimming
  // them would send a different phrase from the one typed.
  v.push_back({"la frase va con sus espacios", con(Operacion::CambiarDominio{"x.internal"}, "  mi frase  "),
               M::Confirmar{},
               E::Orden{{"red", "dominio", "x.internal"}, frase("  mi frase  "), "La red usa ahora el dominio «x.internal»."},
               ocupado_sin_aviso});
  // Lo que no se puede confirmar.
  auto sigue = [](const Panel& p) {
    // A refused confirmation keeps the request open, so the user can correct the phrases, and
    // returns an empty order.
    EXPECT_TRUE(p.pendiente);
    EXPECT_FALSE(p.ocupado);
  };
  // This phrase takes 13 bytes but has fewer than 12 characters, so a check for 12 bytes would let
  // it through. The length has to be counted in characters, and both copies match so that length
  // is the one reason to refuse.
  v.push_back({"crear red con 11 caracteres no", con(Operacion::CrearRed{"casa", ""}, "", "ñandú-ñand", "ñandú-ñand"),
               M::Confirmar{}, {}, sigue});
  // Both phrases are long enough here; the extra x in the repetition is what blocks it.
  v.push_back({"crear red con la repetición distinta no", con(Operacion::CrearRed{"casa", ""}, "", NUEVA, NUEVA + "x"),
               M::Confirmar{}, {}, sigue});
  // Changing the key needs the old phrase as well as the new one twice. The new ones are valid, so
  // the refusal comes from the empty current phrase.
  v.push_back({"cambiar la llave sin la frase actual no", con(Operacion::CambiarLlaveRed{{}}, "", NUEVA, NUEVA),
               M::Confirmar{}, {}, sigue});
  v.push_back({"sin frase no", con(Operacion::RevocarAdmin{"ana"}, ""), M::Confirmar{}, {}, sigue});
  v.push_back({"sin operación pendiente nada", estado, M::Confirmar{}, {},
               [](const Panel& p) { EXPECT_FALSE(p.ocupado); }});
  return v;
}

// The first half covers the life of a request until it is confirmed or cancelled, and the second
// what happens to the rest of the panel when the order ends.
std::vector<Caso> casos_de_pedir_y_terminar() {
  std::vector<Caso> v;
  v.push_back({"pedir da el foco a la frase", estado, M::Pedir{Operacion::CrearLlaveAdmin{}}, E::Enfocar{"frase"},
               [](const Panel& p) {
                 ASSERT_TRUE(p.pendiente);
                 EXPECT_TRUE(p.pendiente->frase.empty());
               }});
  // There is no phrase to type for this operation, so no field is given the focus and the order is
  // empty.
  v.push_back({"salir de la red no pide foco", estado, M::Pedir{Operacion::SalirDeRed{"casa"}}, {},
               [](const Panel& p) { EXPECT_TRUE(p.pendiente); }});
  // The panel keeps one request at a time. The old one had all three phrases filled in, so any
  // that remained would be left over from an operation that no longer exists.
  v.push_back({"una segunda petición reemplaza la primera y vacía las frases",
               con(Operacion::CambiarLlaveRed{{}}, "vieja", NUEVA, NUEVA), M::Pedir{Operacion::RespaldarLlave{}},
               E::Enfocar{"frase"},
               [](const Panel& p) {
                 ASSERT_TRUE(p.pendiente);
                 EXPECT_EQ(p.pendiente->operacion.clase(), 12);
                 EXPECT_TRUE(p.pendiente->frase.empty());
                 EXPECT_TRUE(p.pendiente->frase_nueva.empty());
                 EXPECT_TRUE(p.pendiente->repetir_frase.empty());
               }});
  // Neither the spaces nor the capital are touched, unlike the name of an invitation, which is
  // trimmed and put in lower case.
  v.push_back({"la frase se guarda tal cual", con(Operacion::RespaldarLlave{}, ""), M::Frase{secreto(" Á b ")}, {},
               [](const Panel& p) { EXPECT_EQ(p.pendiente->frase.texto(), " Á b "); }});
  v.push_back({"la frase nueva", con(Operacion::CrearLlaveAdmin{}, ""), M::FraseNueva{secreto("n")}, {},
               [](const Panel& p) { EXPECT_EQ(p.pendiente->frase_nueva.texto(), "n"); }});
  v.push_back({"su repetición", con(Operacion::CrearLlaveAdmin{}, ""), M::RepetirFrase{secreto("r")}, {},
               [](const Panel& p) { EXPECT_EQ(p.pendiente->repetir_frase.texto(), "r"); }});
  // The phrase does not create a request by itself. This is why pedir sends the operation before
  // the texts.
  v.push_back({"una frase sin operación se tira", estado, M::Frase{secreto("x")}, {},
               [](const Panel& p) { EXPECT_FALSE(p.pendiente); }});
  v.push_back({"cancelar", con(Operacion::RespaldarLlave{}), M::Cancelar{}, {},
               [](const Panel& p) { EXPECT_FALSE(p.pendiente); }});

  // Terminar: con éxito se vacía lo que las operaciones consumen.
  auto lleno = [] {
    // Fills the forms with values different from their initial ones, so that a field forgotten by
    // the cleaning would show up in the checks. A new field that operations consume should be
    // added here and to both rows that use this panel.
    Panel p = estado();
    (void)p.actualizar(M::AbrirSeccion{Seccion::Administradores});
    (void)p.actualizar(M::SeleccionarEquipo{"nas", true});
    (void)p.actualizar(M::EtiquetaSeleccion{OpcionEtiqueta{"oficina", 5}});
    (void)p.actualizar(M::AbrirEdicion{"nas"});
    (void)p.actualizar(M::AbrirFormulario{Formulario::Delegar});
    (void)p.actualizar(M::NombreDelegado{"ana"});
    (void)p.actualizar(M::PuedeRevocar{true});
    (void)p.actualizar(M::DiasDelegado{"7"});
    (void)p.actualizar(M::NombreRecurso{"impresora"});
    (void)p.actualizar(M::PasarelaRecurso{"nas"});
    (void)p.actualizar(M::DominioNuevo{"x.internal"});
    (void)p.actualizar(M::ExcluirEquipo{"nas", true});
    (void)p.actualizar(M::PalabrasRestaurar{secreto("uno dos")});
    (void)p.actualizar(M::RelaysPropios{"r"});
    (void)p.actualizar(M::VersionMinima{"1.0.0"});
    (void)p.actualizar(M::NombreRedNueva{"otra"});
    (void)p.actualizar(M::ConsultaPolitica{"q"});
    (void)p.actualizar(M::NombreInvitacion{"inv"});
    (void)p.actualizar(M::CodigoUnion{"codigo"});
    (void)p.actualizar(M::PuertosRegla{"22"});
    (void)p.actualizar(M::BuscarEquipo{"n"});
    // Set by hand because no order was confirmed here; the rows check that the end of the order
    // releases it.
    p.ocupado = true;
    return p;
  };
  // Just the state is asked for: the Administradores section adds no read of its own, and no Redes
  // answer has arrived.
  v.push_back({"terminar bien vacía los formularios y relee estado y sección", lleno,
               M::OrdenTerminada{Respuesta<std::string>::bien("«ana» ya no es administrador.")}, E::Estado{},
               [](const Panel& p) {
                 EXPECT_FALSE(p.ocupado);
                 EXPECT_EQ(p.aviso, (Aviso{true, "«ana» ya no es administrador."}));
                 EXPECT_FALSE(p.formulario);
                 EXPECT_FALSE(p.edicion);
                 EXPECT_TRUE(p.seleccion.empty());
                 EXPECT_FALSE(p.etiqueta_seleccion);
                 EXPECT_EQ(p.delegado_nombre, "");
                 // Returning to the start does not always mean empty: the 7 typed before goes back
                 // to 30, and puede_alta ends up true while puede_revocar ends up false.
                 EXPECT_EQ(p.delegado_dias, "30");
                 EXPECT_TRUE(p.puede_alta);
                 EXPECT_FALSE(p.puede_revocar);
                 EXPECT_EQ(p.recurso_nombre, "");
                 EXPECT_FALSE(p.recurso_pasarela);
                 EXPECT_EQ(p.dominio_nuevo, "");
                 EXPECT_TRUE(p.excluidos.empty());
                 EXPECT_TRUE(p.palabras_restaurar.empty());
                 EXPECT_EQ(p.relays_propios, "");
                 EXPECT_EQ(p.version_minima, "");
                 EXPECT_EQ(p.red_nueva_nombre, "");
                 EXPECT_EQ(p.consulta, "");
                 // Lo que no se toca.
                 EXPECT_EQ(p.invitacion_nombre, "inv");
                 EXPECT_EQ(p.union_codigo, "codigo");
                 EXPECT_EQ(p.regla_puertos, "22");
                 EXPECT_EQ(p.busqueda, "n");
                 // The device being looked at is identified by its key, and llave(2) is that of
                 // nas. It stays in view after the operation.
                 EXPECT_EQ(p.equipo_visto, llave(2));
               }});
  // The same full panel with a failed order: what was typed, selected or opened stays, so the user
  // can try again. The state is read again even so, and the panel stops being busy.
  v.push_back({"terminar mal deja todo como estaba", lleno,
               M::OrdenTerminada{Respuesta<std::string>::mal("No se autorizó la operación.")}, E::Estado{},
               [](const Panel& p) {
                 EXPECT_FALSE(p.ocupado);
                 EXPECT_EQ(p.aviso, (Aviso{false, "No se autorizó la operación."}));
                 EXPECT_EQ(p.formulario, Formulario::Delegar);
                 EXPECT_TRUE(p.edicion);
                 EXPECT_EQ(p.seleccion, std::set<std::string>{"nas"});
                 EXPECT_EQ(p.delegado_nombre, "ana");
                 EXPECT_EQ(p.palabras_restaurar.texto(), "uno dos");
               }});
  // The earlier Redes answer was an error, yet it counts as loaded and the list is asked for
  // again. The order of the batch is fixed: state, then the open section, here Registro, then the
  // networks.
  v.push_back({"con las redes cargadas también se releen, tras la sección",
               [] {
                 Panel p = estado();
                 (void)p.actualizar(M::AbrirSeccion{Seccion::Registro});
                 (void)p.actualizar(M::Redes{Respuesta<std::vector<proto::RedEquipo>>::mal("x")});
                 return p;
               },
               M::OrdenTerminada{Respuesta<std::string>::bien("bien")},
               E::lote(E(E::Estado{}), E(E::Registro{std::nullopt, false}), E(E::Redes{})), nada});
  // Two reasons to read the networks coincide, the open section and the list already loaded. They
  // must produce one E::Redes and not two.
  v.push_back({"en la sección de redes se leen una sola vez",
               [] {
                 Panel p = estado();
                 (void)p.actualizar(M::AbrirSeccion{Seccion::Redes});
                 (void)p.actualizar(M::Redes{Respuesta<std::vector<proto::RedEquipo>>::bien({})});
                 return p;
               },
               M::OrdenTerminada{Respuesta<std::string>::bien("bien")}, E::lote(E(E::Estado{}), E(E::Redes{})), nada});
  return v;
}

std::vector<Caso> casos_de_respaldo() {
  std::vector<Caso> v;
  // A panel with the backup already on screen, reached through its message. It starts busy, as
  // after confirming RespaldarLlave, and the answer clears that.
  auto mostrado = [] {
    Panel p = estado();
    p.ocupado = true;
    (void)p.actualizar(M::Respaldo{Respuesta<PalabrasSecretas>::bien({{"uno", "dos", "tres"}, {1, 3}})});
    return p;
  };
  v.push_back({"las palabras se muestran con dos comprobaciones vacías",
               [] {
                 Panel p = estado();
                 p.ocupado = true;
                 return p;
               },
               M::Respaldo{Respuesta<PalabrasSecretas>::bien({{"uno", "dos", "tres"}, {1, 3}})}, {},
               [](const Panel& p) {
                 EXPECT_FALSE(p.ocupado);
                 ASSERT_TRUE(p.respaldo);
                 EXPECT_EQ(p.respaldo->palabras.palabras, (std::vector<std::string>{"uno", "dos", "tres"}));
                 // The numbers of the words to check are kept exactly as they came.
                 EXPECT_EQ(p.respaldo->palabras.comprobar, (std::vector<std::uint32_t>{1, 3}));
                 EXPECT_TRUE(p.respaldo->comprobacion[0].empty());
                 EXPECT_FALSE(p.aviso);
               }});
  // The words on screen may be the user's last chance to copy them, so an error reports itself in
  // the notice and does not remove them.
  v.push_back({"un error va al aviso y deja el respaldo que hubiera", mostrado,
               M::Respaldo{Respuesta<PalabrasSecretas>::mal("Frase incorrecta.")}, {},
               [](const Panel& p) {
                 EXPECT_EQ(p.aviso, (Aviso{false, "Frase incorrecta."}));
                 EXPECT_TRUE(p.respaldo);
               }});
  // The number in the message picks one of the two boxes, 0 or 1, and not a word of the list: box
  // 1 goes with the second entry of comprobar, which is 3. The text is stored without trimming or
  // changing capitals.
  v.push_back({"la palabra 1 se guarda tal cual", mostrado, M::PalabraComprobar{1, secreto(" Tres")}, {},
               [](const Panel& p) { EXPECT_EQ(p.respaldo->comprobacion[1].texto(), " Tres"); }});
  // 2 is the first number past the last box. It must be ignored, because using it as an index
  // would write outside the pair.
  v.push_back({"la palabra 2 se tira", mostrado, M::PalabraComprobar{2, secreto("x")}, {}, [](const Panel& p) {
                 EXPECT_TRUE(p.respaldo->comprobacion[0].empty());
                 EXPECT_TRUE(p.respaldo->comprobacion[1].empty());
               }});
  v.push_back({"sin respaldo en pantalla se tira", estado, M::PalabraComprobar{0, secreto("x")}, {},
               [](const Panel& p) { EXPECT_FALSE(p.respaldo); }});
  // Confirming sends an order without a phrase, as it only records that the paper copy exists. The
  // words leave the screen at once, without waiting for the order to end.
  v.push_back({"confirmar el respaldo en papel", mostrado, M::ConfirmarRespaldo{},
               E::Orden{{"red", "respaldo", "--guardado"}, std::nullopt, "Respaldo en papel confirmado."},
               [](const Panel& p) {
                 EXPECT_FALSE(p.respaldo);
                 EXPECT_TRUE(p.ocupado);
               }});
  // Hiding the words sends nothing, so closing the screen is not taken as having saved them.
  v.push_back({"ocultarlo sin confirmar", mostrado, M::CerrarRespaldo{}, {},
               [](const Panel& p) { EXPECT_FALSE(p.respaldo); }});
  return v;
}

TEST(Operaciones, ConfirmarCadaClase) {
  auto c = casos_de_confirmar();
  correr(c);
}
TEST(Operaciones, PedirEscribirYTerminar) {
  auto c = casos_de_pedir_y_terminar();
  correr(c);
}
TEST(Operaciones, RespaldoEnPantalla) {
  auto c = casos_de_respaldo();
  correr(c);
}

// Uses the operation that fills all three phrases.
TEST(Operaciones, ConfirmarBorraLasFrasesDelEstado) {
  // Lo que queda en el estado tras confirmar no guarda ninguna frase.
  Panel p = pedida(Operacion::CambiarLlaveRed{{}}, "vieja", NUEVA, NUEVA);
  Encargo e = p.actualizar(M::Confirmar{});
  // The phrases live inside the request, so removing it whole takes them out of the state. The one
  // copy the test then looks for is in the returned order.
  EXPECT_FALSE(p.pendiente);
  auto* orden = std::get_if<E::Orden>(&e.partes.at(0));
  // Checks both the kind of order and that it has a phrase, since the next line dereferences the
  // two.
  ASSERT_TRUE(orden && orden->frase);
  EXPECT_EQ(orden->frase->texto(), "vieja\n" + NUEVA);
}

}  // namespace

// Does for these three tables what mensajes_de_interactivas does for its two: it returns the
// variant position of each row's message, with repeats. The rows are built but not run, so no
// panel is prepared. A new table has to be added to this list to be counted.
std::vector<std::size_t> mensajes_de_operaciones() {
  std::vector<std::size_t> r;
  for (auto* f : {casos_de_confirmar, casos_de_pedir_y_terminar, casos_de_respaldo})
    for (const auto& c : f()) r.push_back(c.mensaje.forma.index());
  return r;
}

}  // namespace panel
