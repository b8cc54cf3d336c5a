// Las frases de una ejecución que falló y las tramas de la salida elevada.

#include <gtest/gtest.h>

#include "tavro/ejecutar_elevado.hpp"
#include "tavro/texto_de_error.hpp"
#include "proto/trama.hpp"

namespace panel {
namespace {

// Goes char by char, so a "\xff" that is negative as a signed char comes out as byte 0xff.
std::vector<std::uint8_t> bytes(std::string_view s) { return {s.begin(), s.end()}; }

proto::ErrorTavro error(std::int32_t codigo, std::string mensaje) {
  proto::ErrorTavro e;
  e.codigo = codigo;
  e.mensaje = std::move(mensaje);
  return e;
}

// The exit code and the error output are the same in each case, so only the code and message of
// the frame can change the result. Codes 1, 3, 5, 6 and 7 drop the message, 2 puts it inside a
// sentence, and 0, 4 and 8 show it with its first letter raised.
TEST(TextoDeError, ElCodigoDeLaTramaEligeLaFrase) {
  struct Caso {
    std::int32_t codigo;
    std::string mensaje;
    std::string frase;
  };
  const Caso casos[] = {
      {1, "frase incorrecta o llave dañada", "Frase incorrecta."},
      {2, "casa no es raíz ni administrador", "Sin permiso para eso: casa no es raíz ni administrador."},
      {3, "no está la llave", "Este equipo no tiene la llave para firmar: hazlo desde el equipo administrador."},
      {5, "bajo pkexec no se aceptan rutas (--config)",
       "El panel pidió una orden no permitida (¿versiones distintas de tavro y tavro-panel?)."},
      {6, "acceso denegado", "Hace falta ser administrador para eso."},
      {7, "red gestionada", "Esta red la gestiona su administrador: este equipo no puede salir ni cambiar de red."},
      {4, "no hay ningún equipo «tele»", "No hay ningún equipo «tele»"},
      {0, "algo falló", "Algo falló"},
      {8, "ñandú", "Ñandú"},
      {4, "ßeta", "SSeta"},
      {4, "", ""},
      {4, "ya en mayúscula", "Ya en mayúscula"},
  };
  for (const auto& c : casos) {
    // La salida de errores no cuenta cuando hay trama.
    EXPECT_EQ(texto_de_error(1, error(c.codigo, c.mensaje), bytes("error: otra cosa\n")), c.frase) << c.codigo;
  }
}

// Without a frame the text is searched from the end. In the first case the blank last line is
// passed over and "error: el segundo" is trimmed on both sides. The two large exit codes sit on
// either side of the top bit: 3221225477 has it and prints in hex, 0x7fffffff doesn't and prints
// in decimal.
TEST(TextoDeError, SinTramaValeLaUltimaLineaConAlgo) {
  struct Caso {
    std::uint32_t salida;
    std::string errores;
    std::string frase;
  };
  const Caso casos[] = {
      {1, "aviso: primero\n  error: el segundo  \r\n \t \n", "Error: el segundo"},
      {1, "una sola", "Una sola"},
      {1, "", "tavro terminó con un error (exit code: 1)."},
      {1, " \n\r\n\t", "tavro terminó con un error (exit code: 1)."},
      {3221225477u, "", "tavro terminó con un error (exit code: 0xc0000005)."},
      {0x7fffffffu, "", "tavro terminó con un error (exit code: 2147483647)."},
      {2, "\xff\xfe roto\n", "\xef\xbf\xbd\xef\xbf\xbd roto"},
      // U+3000 es un blanco de Unicode: se recorta como los de ASCII.
      {1, "\xe3\x80\x80" "ancho\xe3\x80\x80\n", "Ancho"},
  };
  for (const auto& c : casos) EXPECT_EQ(texto_de_error(c.salida, std::nullopt, bytes(c.errores)), c.frase) << c.errores;
}

proto::Bytes trama_huella(std::string texto) {
  proto::SalidaPanel s;
  s.salida.poner<proto::TipoSalida::Huella>(std::move(texto));
  return proto::codificar_trama(s);
}

void anadir(proto::Bytes& a, const proto::Bytes& b) { a.insert(a.end(), b.begin(), b.end()); }

// Una trama `Codigo` de cuerpo exacto: clave, varint de 4 bytes y el texto.
proto::Bytes trama_de_cuerpo(std::uint32_t largo) {
  proto::SalidaPanel s;
  // The 5 bytes taken off are the key and the varint. A varint takes 4 bytes only for texts of
  // 2097152 to 268435455 bytes, so for smaller bodies the size would no longer be exact.
  s.salida.poner<proto::TipoSalida::Codigo>(std::string(largo - 5, 'x'));
  return proto::codificar_trama(s);
}

// Each block puts a good frame before a different kind of bad ending and expects the good ones
// back, with no error reported.
TEST(PartirTramas, SeParaSinDecirNadaYSeQuedaConLasAnteriores) {
  proto::Bytes justa = trama_de_cuerpo(4194304);
  // 4194304 bytes of body, the largest accepted, plus the 4 of the length in front.
  ASSERT_EQ(justa.size(), 4194308u);
  proto::Bytes grande = justa;
  // The length has its highest byte first, so adding 1 to the fourth byte adds 1 to the total. The
  // extra byte pushed next makes the body really that long: the frame is refused for its size, not
  // for being cut short.
  grande[3] += 1;  // anuncia 4194305
  grande.push_back(0);

  proto::Bytes al_limite = trama_huella("antes");
  anadir(al_limite, justa);
  anadir(al_limite, grande);
  // A valid frame, yet it must not appear: reading stops for good at the oversized one.
  anadir(al_limite, trama_huella("despues"));
  auto t = tavro::partir_tramas(al_limite);
  ASSERT_EQ(t.size(), 2u);
  EXPECT_EQ(t[0].salida.de<proto::TipoSalida::Huella>(), "antes");
  EXPECT_EQ(t[1].salida.de<proto::TipoSalida::Codigo>().size(), 4194299u);

  proto::Bytes cortada = trama_huella("una");
  proto::Bytes otra = trama_huella("dos");
  // One byte less than the length announces.
  anadir(cortada, proto::Bytes(otra.begin(), otra.end() - 1));
  EXPECT_EQ(tavro::partir_tramas(cortada).size(), 1u);

  // Una trama sin valor (cuerpo vacío) para la lectura, y lo que venga detrás no cuenta.
  proto::Bytes vacia = trama_huella("una");
  anadir(vacia, proto::Bytes{0, 0, 0, 0});
  anadir(vacia, trama_huella("tres"));
  EXPECT_EQ(tavro::partir_tramas(vacia).size(), 1u);

  // Menos de 4 bytes al final: nada más.
  proto::Bytes cola = trama_huella("una");
  anadir(cola, proto::Bytes{0, 0});
  EXPECT_EQ(tavro::partir_tramas(cola).size(), 1u);

  proto::Bytes mala = trama_huella("una");
  // A complete body of one byte that can't be decoded: 0xff says that its varint goes on, and
  // nothing follows.
  anadir(mala, proto::Bytes{0, 0, 0, 1, 0xff});
  EXPECT_EQ(tavro::partir_tramas(mala).size(), 1u);
}

}  // namespace
}  // namespace panel
