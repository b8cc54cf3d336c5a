// `red crear`, `red emitir`, `red exportar` y `red importar` por el programa
// entero, en carpetas temporales: dos equipos que se dan de alta a mano.

#include <gtest/gtest.h>

#include "equipo_de_prueba_linux.hpp"
#include "identidad/derivaciones.hpp"
#include "identidad/firma.hpp"
#include "identidad/id_equipo.hpp"
#include "ordenes/textos_de_red.hpp"
#include "tavro/direccion_ip.hpp"
#include "tavro/hex.hpp"

namespace tavro::ordenes {
namespace {

using prueba::Equipo;
using prueba::error_de;
using pruebas::CarpetaTemporal;

// `tavro llave` prints the id with a line break, which has to go before the id is used as an
// argument or inside an expected message. The emptiness check matters because pop_back on an empty
// string is undefined.
std::string id_del_equipo(const Equipo& e) {
  auto s = e.bien({"llave"});
  if (!s.empty()) s.pop_back();
  return s;
}

// Turns the printed id into the key that state lookups take. The result is dereferenced unchecked,
// so the text must be a valid id.
identidad::Bytes32 llave_de(const std::string& id) { return *identidad::analizar_id_equipo(id); }

// Runs the whole command, compares both output streams in full and then reads back what was left
// on disk: state, active-network marker, certificate, first policy and audit line.
TEST(RedCrear, ImprimeLaRedYGuardaEstadoLlaveYMarca) {
  CarpetaTemporal c;
  Equipo a(c / "a");
  const auto r = a.tavro({"red", "crear", "casa", "--equipo", "pc", "--ipv4", "10.8.0.0/24", "--dominio",
                          "casa.internal", "--dias", "10"});
  ASSERT_EQ(r.estado, 0) << r.errores;
  const auto raiz = a.red("casa") / "raiz.llave";
  // The notice about the key goes to the error stream, so standard output holds only the result.
  EXPECT_EQ(r.errores, "La llave de la red se guardará cifrada en " + raiz.string() + ".\n");
  const auto estado = a.estado();
  const auto pc = llave_de(id_del_equipo(a));
  const std::string id = a_hex(estado.id_red());
  EXPECT_EQ(r.salida, "Red «casa» creada.\n"
                      "  id de la red:  " + id + "\n" +
                      "  IPv6:          " + prefijo_de_red(estado) + "/48\n" +
                      "  IPv4:          10.8.0.0/24 (solo para los equipos a los que se la des)\n"
                      "  este equipo:   pc.casa.internal (" + ipv6_de(estado, pc) + ")\n" +
                      "  dominio:       casa.internal (para cambiarlo: «tavro red dominio NOMBRE.internal» o "
                      "«….home.arpa»)\n"
                      "Guarda una copia de " + raiz.string() + " y su frase: sin ellas no se pueden unir equipos.\n"
                      "Arranca la red con: tavro arrancar\n");
  // El prefijo es fd y los 5 primeros bytes del id de la red.
  EXPECT_EQ(prefijo_de_red(estado).substr(0, 4), "fd" + id.substr(0, 2));
  // The marker is the bare network name with no line break, so the comparison is exact.
  EXPECT_EQ(pruebas::leer_todo(a.datos() / "activa"), "casa");
  const auto* cert = estado.miembro_vigente(pc, identidad::ahora_unix());
  ASSERT_NE(cert, nullptr);
  EXPECT_EQ(cert->nombre, "pc");
  EXPECT_TRUE(cert->etiquetas.empty());
  // Giving the network a range does not give its creator an address. This is why the first
  // automatic address is still free in the tests further down.
  EXPECT_FALSE(cert->ipv4);
  // Ten days are 864000 seconds. This clock reading is later than the one used for the
  // certificate, so the expiry can only be equal or earlier; demanding equality would fail when a
  // second passes in between.
  EXPECT_LE(cert->caduca, identidad::ahora_unix() + 10 * 86400);
  ASSERT_TRUE(estado.politica());
  // Creating the network already signs a policy, so later changes start from version 1 and from
  // the four default tags.
  EXPECT_EQ(estado.politica()->version, 1u);
  EXPECT_EQ(estado.politica()->etiquetas.size(), 4u);
  EXPECT_NE(a.auditoria().find(" red creada «casa» id=" + id + "\n"), std::string::npos);
}

// Every row must fail with status 1, its own message and nothing on standard output. All rows
// share one device, so the check after the loop covers them together: no network folder was ever
// created.
TEST(RedCrear, NegativasAntesDeEscribirNada) {
  const std::string dominio_malo =
      "dominio inválido: debe ser «internal» o «home.arpa», o terminar en uno de ellos (p. ej. «casa.internal»). Son "
      "los únicos reservados para redes privadas: nunca existirán en internet. Cualquier otro taparía nombres reales "
      "en tus equipos («.casa», por ejemplo, es un dominio público) o uno que alguien puede registrar mañana";
  const struct {
    std::vector<std::string> palabras;
    std::string error;
  } casos[] = {
      {{"red", "crear"}, "falta el nombre de la red"},
      {{"red", "crear", "a", "b"}, "sobran argumentos"},
      {{"red", "crear", "-casa"}, "nombre de red inválido: usa a-z, 0-9 y guiones"},
      {{"red", "crear", std::string(64, 'a')}, "nombre de red inválido: usa a-z, 0-9 y guiones"},
      {{"red", "crear", "casa", "--dominio", "casa"}, dominio_malo},
      {{"red", "crear", "casa", "--ipv4", "10.8.0.1/24"}, "el rango no empieza en su dirección de red"},
      {{"red", "crear", "casa", "--equipo", "PC"}, "nombre inválido: usa a-z, 0-9 y guiones"},
      {{"red", "crear", "casa", "--dias", "0"}, "los días deben estar entre 1 y 3650"},
  };
  CarpetaTemporal c;
  Equipo a(c / "a");
  for (const auto& caso : casos) {
    const auto r = a.tavro(caso.palabras);
    EXPECT_EQ(r.estado, 1) << caso.error;
    EXPECT_EQ(error_de(r), caso.error);
    EXPECT_EQ(r.salida, "");
  }
  EXPECT_FALSE(std::filesystem::exists(a.datos() / "redes"));
}

// Refusing IPv4 and leaving the option out are different: the first stores no range in the network
// document, the second picks a /24 by itself.
TEST(RedCrear, SinIpv4OConUnSlash24LibreDe100_64) {
  CarpetaTemporal c;
  Equipo sin(c / "sin"), con(c / "con");
  const auto r = sin.tavro({"red", "crear", "casa", "--equipo", "pc", "--ipv4", "no"});
  ASSERT_EQ(r.estado, 0) << r.errores;
  EXPECT_NE(r.salida.find("\n  IPv4:          sin IPv4\n"), std::string::npos) << r.salida;
  ASSERT_TRUE(sin.estado().documento());
  EXPECT_FALSE(sin.estado().documento()->ipv4);

  con.bien({"red", "crear", "casa", "--equipo", "pc"});
  const auto rango = con.estado().documento()->ipv4;
  ASSERT_TRUE(rango);
  EXPECT_EQ(rango->prefijo, 24);
  EXPECT_EQ(rango->red >> 24, 100u);
  EXPECT_GE((rango->red >> 16) & 0xff, 64u);
  EXPECT_LE((rango->red >> 16) & 0xff, 127u);
  EXPECT_EQ(rango->red & 0xff, 0u);
}

// Two devices with separate folders: the first creates the network and holds its root key, the
// second starts with nothing. The temporary folder is declared first because both paths derive
// from it, and so it is also destroyed last.
class DosEquipos : public ::testing::Test {
 protected:
  CarpetaTemporal c;
  Equipo a{c / "a"}, b{c / "b"};

