// Las órdenes sobre equipos y administradores (`admin …`, `revocar`) y las
// de las redes del equipo (`salir`, `redes`, `cambiar`) por el programa entero.

#include <gtest/gtest.h>

#include "equipo_de_prueba_linux.hpp"
#include "identidad/firma.hpp"
#include "identidad/id_equipo.hpp"
#include "llave/archivos.hpp"
#include "ordenes/textos_de_red.hpp"
#include "tavro/hex.hpp"
#include <fmt/format.h>

namespace tavro::ordenes {
namespace {

using prueba::Equipo;
using prueba::error_de;
using pruebas::CarpetaTemporal;

// Drops a single trailing newline, so that a printed key can be passed on as an argument or
// compared inside a longer message.
std::string sin_salto(std::string s) {
  if (!s.empty() && s.back() == '\n') s.pop_back();
  return s;
}

// Una red con la raíz en `a` (equipo pc) y un segundo equipo, portatil, dado
// de alta a mano en `b`.
class RedConDos : public ::testing::Test {
 protected:
  // Declared before the devices because their folders are built from it; members are destroyed in
  // reverse order, so it also outlives them.
  CarpetaTemporal c;
  Equipo a{c / "a"}, b{c / "b"};
  std::string id_pc, id_portatil;

  void SetUp() override {
    a.bien({"red", "crear", "casa", "--equipo", "pc", "--ipv4", "10.8.0.0/24"});
    // The order matters: `b` must have a key before `a` can issue a certificate for its id, and
    // the file has to exist before `b` imports it. The ids are kept because the tests look for
    // them in messages, listings and the audit log.
    id_pc = sin_salto(a.bien({"llave"}));
    id_portatil = sin_salto(b.bien({"llave"}));
    a.bien({"red", "emitir", id_portatil, "--nombre", "portatil", "--salida", (c / "portatil.tavro").string()});
    b.bien({"red", "importar", (c / "portatil.tavro").string()});
  }
  // Dereferences the parsed id without a check, so it must be given a well-formed one, such as
  // id_pc or id_portatil.
  identidad::Bytes32 llave(const std::string& id) const { return *identidad::analizar_id_equipo(id); }
};

TEST_F(RedConDos, AdminRenombrarEtiquetasEIpv4) {
  const struct {
    std::vector<std::string> palabras;
    std::string salida;
  } casos[] = {
      {{"admin", "renombrar", "portatil", "lapto"},
       "✓ admin renombrar «portatil» → nombre=lapto etiquetas= ipv4=None\n"},
      // Los trozos vacíos no son etiquetas; las repetidas cuentan una vez.
      {{"admin", "etiquetas", "lapto", "servidores, ,servidores,oficina"},
       "✓ admin etiquetas «lapto» → nombre=lapto etiquetas=servidores,oficina ipv4=None\n"},
      {{"admin", "ipv4", "lapto", "10.8.0.9"},
       "✓ admin ipv4 «lapto» → nombre=lapto etiquetas=servidores,oficina ipv4=Some(10.8.0.9)\n"},
      // auto conserva la que ya tiene aunque haya libres más abajo.
      {{"admin", "ipv4", "lapto", "auto"},
       "✓ admin ipv4 «lapto» → nombre=lapto etiquetas=servidores,oficina ipv4=Some(10.8.0.9)\n"},
      {{"admin", "etiquetas", "lapto", ""}, "✓ admin etiquetas «lapto» → nombre=lapto etiquetas= ipv4=Some(10.8.0.9)\n"},
      {{"admin", "ipv4", "lapto", "no"}, "✓ admin ipv4 «lapto» → nombre=lapto etiquetas= ipv4=None\n"},
  };
  for (const auto& caso : casos) {
    EXPECT_EQ(a.bien(caso.palabras), caso.salida);
    // Skips the tick and the space after it, 3 + 1 bytes in UTF-8, because the audit log repeats
    // the message without that mark.
    EXPECT_NE(a.auditoria().find(caso.salida.substr(4)), std::string::npos) << caso.salida;
  }
  // Reads the state again to confirm that the new name reached the stored certificate and not just
  // the printed text.
  const auto e = a.estado();
  const auto* cert = e.miembro_vigente(llave(id_portatil), identidad::ahora_unix());
  ASSERT_NE(cert, nullptr);
  EXPECT_EQ(cert->nombre, "lapto");
}

TEST_F(RedConDos, AdminEquipoNegativas) {
  // Snapshot of the encoded state, compared after the loop: a rejected order must leave no trace,
  // even when it fails late, as with a name already taken.
  const auto antes = a.estado().codificar();
  // The cases separate failures that look alike. «nadie» matches no device, while the id derived
  // from a seed is well formed but has no certificate in this network, so it gets a different
  // message. The last one names the current holder by the first 10 characters of its id.
  const struct {
    std::vector<std::string> palabras;
    std::string error;
  } casos[] = {
      {{"admin", "renombrar", "portatil"}, "uso: tavro admin renombrar EQUIPO VALOR"},
      {{"admin", "ipv4", "portatil", "10.8.0.1", "x"}, "uso: tavro admin ipv4 EQUIPO VALOR"},
      {{"admin", "ipv4", "portatil", "diez"}, "IPv4 inválida: usa una IP, «auto» o «no»"},
      {{"admin", "etiquetas", "portatil", "cocina"},
       "la etiqueta «cocina» no existe en la red (se añade con «tavro red politica etiquetas-red cocina»)"},
      {{"admin", "renombrar", "nadie", "x"}, "no hay ningún equipo «nadie» en la red («tavro equipos» los lista)"},
      {{"admin", "renombrar", std::string(identidad::id_completo(identidad::publica_de_semilla(
                                  std::array<std::uint8_t, 32>{7}))),
        "x"},
       "ese equipo no tiene un certificado vigente"},
      {{"admin", "renombrar", "portatil", "pc"}, "el nombre «pc» ya lo usa el equipo " + id_pc.substr(0, 10)},
  };
  for (const auto& caso : casos) {
    const auto r = a.tavro(caso.palabras);
    EXPECT_EQ(r.estado, 1) << caso.error;
    EXPECT_EQ(error_de(r), caso.error);
  }
  EXPECT_EQ(a.estado().codificar(), antes);
}

TEST_F(RedConDos, AdminLlaveDelegarYAdmins) {
  EXPECT_EQ(a.bien({"admin", "admins"}), "Sin administradores delegados (solo la raíz).\n");
  // Con ruta: sin archivo «pub».
  const auto ruta = c / "ana.llave";
  // The key goes to standard output alone and the advice to standard error, so the output can be
  // used directly as the argument of `admin delegar`.
  auto r = a.tavro({"admin", "llave", ruta.string()});
  ASSERT_EQ(r.estado, 0) << r.errores;
  const std::string ana = sin_salto(r.salida);
  EXPECT_EQ(r.errores, "Llave de administrador creada en " + ruta.string() +
                           ". Pásale esa línea a la raíz («tavro red delegar»).\n");
  EXPECT_FALSE(std::filesystem::exists(c / "ana.pub"));
  // Sin ruta: la de la red activa, con su «pub» al lado.
  const std::string luis = sin_salto(b.bien({"admin", "llave"}));
  EXPECT_EQ(pruebas::leer_todo(b.red("casa") / "admin.pub"), luis + "\n");
  EXPECT_TRUE(llave::es_archivo_normal(b.red("casa") / "admin.llave"));
  // --sin-frase sin ruta no crea nada.
  Equipo d(c / "d");
  d.bien({"red", "crear", "otra", "--ipv4", "no", "--equipo", "d"});
  r = d.tavro({"admin", "llave", "--sin-frase"});
  EXPECT_EQ(error_de(r), "--sin-frase es para el nodo de control: indica la ruta de la llave");
  EXPECT_FALSE(std::filesystem::exists(d.red("otra") / "admin.llave"));
  EXPECT_EQ(error_de(d.tavro({"admin", "llave", "x", "y"})), "sobran argumentos");

  // Shows the defaults: without --etiquetas the scope is the whole network, and without --acciones
  // the administrator may just handle members.
  EXPECT_EQ(a.bien({"admin", "delegar", ana, "--nombre", "ana"}),
            "«ana» es administrador para toda la red (puede: miembros)\n");
  // The repeated «revocar» is collapsed and the actions come out as miembros, revocar whatever the
  // typed order, while the labels keep the order in which they were written.
  EXPECT_EQ(a.bien({"admin", "delegar", luis, "--nombre", "luis", "--etiquetas", "oficina,clientes", "--acciones",
                    "revocar,miembros,revocar", "--dias", "10"}),
            "«luis» es administrador para las etiquetas oficina, clientes (puede: miembros, revocar)\n");
  EXPECT_NE(a.auditoria().find("administrador «luis» llave=" + luis + " etiquetas=oficina,clientes acciones=miembros,revocar"),
            std::string::npos);
  // Ana has to be revoked at this point: the listing below expects her line marked REVOCADO, and a
  // later case checks that her key cannot be delegated again.
  a.bien({"revocar", "--admin", "ana", "--si"});
  // Los días se truncan: nada más delegar quedan 10 o, pasado un segundo, 9.
  const std::string admins = a.bien({"admin", "admins"});
  const std::string lineas = "ana              etiquetas: toda la red          acciones: miembros           REVOCADO\n"
                             "luis             etiquetas: oficina,clientes     acciones: miembros,revocar   caduca en ";
  EXPECT_TRUE(admins == lineas + "9 días\n" || admins == lineas + "10 días\n") << admins;

  // These rely on what was done above: ana's key is already revoked, luis's is still in force, and
  // `ruta` holds an administrator key, which serves as a valid key file that is not the root.
  const struct {
    std::vector<std::string> palabras;
    std::string error;
  } casos[] = {
      {{"admin", "delegar"}, "falta la llave pública del administrador («tavro red llave-admin»)"},
      {{"admin", "delegar", "xyz", "--nombre", "x"},
       "llave inválida: se esperan 64 dígitos hexadecimales en minúscula o 52 caracteres de base32"},
      {{"admin", "delegar", luis}, "falta --nombre"},
      {{"admin", "delegar", ana, "--nombre", "ana"}, "esa llave está revocada en esta red: no puede ser administrador"},
      {{"admin", "delegar", luis, "--nombre", "luis", "--raiz", ruta.string()}, "esa no es la llave raíz de esta red"},
  };
  for (const auto& caso : casos) EXPECT_EQ(error_de(a.tavro(caso.palabras)), caso.error);
}

TEST_F(RedConDos, RevocarUnaVezPorEquipoYNuncaDosVeces) {
  // Nombrado dos veces, una revocación y una sola etiqueta en la pregunta.
  pruebas::Opciones o;
  // Declining must change nothing, since the same order is repeated below and has to succeed. The
  // question shows no line break before the error because it waits for the answer on its own line.
  o.entrada = "n\n";
  auto r = a.tavro({"revocar", "portatil", id_portatil}, o);
  EXPECT_EQ(r.errores, "¿Revocar al equipo «portatil» (" + id_portatil.substr(0, 10) +
                           ") para siempre? [s/N] error: cancelado\n");
  // The accented answer counts as a yes, and the blanks around it are ignored.
  o.entrada = "  sí \n";
  r = a.tavro({"revocar", "portatil", id_portatil}, o);
  ASSERT_EQ(r.estado, 0) << r.errores;
  EXPECT_EQ(r.salida, "✓ Revocado al equipo «portatil» (" + id_portatil.substr(0, 10) +
                          "). Los equipos en marcha lo cortan en segundos; los apagados, al volver.\n");
  // Naming the device by name and by id resolves to the same key, so a single entry is expected.
  EXPECT_EQ(a.estado().revocados().size(), 1u);
  EXPECT_NE(a.auditoria().find("revocado al equipo «portatil» (" + id_portatil.substr(0, 10) + ") llave=" +
                               id_portatil + " por la raíz\n"),
            std::string::npos);
  // Run after the revocation, so naming the device by its id now reports that it is already
  // revoked. No administrator was ever delegated in this test, which is why «ana» is unknown.
  const struct {
    std::vector<std::string> palabras;
    std::string error;
  } casos[] = {
      {{"revocar"}, "falta el equipo (nombre o id)"},
      {{"revocar", id_portatil}, "«" + id_portatil + "» ya está revocado"},
      {{"revocar", "--admin", "ana", "pc"}, "sobran argumentos"},
      {{"revocar", "--admin", "ana"}, "no hay ningún admin «ana»"},
      {{"revocar", "nadie"}, "no hay ningún equipo «nadie» en la red («tavro equipos» los lista)"},
  };
  // Ninguna llega a la pregunta: la entrada está vacía y no dicen «cancelado».
  for (const auto& caso : casos) EXPECT_EQ(error_de(a.tavro(caso.palabras)), caso.error);
}

TEST_F(RedConDos, SalirFirmaLaPropiaRevocacionUnaSolaVez) {
  pruebas::Opciones o;
  // The capital letter is not taken as a yes here: the order ends cancelled and the state stays
  // without revocations.
  o.entrada = "S\n";
  auto r = b.tavro({"salir"}, o);
  EXPECT_EQ(r.errores, "¿Salir de la red «casa» para siempre? (para volver hará falta otra invitación) [s/N] "
                       "error: cancelado\n");
  EXPECT_TRUE(b.estado().revocados().empty());
  // --si skips the question, so no input is needed.
  r = b.tavro({"salir", "--si"});
  ASSERT_EQ(r.estado, 0) << r.errores;
  EXPECT_EQ(r.salida,
            "✓ Saliste de la red «casa». El servicio lo avisa a los demás, aparta el estado y se detiene.\n");
  // The entry is looked up by the device's own key, which shows that it revoked itself and not
  // some other member.
  EXPECT_EQ(b.estado().revocados().count(llave(id_portatil)), 1u);
  EXPECT_NE(b.auditoria().find(" este equipo salió de la red «casa»\n"), std::string::npos);
  EXPECT_EQ(error_de(b.tavro({"salir", "--si"})), "este equipo ya salió de la red");
  // La carpeta y la marca quedan: las aparta el servicio.
  EXPECT_EQ(pruebas::leer_todo(b.datos() / "activa"), "casa");
}

TEST_F(RedConDos, SalirSinLlaveNoCreaOtraNiFingeQueSalio) {
  // With the key gone, the device cannot sign its own departure. Generating a new one would not
  // help: revoking that key would leave portatil's certificate in force while the order claimed
  // success. Hence the checks that the file is still missing and the state has no revocation.
  const auto llave_b = b.red("casa") / "llave";
  std::filesystem::remove(llave_b);
  const auto r = b.tavro({"salir", "--si"});
  EXPECT_EQ(error_de(r), "este equipo no tiene llave en esta red (" + llave_b.string() +
                             " no existe): no hay nada que revocar");
  EXPECT_FALSE(std::filesystem::exists(llave_b));
  EXPECT_TRUE(b.estado().revocados().empty());
}

TEST_F(RedConDos, RedesYCambiar) {
  // Creating a second network makes it the active one, which is why the asterisk below is on
  // «otra» and the first `cambiar` is refused.
  a.bien({"red", "crear", "otra", "--equipo", "pc2", "--ipv4", "no"});
  const auto ea = a.estado("casa"), eo = a.estado("otra");
  // The listing shows the first 12 hexadecimal digits of each network id, so the expected text is
  // built from the real states; the ids differ on every creation.
  EXPECT_EQ(a.bien({"redes"}), "  casa                 red «casa» (" + a_hex(ea.id_red()).substr(0, 12) +
                                   "…) · este equipo: pc\n"
                                   "* otra                 red «otra» (" + a_hex(eo.id_red()).substr(0, 12) +
                                   "…) · este equipo: pc2\n");
  EXPECT_EQ(error_de(a.tavro({"cambiar", "otra"})), "«otra» ya es la red activa");
  // Names are compared with exact case, so «Casa» is not «casa». The panel run also checks the
  // code 4 that accompanies this refusal.
  auto r = a.panel({"cambiar", "Casa"});
  EXPECT_EQ(error_de(r), "este equipo no está en una red «Casa» (ver «tavro redes»)");
  EXPECT_EQ(prueba::codigo_del_panel(r), 4);
  // A name shaped like a path gets the same answer as any unknown network, although a folder
  // exists nearby under that name.
  EXPECT_EQ(error_de(a.tavro({"cambiar", "../a"})), "este equipo no está en una red «../a» (ver «tavro redes»)");
  EXPECT_EQ(error_de(a.tavro({"cambiar"})), "falta el nombre de la red (ver «tavro redes»)");
  EXPECT_EQ(a.bien({"cambiar", "casa"}), "✓ Red activa: «casa».\nArranca la red con: tavro arrancar\n");
  // The marker file holds the bare name, with no newline.
  EXPECT_EQ(pruebas::leer_todo(a.datos() / "activa"), "casa");
  EXPECT_NE(a.auditoria().find(" red activa: «casa»\n"), std::string::npos);
  // Una red que el servicio apartó sale como «fuera».
  std::filesystem::rename(a.red("otra") / "estado", a.red("otra") / "estado.fuera");
  // Cuts off the first line, the one for «casa», by searching for the newline in a second
  // identical listing; this works because `redes` gives the same text twice in a row.
  EXPECT_EQ(a.bien({"redes"}).substr(a.bien({"redes"}).find('\n') + 1),
            "  otra                 (fuera: salió o lo revocaron)\n");
  Equipo vacio(c / "vacio");
  EXPECT_EQ(vacio.bien({"redes"}), "Este equipo no está en ninguna red («tavro red crear» o «tavro unirse»).\n");
}

TEST_F(RedConDos, RedInfoYDominio) {
  a.bien({"admin", "etiquetas", "portatil", "oficina"});
  a.bien({"admin", "ipv4", "portatil", "auto"});
  const auto e = a.estado();
  const auto info = a.bien({"red", "info"});
  // The header is compared exactly, and the part from «Equipos:» on is left to the helper below,
  // because its days depend on the moment of the run.
  EXPECT_EQ(info.substr(0, info.find("\nEquipos:")),
            "Red «casa» (versión 1), dominio «internal»\n"
            "  IPv4:  10.8.0.0/24\n"
            "  IPv6:  " + prefijo_de_red(e) + "/48\n" +
            "  id:    " + a_hex(e.id_red()) + "\n" +
            "  raíz:  " + a_hex(e.raiz()) + "\n");
  // Los días se truncan: 365 en el mismo segundo de la emisión, 364 después.
  const auto linea = [&](const char* marca, const char* nombre, const std::string& id, const char* ipv4,
                         const char* etiquetas) {
    // Builds the complete line, with its surrounding newlines, for a given number of days. A match
    // therefore fixes the marker, the column widths and the issuer, and leaves just the two
    // possible day counts open.
    const auto con = [&](int dias) {
      return fmt::format("\n{} {:<16} {:<40} {:<15} {:<15} caduca en {:>3} días  emisor: raíz\n", marca, nombre,
                         ipv6_de(e, llave(id)), ipv4, etiquetas, dias);
    };
    return info.find(con(364)) != std::string::npos || info.find(con(365)) != std::string::npos;
  };
  // The asterisk marks the device that runs the order; the other one has a blank in its place.
  EXPECT_TRUE(linea("*", "pc", id_pc, "-", "")) << info;
  EXPECT_TRUE(linea(" ", "portatil", id_portatil, "10.8.0.1", "oficina")) << info;

  const std::string dominio_malo =
      "dominio inválido: debe ser «internal» o «home.arpa», o terminar en uno de ellos (p. ej. «casa.internal»). Son "
      "los únicos reservados para redes privadas: nunca existirán en internet. Cualquier otro taparía nombres reales "
      "en tus equipos («.casa», por ejemplo, es un dominio público) o uno que alguien puede registrar mañana";
  EXPECT_EQ(error_de(a.tavro({"red", "dominio", "casa"})), dominio_malo);
  EXPECT_EQ(error_de(a.tavro({"red", "dominio"})), "falta el dominio nuevo");
  EXPECT_EQ(a.bien({"red", "dominio", "casa.home.arpa"}),
            "✓ La red «casa» usa ahora el dominio «casa.home.arpa» (versión 2).\n"
            "  Los equipos lo reciben al conectar; este equipo, al recargar o en menos de un minuto.\n");
  // A fresh read is needed because `e` was taken before the change. That older copy then serves as
  // the reference: the version goes from 1 to 2 and the IPv4 range must stay as it was.
  const auto doc = a.estado().documento();
  ASSERT_TRUE(doc);
  EXPECT_EQ(doc->version, 2u);
  EXPECT_EQ(doc->ipv4, e.documento()->ipv4);
  EXPECT_NE(a.auditoria().find(" dominio «internal» → «casa.home.arpa» (red v2)\n"), std::string::npos);
  // La segunda vez falla antes de pedir la frase.
  pruebas::Opciones o;
  o.entorno.push_back("TAVRO_FRASE=");
  const auto r = a.tavro({"red", "dominio", "casa.home.arpa", "--frase-stdin"}, o);
  EXPECT_EQ(error_de(r), "la red ya usa el dominio «casa.home.arpa»");
  // x.internal is an acceptable domain and differs from the current one, so the absent key file is
  // the reason left for the refusal, and the message must give its path.
  EXPECT_EQ(error_de(a.tavro({"red", "dominio", "x.internal", "--raiz", (c / "no-esta").string()})),
            "este equipo no tiene la llave raíz (" + (c / "no-esta").string() + " no existe)");
}

}  // namespace
}  // namespace tavro::ordenes
