// La tarjeta de este equipo en la red activa: su id, su llave de
// administrador (o cómo crearla) y, si no es el administrador principal, la
// recuperación de la llave raíz con las 34 palabras del respaldo.
#include "paginas/cabecera.hpp"
#include "paginas/piezas.hpp"
#include "paginas/secciones.hpp"

namespace panel {

namespace {

using telar::Alineacion;
using telar::Longitud;
using telar::Relleno;

// The button needs at least this many words. The texts of the card spell out 34 by hand and must
// change along with it.
constexpr std::size_t kPalabrasRespaldo = 34;

// Un carácter con la propiedad White_Space de Unicode, leído desde `i`;
// devuelve cuántos bytes ocupa (0 si no lo es).
std::size_t blanco_en(std::string_view s, std::size_t i) {
  // Reads bytes relative to i as unsigned, so that values from 0x80 up compare properly where char
  // is signed. It checks no bounds: each use beyond b(0) needs a length test first.
  const auto b = [&](std::size_t k) { return static_cast<unsigned char>(s[i + k]); };
  const unsigned char c = b(0);
  if (c == ' ' || (c >= 0x09 && c <= 0x0D)) return 1;
  // The two-byte blanks, U+0085 and U+00A0. The length is tested before b(1) is read, so a text
  // cut off after 0xC2 is not read past its end.
  if (c == 0xC2 && i + 1 < s.size() && (b(1) == 0x85 || b(1) == 0xA0)) return 2;
  if (i + 2 >= s.size()) return 0;
  // Joins the payload bits of a three-byte sequence: E2 80 83 gives 0x2000 | 0 | 3 = 0x2003, which
  // falls in the range below. The value means nothing until the next test confirms a three-byte
  // lead.
  const std::uint32_t cp = (static_cast<std::uint32_t>(c & 0x0F) << 12) | (static_cast<std::uint32_t>(b(1) & 0x3F) << 6) |
                           (b(2) & 0x3F);
  if ((c & 0xF0) != 0xE0) return 0;
  if (cp == 0x1680 || (cp >= 0x2000 && cp <= 0x200A) || cp == 0x2028 || cp == 0x2029 || cp == 0x202F ||
      cp == 0x205F || cp == 0x3000)
    return 3;
  return 0;
}

}  // namespace

// Counts the transitions from blank to non-blank, so leading, trailing and repeated blanks add
// nothing: two spaces, «uno», U+00A0, «dos» gives 2. Empty text gives 0.
std::size_t contar_palabras(std::string_view s) {
  std::size_t n = 0;
  bool dentro = false;
  for (std::size_t i = 0; i < s.size();) {
    if (const std::size_t w = blanco_en(s, i)) {
      dentro = false;
      i += w;
      continue;
    }
    // Advancing one byte at a time is fine inside a multibyte letter: its continuation bytes are
    // never taken for blanks, and dentro keeps them from counting as new words.
    if (!dentro) ++n;
    dentro = true;
    ++i;
  }
  return n;
}

Elemento vista_este_equipo(const Panel& p) {
  const auto* r = p.estado.valor();
  if (!r) return telar::espacio(0, 0);
  telar::Columna col;
  col.espacio(12).ancho(Longitud::llenar());
  col.con(texto_seminegrita("Este equipo", kLetraTitulo));
  // «Llave de administrador (pública)» no cabe en una línea en los 200 de
  // siempre: las dos filas de la tarjeta llevan la celda más ancha, y sus
  // valores siguen uno bajo otro.
  constexpr float kCelda = 250;
  // The id row is left out if the reply does not include this device.
  if (const auto* yo = este_equipo(*r)) col.con(fila_valor_copiable("Id en esta red", hexadecimal(yo->equipo), kCelda));
  col.con(separador());
  if (!r->llave_admin.empty()) {
    col.con(fila_valor_copiable("Llave de administrador (pública)", hexadecimal(r->llave_admin), kCelda));
    // Reached only with an administrator key present. The last text therefore covers the remaining
    // roles: the key exists, but no delegation has come with it.
    const char* linea = r->rol == proto::RolDeEquipo::AdminPrincipal ? "Este equipo tiene además la llave raíz."
                        : r->rol == proto::RolDeEquipo::AdminDelegado
                            ? "Con certificado vigente: administras lo que te delegaron."
                            : "Aún sin certificado: pásale esta llave al administrador principal («Administradores» → "
                              "«Delegar»).";
    col.con(texto_tenue(linea, kLetraPequena));
  } else {
    col.con(telar::fila(telar::fila(texto_de("Llave de administrador", kLetraCuerpo),
                                    insignia_ayuda("Para que el administrador principal te delegue parte de la red: crea "
                                                   "la llave aquí y pásale su parte pública."))
                            .espacio(8)
                            .alinear(Alineacion::Centro)
                            .ancho(Longitud::llenar()),
                        boton_simple("Crear la llave…", estilo_boton_secundario,
                                     p.ocupado ? std::nullopt
                                               : std::optional<MensajePanel>(MensajePanel::Pedir{Operacion::CrearLlaveAdmin{}})))
                .espacio(12)
                .alinear(Alineacion::Centro)
                .ancho(Longitud::llenar()));
  }
  if (r->rol != proto::RolDeEquipo::AdminPrincipal) {
    col.con(separador());
    // The count is redone from the current text in every view, so the button follows the typing.
    const std::size_t n = contar_palabras(p.palabras_restaurar.vista());
    // No words, or a busy panel, disables the button without a reason. From 1 to 33 words it says
    // how many there are, as in «12 de 34 palabras.»; from 34 on it is active. Only the count is
    // judged here, not the words. The request carries none of them: they stay in
    // palabras_restaurar.
    AccionBoton accion = n == 0 || p.ocupado ? AccionBoton::inactiva()
                         : n < kPalabrasRespaldo
                             ? AccionBoton::inactiva(std::to_string(n) + " de " + std::to_string(kPalabrasRespaldo) + " palabras.")
                             : AccionBoton::activa(MensajePanel::Pedir{Operacion::RestaurarLlave{}});
    auto palabras = telar::entrada_texto("las 34 palabras del respaldo", p.palabras_restaurar.texto())
                        .secreta(true)
                        .relleno(Relleno(5))
                        .al_escribir([](std::string s) {
                          // The typed text is moved into a TextoSecreto straight away, so it
                          // travels in the message under that type and not as a plain string.
                          return mensaje(MensajePanel::PalabrasRestaurar{TextoSecreto(std::move(s))});
                        });
    col.con(telar::columna(telar::fila(texto_de("Recuperar la llave raíz", kLetraCuerpo),
                                       insignia_ayuda("Si este equipo debe administrar la red y tienes el respaldo en "
                                                      "papel: escribe aquí las 34 palabras, separadas por espacios."))
                               .espacio(8)
                               .alinear(Alineacion::Centro),
                           telar::fila(Elemento(std::move(palabras)),
                                       boton_con_motivo(boton_de("Restaurar…", kLetraCuerpo, estilo_boton_secundario),
                                                        std::move(accion)))
                               .espacio(10)
                               .alinear(Alineacion::Centro)
                               .ancho(Longitud::llenar()))
                .espacio(8)
                .ancho(Longitud::llenar()));
  }
  return telar::contenedor(Elemento(std::move(col))).relleno(Relleno(14, 0)).ancho(Longitud::llenar());
}

}  // namespace panel
