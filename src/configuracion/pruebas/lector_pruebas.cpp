// El lector del archivo de configuración sobre archivos de verdad: cada caso
// da el texto del archivo y lo que debe salir (un campo o la cadena entera
// del error, con la ruta del archivo).

#include <gtest/gtest.h>

#include <functional>

#include "configuracion/configuracion.hpp"
#include "tavro_pruebas/carpeta_temporal.hpp"

namespace tavro {
namespace {

using pruebas::CarpetaTemporal;
using pruebas::escribir_archivo;

// It has 64 digits, so leer_id_de_equipo takes its hexadecimal branch.
const char* const ID_HEX = "3d4017c3e843895a92b70aa74d1b7ebc9c982ccf2ec4968cc0cd55f12af4660c";

// Gives each test its own temporary folder and loads through the same --config argument path that
// a command uses. Exigencia::ninguna leaves the ownership demands on the file out of these tests.
class LectorDeConfiguracion : public ::testing::Test {
 protected:
  // Writes to one fixed path, so a test that loops over cases replaces the previous text each
  // time.
  Resultado<Configuracion> cargar_texto(const std::string& texto) {
    escribir_archivo(archivo(), texto);
    return cargar_ruta(archivo().string());
  }
  // Kept apart from cargar_texto so that a test can load a path that does not exist, or bytes it
  // has written itself.
  Resultado<Configuracion> cargar_ruta(const std::string& ruta) {
    const std::vector<std::string> palabras{"estado", "--config", ruta};
    auto a = proto::Argumentos::analizar(palabras);
    // An ASSERT here would not compile, because gtest's fatal checks return without a value and
    // this function returns one.
    EXPECT_TRUE(a.ok());
    return Configuracion::cargar(*a, Exigencia::ninguna);
  }
  std::filesystem::path archivo() const { return carpeta_ / "tavro.conf"; }
  // Covers only errors about the content. When the file cannot be read or decoded, the message
  // starts with «no se pudo leer» instead.
  std::string prefijo() const { return "configuración inválida en " + archivo().string() + ": "; }

