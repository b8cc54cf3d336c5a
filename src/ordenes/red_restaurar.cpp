// `red restaurar`: las 34 palabras vuelven a ser el archivo de la llave raíz,
// cifrado con una frase nueva.

#include <fmt/format.h>

#include "configuracion/configuracion.hpp"
#include "consola/entrada.hpp"
#include "consola/salida.hpp"
#include "gestion/palabras.hpp"
#include "identidad/codificacion.hpp"
#include "identidad/id_equipo.hpp"
#include "identidad/tiempo.hpp"
#include "llave/archivos.hpp"
#include "llave/frase.hpp"
#include "ordenes/comunes.hpp"
#include "ordenes/llave_raiz.hpp"
#include "ordenes/opciones.hpp"
#include "ordenes/red.hpp"
#include "ordenes/respaldo.hpp"
#include "tavro/id_corto.hpp"
#include "tavro/ruta.hpp"
#include "tavro/unicode.hpp"

namespace tavro::ordenes {

namespace {

// Rebuilds the encrypted root key file from the words of a paper backup. Lines from standard input
// pass through `leer_respaldo`, which joins them into one secret text, and
// `gestion::llave_de_respaldo` turns that text into the seed. If this machine has a state, the
// seed's public key must equal its root. The comparison comes before the new passphrase is asked
// for and the file written, so words from another network leave no file behind.
std::optional<identidad::EstadoRed> estado_si_lo_hay(const Configuracion& c) {
  auto leido = identidad::leer_estado(c.estado, identidad::ahora_unix());
  // A state that cannot be read and one that does not exist are treated alike: there is nothing to
  // compare with.
  if (!leido.ok() || !*leido) return std::nullopt;
  return std::move(**leido);
}

// `symlink_status` looks at the link itself, so a link whose target is missing counts as existing.
// If the query fails for another reason the type is `none`, which also counts as existing.
bool existe_sin_seguir(const std::filesystem::path& ruta) {
  std::error_code ec;
  return std::filesystem::symlink_status(ruta, ec).type() != std::filesystem::file_type::not_found;
}

}  // namespace

Resultado<Secreto> leer_respaldo(const std::function<Resultado<std::optional<Secreto>>()>& siguiente) {
  std::string junto;
  // Lo que se junta aquí son las palabras de la semilla: se borra al salir.
  struct Borrar {
    std::string& s;
    // Runs on every way out of the function, including the early returns when a line cannot be
    // read or is not UTF-8.
    ~Borrar() { borrar(s); }
  } borrar_al_salir{junto};
  bool empezado = false;
  for (;;) {
    TAVRO_PROBAR(auto linea, siguiente());
    if (!linea) break;
    const std::string_view t(reinterpret_cast<const char*>(linea->data()), linea->size());
    if (!unicode::utf8_valido(t))
      return Error::mensaje("la entrada no es texto UTF-8 válido", Categoria::datos_invalidos)
          .contexto("no se pudo leer el respaldo");
    const auto palabras = unicode::palabras(t);
    if (palabras.empty()) {
      if (empezado) break;
      continue;
    }
    empezado = true;
    for (const auto p : palabras) {
      // Any piece ending in a dot is dropped whole: "7. uno dos" adds "uno dos", but a word typed
      // with a dot stuck to it would be lost too.
      if (p.back() == '.') continue;
      if (!junto.empty()) junto += ' ';
      junto += p;
    }
  }
  // The return value is built before the locals are destroyed, so `junto` still holds the text
  // here.
  return Secreto(std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(junto.data()), junto.size()));
}

Hecho orden_red_restaurar(const proto::Argumentos& a) {
  TAVRO_COMPROBAR(sin_posicionales(a));
  TAVRO_PROBAR(const auto c, Configuracion::cargar(a));
  const auto destino = opcion_raiz(a, c);
  if (existe_sin_seguir(destino))
    return Error::mensaje(fmt::format("{} ya existe: elige otra ruta", texto_de_ruta(destino)), Categoria::otra);
  consola::escribir_error(
      "Escribe las 34 palabras del respaldo (en una o varias líneas; termina con una línea vacía):\n");
  TAVRO_PROBAR(const Secreto texto, leer_respaldo([]() -> Resultado<std::optional<Secreto>> {
                 TAVRO_PROBAR(auto linea, consola::lector_stdin().siguiente());
                 if (!linea) return std::optional<Secreto>();
                 // Sin su final de línea: "\n" o "\r\n".
                 std::size_t n = linea->size();
                 if (n > 0 && (*linea)[n - 1] == '\n') --n;
                 // An empty line typed as "\r\n" goes from length 2 to 0, and `leer_respaldo` then
                 // sees the blank line that ends the input.
                 if (n > 0 && (*linea)[n - 1] == '\r') --n;
                 linea->redimensionar(n);
                 return std::optional<Secreto>(std::move(*linea));
               }));
  TAVRO_PROBAR(const Secreto semilla,
               gestion::llave_de_respaldo(std::string_view(reinterpret_cast<const char*>(texto.data()), texto.size())));
  const auto publica = publica_de(semilla);
  if (const auto estado = estado_si_lo_hay(c)) {
    if (estado->raiz() != publica)
      return Error::mensaje("esas palabras no son la raíz de la red de este equipo", Categoria::otra);
  } else {
    consola::escribir_error("(este equipo no está en ninguna red: no se puede comprobar a cuál pertenece)\n");
  }
  {
    // The inner block ends the life of the passphrase as soon as the file is encrypted.
    TAVRO_PROBAR(const Secreto frase, llave::leer_frase(true));
    TAVRO_COMPROBAR(llave::cifrar_llave(destino, semilla.bytes(), frase.bytes()));
  }
  // The state is read again and, if there is one, its root goes into the marker without asking for
  // two words: all of them have just been typed.
  if (const auto estado = estado_si_lo_hay(c)) TAVRO_COMPROBAR(guardar_marca_de_respaldo(c, estado->raiz()));
  consola::escribir_salida(
      fmt::format("✓ Llave raíz restaurada en {} ({}).\n", texto_de_ruta(destino), id_corto(publica)));
  return {};
}

}  // namespace tavro::ordenes
