// El bloque de nombres dentro del archivo hosts: dónde queda, qué líneas de
// otros se conservan byte a byte y qué pasa con marcas sueltas.

#include <gtest/gtest.h>

#include <string>

#include "nombres/bloque_hosts.hpp"

namespace tavro::nombres {
namespace {

const std::string INICIO(MARCA_INICIO), FIN(MARCA_FIN);
const std::string VIEJO = INICIO + "fd00::1\tviejo.casa.internal\n" + FIN;
const std::string NUEVO = INICIO + "fd00::2\tpc.casa.internal\n" + FIN;

TEST(BloqueHosts, ContenidoNuevo) {
  struct Caso {
    const char* que;
    std::string viejo, bloque, nuevo;
  };
  const Caso casos[] = {
      {"sin bloque y la última línea sin LF: un LF y el bloque", "127.0.0.1 localhost", NUEVO,
       "127.0.0.1 localhost\n" + NUEVO},
      {"un archivo vacío", "", NUEVO, NUEVO},
      {"el bloque en medio pasa al final", "a\n" + VIEJO + "b\n", NUEVO, "a\nb\n" + NUEVO},
      {"un bloque vacío quita las marcas y lo de dentro, nada más", "a\n" + VIEJO + "b\n", "", "a\nb\n"},
      {"un bloque vacío en un archivo sin bloque no cambia nada", "a\nb", "", "a\nb"},
      {"una marca de fin fuera de un bloque desaparece", "a\n" + FIN + "b\n", "", "a\nb\n"},
      {"CR LF de los demás se conserva; el bloque va con LF", "a\r\n" + VIEJO + "b\r\n", NUEVO, "a\r\nb\r\n" + NUEVO},
      {"una marca con CR LF es una línea más",
       "# --- tavro: inicio (lo escribe tavro; no lo edites) ---\r\nx\n" + FIN, "",
       "# --- tavro: inicio (lo escribe tavro; no lo edites) ---\r\nx\n"},
      {"sangrada o con texto detrás, también", "  " + INICIO + "x\n" + FIN.substr(0, FIN.size() - 1) + " y\n", "",
       "  " + INICIO + "x\n" + FIN.substr(0, FIN.size() - 1) + " y\n"},
      // El fallo que se arregla: una marca de inicio sin su fin se comía el
      // resto del archivo, las entradas propias del usuario.
      {"una marca de inicio sin fin no se come lo que la sigue", "a\n" + INICIO + "mio\notro\n", NUEVO,
       "a\n" + INICIO + "mio\notro\n" + NUEVO},
      {"ni aunque vaya tras un bloque completo", "a\n" + VIEJO + INICIO + "mio\n", NUEVO,
       "a\n" + INICIO + "mio\n" + NUEVO},
      {"una escritura cortada a media línea", "a\n" + INICIO + "fd00::1\tvie", NUEVO,
       "a\n" + INICIO + "fd00::1\tvie\n" + NUEVO},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.que);
    const auto nuevo = contenido_con_bloque(c.viejo, c.bloque);
    EXPECT_EQ(nuevo, c.nuevo);
    // Una segunda vuelta con otro bloque no pierde nada de lo que quedó: la
    // marca suelta no se empareja con el fin del bloque recién escrito.
    // (Solo gana el LF que se puso delante del bloque.)
    const auto otra = contenido_con_bloque(nuevo, VIEJO);
    auto sin_bloque = contenido_con_bloque(nuevo, "");
    if (!sin_bloque.empty() && sin_bloque.back() != '\n') sin_bloque += '\n';
    EXPECT_EQ(contenido_con_bloque(otra, ""), sin_bloque);
    EXPECT_EQ(contenido_con_bloque(nuevo, c.bloque), nuevo) << "la misma llamada dos veces";
  }
}

TEST(BloqueHosts, PrimerByteDistinto) {
  EXPECT_EQ(primer_byte_distinto("abc", "abc"), 3u);
  EXPECT_EQ(primer_byte_distinto("abc", "abd"), 2u);
  EXPECT_EQ(primer_byte_distinto("ab", "abc"), 2u);
  EXPECT_EQ(primer_byte_distinto("", "x"), 0u);
}

}  // namespace
}  // namespace tavro::nombres