  void SetUp() override { a.bien({"red", "crear", "casa", "--equipo", "pc", "--ipv4", "10.8.0.0/24"}); }
};

// Follows a manual enrolment from end to end: the first device exports, the second imports and
// learns the network without belonging to it, the first issues a certificate for the second's id,
// and a second import completes the membership.
TEST_F(DosEquipos, ExportarImportarYEmitirDanDosEquiposConElMismoEstado) {
  const auto exportado = (c / "casa.tavro").string();
  EXPECT_EQ(a.bien({"red", "exportar", "--salida", exportado}), "Estado exportado en " + exportado + ".\n");
  const std::string id = a_hex(a.estado().id_red());
  EXPECT_EQ(b.bien({"red", "importar", exportado}),
            "Red «casa» (id " + id + ").\nEste equipo aún no tiene certificado en esa red.\n");
  const auto id_b = id_del_equipo(b);
  const auto r = a.tavro({"red", "emitir", id_b, "--nombre", "portatil", "--ipv4", "auto"});
  ASSERT_EQ(r.estado, 0) << r.errores;
  const auto emitido = a.estado();
  const auto portatil = llave_de(id_b);
  EXPECT_EQ(r.salida, "Certificado de «portatil» emitido (" + ipv6_de(emitido, portatil) + ").\n"
                      "  IPv4: 10.8.0.1\n"
                      "Copia portatil.tavro a ese equipo y ejecuta allí: tavro red importar portatil.tavro\n");
  // Sin --salida, en la carpeta de trabajo.
  ASSERT_TRUE(std::filesystem::exists(a.carpeta() / "portatil.tavro"));
  EXPECT_EQ(b.bien({"red", "importar", (a.carpeta() / "portatil.tavro").string()}),
            "Red «casa» (id " + id + ").\n✓ Este equipo es portatil (" + ipv6_de(emitido, portatil) + ").\n");

  const auto ea = a.estado(), eb = b.estado();
  const auto pc = llave_de(id_del_equipo(a));
  const auto t = identidad::ahora_unix();
  for (const auto* e : {&ea, &eb}) {
    EXPECT_NE(e->miembro_vigente(pc, t), nullptr);
    EXPECT_NE(e->miembro_vigente(portatil, t), nullptr);
  }
  // Comparing the encoded bytes is stricter than comparing members. It requires both states to
  // hold the same declarations and to encode them identically, although one was built by issuing
  // and the other by two imports.
  EXPECT_EQ(ea.codificar(), eb.codificar());
  EXPECT_NE(a.auditoria().find("alta «portatil» equipo=" + id_b + " huella=«"), std::string::npos);
  EXPECT_NE(b.auditoria().find("estado importado de " + (a.carpeta() / "portatil.tavro").string()),
            std::string::npos);
}

// Importing a network the device already has merges into it, found by its id, and leaves the
// active marker alone. A second network is created first so that the marker names something else
// and a change would be noticed.
TEST_F(DosEquipos, ImportarLaMismaRedSoloSumaYNoCambiaLaMarca) {
  const auto exportado = (c / "casa.tavro").string();
  a.bien({"red", "exportar", "--salida", exportado});
  a.bien({"red", "crear", "otra", "--equipo", "pc", "--ipv4", "no"});
  EXPECT_EQ(pruebas::leer_todo(a.datos() / "activa"), "otra");
  const auto r = a.bien({"red", "importar", exportado});
  // Only the first line is compared whole. The second includes an IPv6 address, so the next check
  // looks just for its fixed beginning.
  EXPECT_EQ(r.substr(0, r.find('\n')), "Red «casa» (id " + a_hex(a.estado().id_red()) + ").");
  EXPECT_NE(r.find("✓ Este equipo es pc ("), std::string::npos);
  EXPECT_EQ(pruebas::leer_todo(a.datos() / "activa"), "otra");
}

TEST_F(DosEquipos, EmitirNegativas) {
  const auto id_b = id_del_equipo(b);
  // Un id revocado: el estado guardaría el certificado sin que valiera nunca.
  a.bien({"red", "emitir", id_b, "--nombre", "portatil", "--salida", (c / "x.tavro").string()});
  a.bien({"revocar", "portatil", "--si"});
  // Taken after the valid issue and the revocation, so any difference at the end can only come
  // from the refused commands.
  const auto antes = a.estado().codificar();
  const struct {
    std::vector<std::string> palabras;
    std::string error;
  } casos[] = {
      {{"red", "emitir"}, "falta el id del equipo («tavro llave» en ese equipo)"},
      {{"red", "emitir", "abc", "--nombre", "x"},
       "id de equipo inválido: se esperan 64 dígitos hexadecimales en minúscula o 52 caracteres de base32"},
      {{"red", "emitir", id_b}, "falta --nombre"},
      {{"red", "emitir", id_b, "--nombre", "otro"},
       "el equipo " + id_b.substr(0, 10) + " está revocado en esta red: un certificado nuevo no valdría nunca"},
      {{"red", "emitir", id_del_equipo(a), "--nombre", "pc", "--ipv4", "10.9.0.1"},
       "el certificado no es válido: IPv4 10.9.0.1 fuera del rango de la red"},
  };
  for (const auto& caso : casos) {
    const auto r = a.tavro(caso.palabras);
    EXPECT_EQ(r.estado, 1) << caso.error;
    EXPECT_EQ(error_de(r), caso.error);
  }
  EXPECT_EQ(a.estado().codificar(), antes);
}

TEST_F(DosEquipos, EmitirConAutoSinRangoFallaAntesDeLaLlave) {
  // The second device acts as an owner here, with a network that has no IPv4 range, because the
  // fixture's network does have one.
  b.bien({"red", "crear", "sin", "--equipo", "nas", "--ipv4", "no"});
  std::filesystem::remove(b.red("sin") / "raiz.llave");
  // Sin llave de firmar fallaría con el código 3; falla antes, por el rango.
  const auto r = b.tavro({"red", "emitir", id_del_equipo(a), "--nombre", "pc", "--ipv4", "auto"});
  EXPECT_EQ(error_de(r), "la red no tiene rango IPv4");
}

TEST_F(DosEquipos, ConNodoDeControlElCertificadoDuraTreintaDias) {
  const auto id_b = id_del_equipo(b);
  // The policy has to name the control node before the certificate is issued, since the duration
  // is settled at that moment.
  a.bien({"red", "politica", "control", "pc"});
  a.bien({"red", "emitir", id_b, "--nombre", "portatil"});
  const auto estado = a.estado();
  const auto* cert = estado.miembro_vigente(llave_de(id_b), identidad::ahora_unix());
  ASSERT_NE(cert, nullptr);
  // Both times come from the certificate itself, so no clock reading interferes and the difference
  // can be exact: 30 × 86400 = 2592000 seconds.
  EXPECT_EQ(cert->caduca - cert->emitido, 30u * 86400);
}

// The message shows how far each import got: "no es un estado válido" means the file was turned
// away before decoding, and "estado mal codificado" means its contents were read.
TEST_F(DosEquipos, ImportarSoloArchivosNormalesDeHasta16MiB) {
  const auto carpeta = c / "carpeta";
  std::filesystem::create_directories(carpeta);
  auto r = b.tavro({"red", "importar", carpeta.string()});
  EXPECT_EQ(error_de(r), carpeta.string() + " no es un estado válido");
  const auto enlace = c / "enlace";
  a.bien({"red", "exportar", "--salida", (c / "casa.tavro").string()});
  // The link points to a freshly exported, valid state, so the refusal is due to the link and not
  // to the contents.
  std::filesystem::create_symlink(c / "casa.tavro", enlace);
  r = b.tavro({"red", "importar", enlace.string()});
  EXPECT_EQ(error_de(r), enlace.string() + " no es un estado válido");
  // 16 MiB se leen (y no decodifican); uno más ya no se lee.
  const auto grande = c / "grande";
  // Exactly 16777216 bytes, the largest size accepted. The filler cannot be decoded, so reaching
  // the decoder's error proves that the limit itself is included.
  pruebas::escribir_archivo(grande, std::string(16 * 1024 * 1024, '\xff'));
  r = b.tavro({"red", "importar", grande.string()});
  EXPECT_EQ(error_de(r).rfind("estado mal codificado: ", 0), 0u) << error_de(r);
  pruebas::escribir_archivo(grande, std::string(16 * 1024 * 1024 + 1, '\xff'));
  r = b.tavro({"red", "importar", grande.string()});
  EXPECT_EQ(error_de(r), grande.string() + " no es un estado válido");
  r = b.tavro({"red", "importar"});
  EXPECT_EQ(error_de(r), "falta el archivo de estado");
  // None of the failed imports may leave a network folder behind on a device that had none.
  EXPECT_FALSE(std::filesystem::exists(b.datos() / "redes"));
}

}  // namespace
}  // namespace tavro::ordenes
