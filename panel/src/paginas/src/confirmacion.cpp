// La tarjeta de confirmación: qué va a pasar, la frase de la llave que firma
// (y la nueva dos veces donde se crea o se cambia una llave), a lo sumo una
// pista, "Cancelar" y el botón que confirma, desactivado mientras las frases
// no valgan.
#include "paginas/piezas.hpp"
#include "paginas/secciones.hpp"
#include "panel/palabras.hpp"

namespace panel {

namespace {

using telar::Alineacion;
using telar::Longitud;

// Counted in characters, not bytes. Here it only drives the hint; whether the button works is
// decided by validar_operacion.
constexpr std::size_t kMinimoFraseNueva = 12;
constexpr const char* kFirma = "Se firma con la llave de la red, cifrada con tu frase.";

// Texts of the card for one operation. The peligro flag stays false unless the operation sets it,
// and it changes the style of the confirm button.
struct Textos {
  std::string titulo, explicacion, etiqueta;
  bool peligro = false;
};

// Picks the texts at compile time from the type held in the operation. The last branch has no type
// test, so an operation added without a branch of its own would compile and show the texts for
// creating an administrator key. Add its branch before that one.
Textos textos_de(const Operacion& op) {
  return std::visit(
      [](const auto& o) -> Textos {
        using T = std::decay_t<decltype(o)>;
        if constexpr (std::is_same_v<T, Operacion::GuardarEquipo>)
          return {"Guardar los cambios de «" + o.nombre + "»", kFirma, "Confirmar"};
        else if constexpr (std::is_same_v<T, Operacion::RevocarEquipos>)
          return {o.nombres.size() == 1 ? "Revocar «" + o.nombres[0] + "»"
                                        : "Revocar " + std::to_string(o.nombres.size()) + " equipos",
                  "Es permanente: los equipos en marcha lo cortan en segundos. Para volver hará falta otra invitación.",
                  "Revocar", true};
        else if constexpr (std::is_same_v<T, Operacion::EtiquetarEquipos>)
          return {"Añadir la etiqueta «" + o.etiqueta + "» a " + std::to_string(o.pares.size()) + " equipos", kFirma,
                  "Confirmar"};
        else if constexpr (std::is_same_v<T, Operacion::Invitar>)
          return {"Crear la invitación", kFirma, "Confirmar"};
        else if constexpr (std::is_same_v<T, Operacion::CambiarPolitica>)
          return {"Cambiar la política de acceso", kFirma, "Confirmar"};
        else if constexpr (std::is_same_v<T, Operacion::CrearRed>)
          return {"Crear la red «" + o.nombre + "»",
                  "La frase cifra la llave de la red en este equipo. Si la pierdes no hay forma de recuperarla: guarda "
                  "luego el respaldo en papel («Esta red» → «Respaldo en papel»).",
                  "Confirmar"};
        else if constexpr (std::is_same_v<T, Operacion::SalirDeRed>)
          return {"Salir de la red «" + o.red + "»",
                  "Es permanente: este equipo firma su propia revocación, los demás dejan de verlo y el servicio se "
                  "detiene. Para volver hará falta otra invitación.",
                  "Salir de la red", true};
        else if constexpr (std::is_same_v<T, Operacion::DelegarAdmin>)
          return {"Delegar la administración a «" + o.nombre + "»", kFirma, "Confirmar"};
        else if constexpr (std::is_same_v<T, Operacion::RevocarAdmin>)
          return {"Revocar al administrador «" + o.nombre + "»",
                  "Es permanente: sus firmas dejan de valer. Sus equipos siguen en la red.", "Revocar", true};
        else if constexpr (std::is_same_v<T, Operacion::DeclararRecurso>)
          return {"Declarar el recurso «" + o.nombre + "»", kFirma, "Confirmar"};
        else if constexpr (std::is_same_v<T, Operacion::QuitarRecurso>)
          return {"Quitar el recurso «" + o.nombre + "»",
                  "Nadie llegará más a él por Tavro. Las reglas que lo nombran quedan, pero sin efecto.", "Quitar"};
        else if constexpr (std::is_same_v<T, Operacion::CambiarDominio>)
          return {"Cambiar el dominio a «" + o.dominio + "»", kFirma, "Confirmar"};
        else if constexpr (std::is_same_v<T, Operacion::RespaldarLlave>)
          return {"Ver el respaldo de la llave raíz",
                  "Quien tenga esas palabras controla la red: escríbelas en papel y guárdalas fuera de la computadora. "
                  "No las copies ni les hagas captura.",
                  "Mostrar"};
        else if constexpr (std::is_same_v<T, Operacion::RestaurarLlave>)
          return {"Restaurar la llave raíz", "La frase nueva cifrará la llave raíz restaurada en este equipo.",
                  "Confirmar"};
        else if constexpr (std::is_same_v<T, Operacion::CambiarLlaveRed>)
          return {"Cambiar la llave de la red",
                  "Para cuando se filtró la llave de la red: se crea una nueva con los mismos equipos (salvo los que "
                  "marcaste) y la vieja deja de valer. Los administradores delegados no pasan: vuelve a delegar.",
                  "Cambiar la llave", true};
        else
          return {"Crear la llave de administrador",
                  "La frase cifra la llave de administrador de este equipo. Con ella firmarás lo que el administrador "
                  "principal te delegue.",
                  "Confirmar"};
      },
      op.forma);
}

// Caracteres Unicode (valores escalares), no bytes.
std::size_t caracteres(std::string_view s) {
  std::size_t n = 0;
  // Counts the bytes that do not have the form 10xxxxxx, which in UTF-8 are those that start a
  // character. "ñ" takes two bytes, C3 and B1; only the first is counted, so it adds 1.
  for (unsigned char c : s)
    if ((c & 0xC0) != 0x80) ++n;
  return n;
}

// Which phrase a field edits. It selects the placeholder, the stored value and the message sent on
// typing, so those three choices must stay in step.
enum class Frase : std::uint8_t { Actual, Nueva, Repetir };

}  // namespace

// Draws the card for the pending operation, or nothing when there is none. The phrases live in the
// pending operation: each keystroke goes out as a message, and the card is drawn again from what
// was stored.
Elemento vista_confirmacion(const Panel& p) {
  if (!p.pendiente) return Elemento();
  const OperacionPendiente& pend = *p.pendiente;
  const std::uint8_t clase = pend.operacion.clase();
  const Textos t = textos_de(pend.operacion);
  // The button depends on this check alone. The hints further down only explain and do not take
  // part in the decision.
  const bool acepta = validar_operacion(pend);

  // The class of the operation decides which phrases are asked for: 14 needs the current one and a
  // new one typed twice, 5, 13 and 15 only the new one twice, and 6 none at all. The rest need
  // just the current phrase. The fields appear in the order listed here.
  std::vector<Frase> campos;
  if (clase == 14) campos = {Frase::Actual, Frase::Nueva, Frase::Repetir};
  else if (clase == 5 || clase == 13 || clase == 15) campos = {Frase::Nueva, Frase::Repetir};
  else if (clase != 6) campos = {Frase::Actual};

  telar::Columna col;
  col.espacio(14).ancho(Longitud::llenar());
  col.con(texto_seminegrita(t.titulo, kLetraTitulo).ancho(Longitud::llenar()));
  col.con(texto_tenue(t.explicacion, kLetraCuerpo));
  bool primero = true;
  for (Frase f : campos) {
    // The current phrase has two names: only class 14 also asks for a new one, so only there does
    // the label need to say "actual".
    const char* marcador = f == Frase::Nueva     ? "Frase nueva"
                           : f == Frase::Repetir ? "Repite la frase nueva"
                           : clase == 14         ? "Frase de la llave actual"
                                                 : "Frase de la llave";
    // A reference, so choosing the field does not make another copy of the secret.
    const TextoSecreto& valor = f == Frase::Nueva ? pend.frase_nueva : f == Frase::Repetir ? pend.repetir_frase : pend.frase;
    auto entrada = telar::entrada_texto(marcador, valor.texto())
                       .secreta(true)
                       .relleno(telar::Relleno(5))
                       .al_enviar(mensaje(MensajePanel::Confirmar{}))
                       .al_escribir([f](std::string s) {
                         // The typed text is wrapped as soon as it arrives, so the messages carry
                         // a TextoSecreto and not a plain string.
                         TextoSecreto x(std::move(s));
                         if (f == Frase::Nueva) return mensaje(MensajePanel::FraseNueva{std::move(x)});
                         if (f == Frase::Repetir) return mensaje(MensajePanel::RepetirFrase{std::move(x)});
                         return mensaje(MensajePanel::Frase{std::move(x)});
                       });
    // Only the first field gets this id. It is the same whichever phrase comes first, so code that
    // looks for "frase" finds the top field in every card that has one.
    if (primero) entrada.id("frase");
    primero = false;
    col.con(Elemento(std::move(entrada)));
  }
  // These are the classes that ask for a new phrase above. A class added to one condition must be
  // added to the other, or its fields would appear without hints.
  if (clase == 5 || clase == 13 || clase == 14 || clase == 15) {
    const std::string_view nueva = pend.frase_nueva.vista();
    // At most one hint, and length comes first: with 8 characters and a different repetition, only
    // the length is mentioned. Empty fields give no hint, so the card does not complain before
    // anything is typed.
    if (!nueva.empty() && caracteres(nueva) < kMinimoFraseNueva)
      col.con(texto_tenue("Al menos " + std::to_string(kMinimoFraseNueva) + " caracteres.", kLetraPequena));
    else if (!pend.repetir_frase.empty() && pend.repetir_frase.vista() != nueva)
      col.con(texto_tenue("Las frases no coinciden.", kLetraPequena));
  }
  // A dangerous operation does not get the main button style. Both branches are converted to
  // EstiloBoton so that the conditional has a single type for two different functions.
  auto confirmar = boton_de(t.etiqueta, kLetraTitulo, t.peligro ? telar::EstiloBoton(estilo_boton)
                                                                 : telar::EstiloBoton(estilo_boton_principal));
  // With phrases that are not accepted the button gets no press handler, which is what leaves it
  // disabled.
  if (acepta) confirmar.al_pulsar(mensaje(MensajePanel::Confirmar{}));
  col.con(telar::fila(telar::espacio_horizontal(),
                      boton_de("Cancelar", kLetraTitulo, estilo_boton_secundario).al_pulsar(mensaje(MensajePanel::Cancelar{})),
                      std::move(confirmar))
              .espacio(10)
              .alinear(Alineacion::Centro)
              .ancho(Longitud::llenar()));
  return telar::contenedor(Elemento(std::move(col))).ancho(Longitud::fija(460)).relleno(24).estilo(estilo_tarjeta);
}

}  // namespace panel
