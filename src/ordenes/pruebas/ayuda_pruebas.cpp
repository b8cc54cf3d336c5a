// La disposición del texto de uso: la primera línea, las cuatro secciones con
// sus títulos, cada sinopsis en su orden y cada descripción en la columna 36;
// y lo que quien lo lee da por hecho: que cada orden de la gramática, con sus
// opciones, está en él, y que cabe en una terminal de 100 columnas.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ordenes/ayuda.hpp"
#include "proto/orden.hpp"

namespace tavro::ordenes {
namespace {

constexpr std::size_t COLUMNA = 36;

std::vector<std::string> lineas(std::string_view texto) {
  std::vector<std::string> r;
  while (!texto.empty()) {
    const auto salto = texto.find('\n');
    r.emplace_back(texto.substr(0, salto));
    texto.remove_prefix(salto == std::string_view::npos ? texto.size() : salto + 1);
  }
  return r;
}

// Las columnas se cuentan en caracteres, no en bytes («CÓDIGO», «…»).
std::u32string anchos(const std::string& s) {
  std::u32string r;
  for (std::size_t i = 0; i < s.size();) {
    const auto b = static_cast<unsigned char>(s[i]);
    const std::size_t n = b < 0x80 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
    char32_t c = n == 1 ? b : b & (0xFF >> (n + 1));
    for (std::size_t k = 1; k < n; ++k) c = (c << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
    r.push_back(c);
    i += n;
  }
  return r;
}

const std::vector<std::string> SECCIONES = {
    "Uso (cualquier usuario):",
    "Servicio y este equipo (root):",
    "Administración (se firma con la llave de la red o de un admin, cifrada con frase;",
    "Red (solo la raíz):",
};

// La primera línea de cada sinopsis, en su orden, tal como va tras los dos blancos.
const std::vector<std::string> SINOPSIS = {
    "tavro estado", "tavro equipos", "tavro ping EQUIPO [--veces 3]", "tavro recursos", "tavro version | ayuda",
    "tavro llave [--nueva]", "tavro arrancar", "tavro auditoria", "tavro registro [--fecha AAAA-MM-DD] [--avisos]",
    "tavro unirse CÓDIGO [--nombre NOMBRE] [--pista IP:PUERTO]", "tavro salir [--si]", "tavro redes",
    "tavro cambiar RED",
    "tavro invitar [--nombre NOMBRE] [--etiquetas a,b] [--caduca 10m] [--usos 1] [--dias 365]",
    "tavro revocar EQUIPO… [--si]", "tavro admin revocar --admin NOMBRE", "tavro admin renombrar EQUIPO NOMBRE",
    "tavro admin etiquetas EQUIPO a,b", "tavro admin ipv4 EQUIPO IP|auto|no", "tavro admin equipos | admins",
    "tavro admin delegar LLAVE --nombre NOMBRE [--etiquetas a,b]",
    "tavro red recurso NOMBRE IPV4 --via EQUIPO [--etiquetas a,b]", "tavro red recurso quitar NOMBRE",
    "tavro admin llave [RUTA [--sin-frase]]", "tavro politica …",
    "tavro red crear NOMBRE [--dominio internal] [--ipv4 100.90.0.0/24|no] [--equipo NOMBRE]", "tavro red info",
    "tavro red politica", "tavro red politica abierta|solo-ssh", "tavro red politica servidor-central ETIQUETA",
    "tavro red politica permitir DESDE HACIA SERVICIO", "tavro red politica etiquetas-red NOMBRE…",
    "tavro red politica quitar N", "tavro red politica local no|solo-cerrar",
    "tavro red politica relay si|no|local|URL…", "tavro red politica descubrimiento si|no|local",
    "tavro red politica version-minima X.Y.Z [excluir] | no", "tavro red politica equipos-visibles si|no",
    "tavro red politica gestionada si|no", "tavro red politica control EQUIPO|no", "tavro red dominio DOMINIO",
    "tavro red rotar [--nueva RUTA] [--excluir a,b] [--si]", "tavro red respaldo [--guardado]",
    "tavro red restaurar [--raiz RUTA]",
    "tavro red emitir ID --nombre NOMBRE [--etiquetas a,b] [--ipv4 auto|IP] [--dias 365]",
    "tavro red importar ARCHIVO | exportar --salida ARCHIVO",
};

TEST(Ayuda, PrimeraLineaYSecciones) {
  const std::string_view texto = texto_de_ayuda();
  ASSERT_TRUE(texto.ends_with('\n'));
  const auto l = lineas(texto);
  ASSERT_GE(l.size(), 2u);
  EXPECT_EQ(l[0], "tavro — red privada cifrada entre tus equipos");
  EXPECT_EQ(l[1], "");
  // Cada título en la columna 0, en orden, con una línea en blanco antes.
  std::size_t desde = 0;
  for (const auto& titulo : SECCIONES) {
    auto it = std::find(l.begin() + static_cast<std::ptrdiff_t>(desde), l.end(), titulo);
    ASSERT_NE(it, l.end()) << titulo;
    const auto i = static_cast<std::size_t>(it - l.begin());
    EXPECT_EQ(l[i - 1], "") << titulo;
    desde = i + 1;
  }
  const auto admin = std::find(l.begin(), l.end(), SECCIONES[2]);
  EXPECT_EQ(*(admin + 1), "todas aceptan --firmante RUTA; por omisión, la raíz o la de admin de este equipo):");
  EXPECT_NE(texto.find("/etc/tavro/tavro.conf"), std::string_view::npos);
  for (const char* ruta : {"/var/lib/tavro/redes/NOMBRE/", "/var/lib/tavro/activa", "/var/lib/tavro/auditoria",
                           "/var/log/tavro/tavro-AAAA-MM-DD.log", "/run/tavro/tavro.sock", "/etc/hosts",
                           "tavro=info,warn", "tavro=debug,warn", "TAVRO_FRASE", "TAVRO_SANDBOX_AUDITAR=1"})
    EXPECT_NE(texto.find(ruta), std::string_view::npos) << ruta;
}

TEST(Ayuda, SinopsisEnOrdenYDescripcionesEnLaColumna36) {
  const auto l = lineas(texto_de_ayuda());
  std::size_t siguiente = 0;        // la próxima sinopsis esperada
  std::size_t bajo_su_opcion = 0;   // la sangría de la sinopsis que sigue
  bool en_seccion = false;
  for (std::size_t i = 2; i < l.size(); ++i) {
    const auto& linea = l[i];
    if (std::find(SECCIONES.begin(), SECCIONES.end(), linea) != SECCIONES.end()) {
      en_seccion = true;
      continue;
    }
    if (linea.empty()) {
      en_seccion = false;
      continue;
    }
    if (!en_seccion || linea.starts_with("todas aceptan")) continue;
    const auto c = anchos(linea);
    if (linea.starts_with("  tavro ")) {
      ASSERT_LT(siguiente, SINOPSIS.size()) << linea;
      const std::string esperada = "  " + SINOPSIS[siguiente++];
      ASSERT_EQ(linea.substr(0, esperada.size()), esperada) << linea;
      // Tras la sinopsis, nada, o blancos (al menos uno) hasta la columna 36
      // y ahí la descripción.
      const auto largo = anchos(esperada).size();
      if (c.size() > largo) {
        EXPECT_LT(largo, COLUMNA) << linea;
        EXPECT_EQ(c.find_first_not_of(U' ', largo), COLUMNA) << linea;
      }
      bajo_su_opcion = std::min(linea.find(" ["), linea.find(" --")) + 1;
      continue;
    }
    const auto primero = c.find_first_not_of(U' ');
    ASSERT_NE(primero, std::u32string::npos) << linea;
    if (primero == COLUMNA) continue;  // una descripción que sigue
    // Si no, una sinopsis que sigue en otra línea, bajo su primera opción.
    EXPECT_EQ(primero, bajo_su_opcion) << linea;
    EXPECT_EQ(c[primero], U'[') << linea;
  }
  EXPECT_EQ(siguiente, SINOPSIS.size());
}

// Las órdenes de la gramática (proto/orden.hpp) son las que el programa
// acepta: cada una que se escribe a mano tiene su sinopsis, «tavro PALABRAS…»
// (o las de uno de sus alias) o la última palabra tras una barra («tavro
// admin equipos | admins»), y cada opción que acepta sale en sus sinopsis o
// en las notas comunes (las líneas que no son sinopsis). Las dos que no son
// de nadie (el instalador y el papel del proceso de red) no salen.
TEST(Ayuda, CadaOrdenDeLaGramaticaConSusOpciones) {
  const std::string texto(texto_de_ayuda());
  std::vector<std::string> sinopsis_todas;
  std::string notas;
  for (const auto& linea : lineas(texto)) {
    const auto desde = linea.find_first_not_of(' ');
    if (desde != std::string::npos && linea.compare(desde, 6, "tavro ") == 0)
      sinopsis_todas.push_back(linea.substr(desde));
    else
      notas += linea + "\n";
  }
  for (std::size_t i = 0; i < proto::Comando::CUANTOS; ++i) {
    const auto c = *proto::Comando::desde_indice(i);
    const auto palabras = c.lista_de_palabras();
    if (c == proto::Comando::Instalador || c == proto::Comando::RedInterna) {
      EXPECT_EQ(texto.find("tavro " + c.palabras()), std::string::npos) << c.palabras();
      continue;
    }
    std::string delante = "tavro";
    for (std::size_t k = 0; k + 1 < palabras.size(); ++k) delante += " " + palabras[k];
    // Cualquiera de sus alias («tavro admin revocar» es `revocar`).
    std::vector<std::string> formas;
    for (const auto& alias : c.alias()) {
      std::string forma = "tavro";
      for (const auto p : alias) forma += " " + std::string(p);
      formas.push_back(forma);
    }
    std::string suyas;
    for (const auto& s : sinopsis_todas) {
      bool propia = s.starts_with(delante + " ") && s.find("| " + palabras.back()) != std::string::npos;
      for (const auto& f : formas) propia = propia || s == f || s.starts_with(f + " ");
      if (propia) suyas += s + "\n";
    }
    ASSERT_FALSE(suyas.empty()) << "sin sinopsis: tavro " << c.palabras();
    for (const auto o : c.opciones()) {
      const auto con_guiones = o.mostrar_con_guiones();
      EXPECT_TRUE(suyas.find(con_guiones) != std::string::npos || notas.find(con_guiones) != std::string::npos)
          << c.palabras() << ": " << con_guiones;
    }
  }
}

TEST(Ayuda, CadaLineaCabeEnCienColumnas) {
  for (const auto& linea : lineas(texto_de_ayuda())) EXPECT_LE(anchos(linea).size(), 100u) << linea;
}

}  // namespace
}  // namespace tavro::ordenes