  CarpetaTemporal carpeta_;
};

// One bad file and the exact message it must give. The fixture's prefix is added at comparison
// time because the temporary path is known only at run time.
struct CasoDeError {
  const char* nombre;
  std::string texto;
  std::string error;  // tras "configuración inválida en {ruta}: "
};

TEST_F(LectorDeConfiguracion, LineasYValoresMalosConSuCadena) {
  const CasoDeError casos[] = {
      // Solo se salta la marca de orden de bytes del principio del archivo:
      // una segunda, o una en otra línea, se queda pegada a la clave.
      {"dos marcas de orden", "\xEF\xBB\xBF\xEF\xBB\xBFmtu = 1500\n", "línea 1: «\xEF\xBB\xBFmtu»: clave desconocida"},
      {"marca de orden en la línea 2", "mtu = 1500\n\xEF\xBB\xBFmtu = 1400\n",
       "línea 2: «\xEF\xBB\xBFmtu»: clave desconocida"},
      {"marca de orden y una clave desconocida", "\xEF\xBB\xBFmtus = 1500\n", "línea 1: «mtus»: clave desconocida"},
      {"sin igual", "mtu = 1400\npalabra\n", "línea 2: se esperaba «clave = valor»"},
      {"clave con mayúscula", "Directorio = /x", "línea 1: «Directorio»: clave desconocida"},
      {"las líneas vacías y los comentarios cuentan", "# uno\n\n  \nmtu = x\n",
       "línea 4: «mtu»: número inválido: invalid digit found in string"},
      {"mtu que no cabe", "mtu = 70000", "línea 1: «mtu»: número inválido: number too large to fit in target type"},
      {"mtu vacía", "mtu =", "línea 1: «mtu»: número inválido: cannot parse integer from empty string"},
      {"mtu corta", "mtu = 1279", "la MTU debe estar entre 1280 y 9000"},
      {"mtu larga", "mtu = 9001", "la MTU debe estar entre 1280 y 9000"},
      {"puerto", "puerto = 65536", "línea 1: «puerto»: puerto inválido: number too large to fit in target type"},
      {"interfaz de 16", "interfaz = abcdefghijklmnop", "línea 1: «interfaz»: nombre de interfaz inválido"},
      {"interfaz con punto", "interfaz = tun.0", "línea 1: «interfaz»: nombre de interfaz inválido"},
      {"descubrimiento en mayúsculas", "descubrimiento = SI", "línea 1: «descubrimiento»: se esperaba «si» o «no»"},
      {"relay sin esquema", "relay = https://r.internal relay.internal",
       "línea 1: «relay»: URL de relay inválida: relay.internal: «relay.internal» no es una URL de relay: falta el "
       "esquema"},
      {"pista vacía", "pista =", "línea 1: «pista»: falta el id del equipo"},
      {"pista sin dirección", std::string("pista = ") + ID_HEX, "línea 1: «pista»: falta al menos una IP:puerto"},
      {"pista con id malo", "pista = abc 10.0.0.1:5",
       "línea 1: «pista»: id de equipo inválido: se esperaban 64 dígitos hexadecimales o 52 caracteres de base32"},
      {"pista con dirección mala", std::string("pista = ") + ID_HEX + " 10.0.0.1",
       "línea 1: «pista»: «10.0.0.1» no es IP:puerto: falta «:» y el puerto"},
      {"servicio con puerto 0", "politica_local = tcp/0", "línea 1: «politica_local»: el puerto 0 no existe"},
  };
  for (const auto& c : casos) {
    const auto r = cargar_texto(c.texto);
    // Must stop the test on an unexpected success, since the next line reads the error.
    ASSERT_FALSE(r.ok()) << c.nombre;
    EXPECT_EQ(r.error().texto(), prefijo() + c.error) << c.nombre;
  }
}

// Checks that empty items are dropped and that an empty list differs from a missing key. In
// «tcp/22, icmp,,» the two trailing commas add nothing, so two services remain.
TEST_F(LectorDeConfiguracion, PoliticaLocalSePartePorComasAntesDeLeerServicios) {
  auto r = cargar_texto("politica_local = tcp/22, icmp,,\n");
  ASSERT_TRUE(r.ok()) << r.error().texto();
  ASSERT_TRUE(r->politica_local.has_value());
  ASSERT_EQ(r->politica_local->size(), 2u);
  EXPECT_EQ((*r->politica_local)[0].fmt(), "tcp/22");
  EXPECT_EQ((*r->politica_local)[1].fmt(), "icmp");
  // «tcp/22,80» son dos servicios, y «80» solo no es ninguno.
  r = cargar_texto("politica_local = tcp/22,80");
  ASSERT_FALSE(r.ok());
  // Compares only the start of the message: the line and key are fixed here, while the service
  // parser's own wording is left free.
  EXPECT_EQ(r.error().texto().rfind(prefijo() + "línea 1: «politica_local»: ", 0), 0u) << r.error().texto();
  r = cargar_texto("politica_local =");
  ASSERT_TRUE(r.ok());
  ASSERT_TRUE(r->politica_local.has_value());
  // The key with no value gives a list that is present but empty. Without the key, as in the next
  // load, the optional has no value, and callers can tell the two apart.
  EXPECT_TRUE(r->politica_local->empty());
  r = cargar_texto("");
  ASSERT_TRUE(r.ok());
  EXPECT_FALSE(r->politica_local.has_value());
}

// Each row pairs a file with a check of the fields it should change, so one loop can cover
// settings of different types.
TEST_F(LectorDeConfiguracion, ValoresBuenos) {
  struct Caso {
    const char* texto;
    std::function<void(const Configuracion&)> comprobar;
  };
  const Caso casos[] = {
      {"mtu = 1500 # con comentario", [](const Configuracion& c) { EXPECT_EQ(c.mtu, 1500); }},
      // Un archivo guardado en UTF-8 por un editor de Windows empieza por la marca de orden de bytes.
      {"\xEF\xBB\xBFmtu = 1500\r\ninterfaz = tun7\r\n", [](const Configuracion& c) {
         EXPECT_EQ(c.mtu, 1500);
         EXPECT_EQ(c.interfaz, "tun7");
       }},
      {"\xEF\xBB\xBF# hola\nmtu = 1400\n", [](const Configuracion& c) { EXPECT_EQ(c.mtu, 1400); }},
      {"mtu = +1400", [](const Configuracion& c) { EXPECT_EQ(c.mtu, 1400); }},
      {"mtu = 1400\nmtu = 1500\r\n", [](const Configuracion& c) { EXPECT_EQ(c.mtu, 1500); }},  // repetida: gana la última
      {"interfaz = mi_tun-1", [](const Configuracion& c) { EXPECT_EQ(c.interfaz, "mi_tun-1"); }},
      {"relay = no", [](const Configuracion& c) { EXPECT_EQ(c.relay, ModoRelay::ninguno()); }},
      {"relay = no\nrelay = sí", [](const Configuracion& c) { EXPECT_EQ(c.relay, ModoRelay::predeterminado()); }},
      {"relay =", [](const Configuracion& c) { EXPECT_EQ(c.relay, ModoRelay::propios({})); }},
      {"relay = https://a.internal:8443  quic://b.internal",
       [](const Configuracion& c) {
         // The two spaces between the URLs in this row must not produce an empty entry.
         EXPECT_EQ(c.relay, ModoRelay::propios({"https://a.internal:8443", "quic://b.internal"}));
       }},
      {"descubrimiento = no", [](const Configuracion& c) { EXPECT_FALSE(c.descubrimiento); }},
      {"hosts = no", [](const Configuracion& c) { EXPECT_FALSE(c.hosts.has_value()); }},
      {"api = una = con iguales", [](const Configuracion& c) { EXPECT_EQ(c.api, "una = con iguales"); }},
      {"directorio = /datos/x", [](const Configuracion& c) {
         // Setting the directory also moves the paths derived from it: audit, log and state.
         EXPECT_EQ(c.directorio, "/datos/x");
         EXPECT_EQ(c.auditoria, "/datos/x/auditoria");
         EXPECT_EQ(c.registro, "/datos/x/registro");
         EXPECT_EQ(c.estado, "/datos/x/estado");
       }},
      // Un registro dado antes que el directorio se queda con lo suyo.
      {"registro = /reg\ndirectorio = /datos/x", [](const Configuracion& c) {
         // An explicit log path survives a later directory line, so the order of the two keys does
         // not matter. The audit path was not given and still follows the directory.
         EXPECT_EQ(c.registro, "/reg");
         EXPECT_EQ(c.auditoria, "/datos/x/auditoria");
       }},
  };
  for (const auto& c : casos) {
    const auto r = cargar_texto(c.texto);
    // Prints the file text on failure, since the rows have no name of their own.
    ASSERT_TRUE(r.ok()) << c.texto << ": " << r.error().texto();
    c.comprobar(*r);
    // Every load here names its file with --config, so none may be reported as the default one.
    EXPECT_FALSE(r->archivo_por_omision);
  }
}

// Two lines with the same id must merge into one map entry rather than the second replacing the
// first. One address from the first line and two from the second give three.
TEST_F(LectorDeConfiguracion, PistasDelMismoEquipoSeJuntanEnOrden) {
  const std::string texto = std::string("pista = ") + ID_HEX + " 10.0.0.1:5000\n" +
                            "pista = " + ID_HEX + " [fd00::1]:6000 192.168.1.2:7\n";
  const auto r = cargar_texto(texto);
  ASSERT_TRUE(r.ok()) << r.error().texto();
  ASSERT_EQ(r->pista.size(), 1u);
  const auto& dirs = r->pista.begin()->second;
  ASSERT_EQ(dirs.size(), 3u);
  // The indexes check order as well as content: earlier lines come first, and within a line the
  // written order is kept.
  EXPECT_EQ(dirs[0], (DireccionSocket{DireccionIp::v4(10, 0, 0, 1), 5000}));
  EXPECT_EQ(dirs[1], (DireccionSocket{*DireccionIp::de_texto("fd00::1"), 6000}));
  EXPECT_EQ(dirs[2], (DireccionSocket{DireccionIp::v4(192, 168, 1, 2), 7}));
}

// A file named explicitly must exist; its absence is an error and not a reason to fall back to
// defaults.
TEST_F(LectorDeConfiguracion, UnArchivoDadoQueNoExisteNoSeLee) {
  const auto ruta = (carpeta_ / "no-existe.conf").string();
  const auto r = cargar_ruta(ruta);
  ASSERT_FALSE(r.ok());
  // rfind with position 0 tests for a prefix. What follows it is left open, and the category
  // checked below identifies the cause.
  EXPECT_EQ(r.error().texto().rfind("no se pudo leer " + ruta + ": ", 0), 0u) << r.error().texto();
  EXPECT_TRUE(r.error().tiene_categoria(Categoria::no_encontrado));
}

TEST_F(LectorDeConfiguracion, TextoQueNoEsUtf8NoSeLee) {
  // The bytes FF and FE never occur in UTF-8. The valid first line does not save the file: it is
  // refused whole, with no line number in the message.
  escribir_archivo(archivo(), "mtu = 1500\n\xff\xfe\n");
  const auto r = cargar_ruta(archivo().string());
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error().texto(), "no se pudo leer " + archivo().string() + ": el archivo no es texto UTF-8 válido");
}

// What the marker file holds and the network it should select.
struct CasoDeMarca {
  const char* contenido;
  std::optional<std::string> red;  // nada: falla
};

// The marker is the file «activa» in the data directory. Surrounding blanks and line ends are
// trimmed, but an uppercase letter, a leading hyphen, a slash or an empty text makes the load
// fail. The accepted name becomes a folder under «redes», as the path checks show.
TEST_F(LectorDeConfiguracion, MarcaDeLaRedActiva) {
  const auto datos = carpeta_ / "datos";
  std::filesystem::create_directories(datos);
  const CasoDeMarca casos[] = {{"casa\n", "casa"}, {"  mi-red-2 \r\n", "mi-red-2"}, {"Casa", std::nullopt},
                               {"-casa", std::nullopt}, {"", std::nullopt}, {"a/b", std::nullopt}};
  for (const auto& c : casos) {
    escribir_archivo(datos / "activa", c.contenido);
    const auto r = cargar_texto("directorio = " + datos.string());
    if (!c.red) {
      ASSERT_FALSE(r.ok()) << c.contenido;
      // This message starts with the marker's own path, not with that of the configuration file.
      EXPECT_EQ(r.error().texto(), (datos / "activa").string() + " no contiene un nombre de red válido");
      // Skips the checks below, which dereference c.red.
      continue;
    }
    ASSERT_TRUE(r.ok()) << c.contenido << ": " << r.error().texto();
    EXPECT_EQ(r->red, c.red);
    EXPECT_EQ(r->estado, datos / "redes" / *c.red / "estado");
    EXPECT_EQ(r->llave, datos / "redes" / *c.red / "llave");
    EXPECT_EQ(r->auditoria, datos / "auditoria");  // la auditoría no es de una red
  }
}

// The data folder is never created here. Loading still succeeds without a network, and the error
// appears only when red_activa is asked for one.
TEST_F(LectorDeConfiguracion, SinMarcaNiEstadoNoHayRed) {
  const auto datos = carpeta_ / "datos";
  const auto r = cargar_texto("directorio = " + datos.string());
  ASSERT_TRUE(r.ok()) << r.error().texto();
  EXPECT_FALSE(r->red.has_value());
  // A missing marker is not an unreadable one; this flag keeps the two cases apart.
  EXPECT_FALSE(r->activa_ilegible);
  EXPECT_EQ(r->estado, datos / "estado");
  const auto estado = red_activa(*r);
  ASSERT_FALSE(estado.ok());
  EXPECT_EQ(estado.error().texto(), "este equipo no está en ninguna red («tavro red crear» o «tavro red importar»)");
}

// An absent argument leaves the current value alone. The first call changes only discovery and the
// second only the relay, so discovery stays false from the first.
TEST(AjustesDeRed, LosDeLaRedMandanYLosQueFaltanLosDejan) {
  auto c = Configuracion::por_omision();
  c.relay = ModoRelay::propios({"https://mio.internal"});
  c.descubrimiento = true;
  c.aplicar_ajustes_de_red(std::nullopt, false);
  EXPECT_EQ(c.relay, ModoRelay::propios({"https://mio.internal"}));
  EXPECT_FALSE(c.descubrimiento);
  c.aplicar_ajustes_de_red(ModoRelay::ninguno(), std::nullopt);
  EXPECT_EQ(c.relay, ModoRelay::ninguno());
  EXPECT_FALSE(c.descubrimiento);
}

}  // namespace
}  // namespace tavro
