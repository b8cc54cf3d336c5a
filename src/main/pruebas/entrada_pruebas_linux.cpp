// La entrada del programa ya compilado: textos de los errores de análisis,
// estados de salida, el modo del panel con sus tuberías y su salida
// reservada, y las órdenes que leen el registro y la auditoría.

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>

#include <cstring>
#include <thread>

#include "tavro_pruebas/ejecucion_linux.hpp"
#include "ordenes/ayuda.hpp"
#include "proto/api.hpp"
#include "proto/trama.hpp"
#include "tavro_pruebas/carpeta_temporal.hpp"

namespace tavro::pruebas {
namespace {

// Las fechas de las líneas se leen en UTC.
Opciones en_utc() {
  // The terminal listing and the panel's hours are converted to local time, so without a fixed
  // zone the expected texts would depend on the machine.
  Opciones o;
  o.entorno = {"TZ=UTC"};
  return o;
}

// Las tramas `SalidaPanel` de una salida, todas enteras.
std::vector<proto::SalidaPanel> tramas(const std::string& bytes) {
  std::vector<proto::SalidaPanel> r;
  proto::LectorMemoria lector({reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()});
  for (;;) {
    auto cuerpo = proto::leer_trama(lector, proto::TOPE_SALIDA_PANEL);
    if (!cuerpo.ok()) {
      // The flow may end only before the first byte of a frame. An end in the middle fails the
      // test, but the frames already read are still returned.
      EXPECT_TRUE(cuerpo.error().fin_del_flujo() && cuerpo.error().antes_de_empezar()) << "trama cortada";
      return r;
    }
    auto s = proto::SalidaPanel::decodificar(*cuerpo);
    EXPECT_TRUE(s.ok());
    if (s.ok()) r.push_back(*s);
  }
}

// Las tres tuberías que el panel ofrece a un proceso elevado (en Linux,
// sockets en el espacio abstracto). Recoge lo que llega por «s» y por «r».
class TuberiasDePanel {
 public:
  explicit TuberiasDePanel(std::string id) : id_(std::move(id)) {
    // All three sockets listen before the thread starts and before the constructor returns, so the
    // process can connect as soon as it receives argumento(). The order e, s, r fixes indices 0, 1
    // and 2 below.
    for (char sufijo : {'e', 's', 'r'}) escuchas_.push_back(escuchar(sufijo));
    hilo_ = std::thread([this] {
      int conexiones[3];
      // Each suffix has its own socket with a queue, so the process may connect in any order even
      // though the accepts go one by one.
      for (int i = 0; i < 3; ++i) conexiones[i] = ::accept4(escuchas_[i], nullptr, nullptr, SOCK_CLOEXEC);
      // La entrada se cierra enseguida: el proceso no lee nada de ella.
      ::close(conexiones[0]);
      // «s» is drained to its end before «r» is read. A case must therefore keep its errors small
      // enough to fit in the socket buffer while the process still holds «s» open.
      salida_ = leer_hasta_el_final(conexiones[1]);
      errores_ = leer_hasta_el_final(conexiones[2]);
    });
  }
  ~TuberiasDePanel() {
    // If the process never connected, the thread is blocked in accept4; shutdown wakes it so that
    // join can return. The descriptors are closed only after the join, so the thread never uses a
    // number that was already released.
    for (int s : escuchas_) ::shutdown(s, SHUT_RDWR);
    if (hilo_.joinable()) hilo_.join();
    for (int s : escuchas_) ::close(s);
  }
  // Espera a que el proceso cierre sus extremos.
  void esperar() { hilo_.join(); }
  // Read this and errores() only after esperar(): the thread writes both strings without a lock,
  // and the join is what makes them visible here.
  const std::string& salida() const { return salida_; }
  const std::string& errores() const { return errores_; }
  std::string argumento() const { return "--tuberias=" + id_; }

 private:
  int escuchar(char sufijo) {
    // With a 32-character identifier the name takes 12 + 32 + 2 = 46 bytes, well within sun_path.
    const std::string nombre = "tavro-panel-" + id_ + "-" + sufijo;
    const int s = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un d{};
    d.sun_family = AF_UNIX;
    // The first byte of sun_path stays zero from d{}, which is what places the name in the
    // abstract space; the name starts at the second.
    std::memcpy(d.sun_path + 1, nombre.data(), nombre.size());
    // An abstract name is delimited by this length, not by a final zero. Passing sizeof d would
    // make the trailing zeros part of the name and the process would not find it. For 46 bytes of
    // name it is 2 + 1 + 46 = 49.
    const auto largo = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + nombre.size());
    EXPECT_EQ(::bind(s, reinterpret_cast<sockaddr*>(&d), largo), 0);
    EXPECT_EQ(::listen(s, 1), 0);
    return s;
  }
  // Takes ownership of the descriptor and closes it. A failed read ends the loop like an end of
  // flow, so a descriptor of -1 from a failed accept gives an empty string.
  static std::string leer_hasta_el_final(int fd) {
    std::string r;
    char b[4096];
    ssize_t n;
    while ((n = ::read(fd, b, sizeof b)) > 0) r.append(b, static_cast<std::size_t>(n));
    ::close(fd);
    return r;
  }
  std::string id_;
  std::vector<int> escuchas_;
  // Started in the constructor's body, when salida_ and errores_, declared after it, already
  // exist.
  std::thread hilo_;
  std::string salida_, errores_;
};

// Not random: process number, a counter and a fixed tail. That is enough to keep socket names
// apart between calls and between test processes running at once. The widths 8 + 8 + 16 give the
// 32 lowercase hexadecimal digits the program requires, plus the final zero.
std::string id_al_azar() {
  static int n = 0;
  char b[33];
  std::snprintf(b, sizeof b, "%08x%08x%016x", static_cast<unsigned>(::getpid()), static_cast<unsigned>(++n), 0xabcu);
  return b;
}

// Null when there is not exactly one frame or when it is not an error, so a single check by the
// caller covers both. The pointer leads into t, which is why callers keep the frames in a
// variable.
const proto::ErrorTavro* error_de(const std::vector<proto::SalidaPanel>& t) {
  if (t.size() != 1) return nullptr;
  return t[0].salida.si<proto::TipoSalida::Error>();
}

TEST(Entrada, ErroresDelAnalisisConSusTextos) {
  // For a group such as «red» the message names both words. --config is valid for other commands
  // but unknown to `version`, so options are checked against the command that carries them.
  const std::pair<std::vector<std::string>, std::string> casos[] = {
      {{"nada"}, "error: orden desconocida «nada»; usa «tavro ayuda»\n"},
      {{"red", "foo", "bar"}, "error: orden desconocida «red foo»; usa «tavro ayuda»\n"},
      {{"estado", "--nada"}, "error: opción desconocida «--nada»; usa «tavro ayuda»\n"},
      {{"version", "--config", "x"}, "error: opción desconocida «--config»; usa «tavro ayuda»\n"},
      {{"ping", "--veces"}, "error: falta el valor de «--veces»\n"},
  };
  for (const auto& [argumentos, errores] : casos) {
    const auto r = ejecutar_tavro(argumentos);
    EXPECT_EQ(r.estado, 1) << argumentos[0];
    EXPECT_EQ(r.errores, errores);
    EXPECT_EQ(r.salida, "");
  }
}

TEST(Entrada, AyudaYVersionSinConfiguracion) {
  // No words at all, a leftover word after `ayuda` and the short form give the same text. None of
  // them passes a configuration.
  for (const auto& argumentos : std::vector<std::vector<std::string>>{{}, {"ayuda", "sobra"}, {"-h"}}) {
    const auto r = ejecutar_tavro(argumentos);
    EXPECT_EQ(r.estado, 0);
    EXPECT_EQ(r.salida, ordenes::texto_de_ayuda());
  }
  const auto r = ejecutar_tavro({"version", "sobra"});
  EXPECT_EQ(r.estado, 0);
  EXPECT_EQ(r.salida, "tavro 0.1.0\n");
}

// Las órdenes anotadas que corren aquí como root llevan su propia
// configuración, o corren como otra cuenta: nada escribe en /var/log/tavro.
constexpr unsigned NADIE = 65534;

// Under root, ejecutar_anotada would write to the default log folder. Running as another account
// switches that off; when the tests do not run as root nothing needs changing.
Opciones sin_privilegios() {
  Opciones o;
  if (::geteuid() == 0) o.uid = NADIE;
  return o;
}

TEST(Entrada, InvitarSinRedFallaSinFingir) {
  CarpetaTemporal c;
  // `invitar` is an annotated command. Moving the data directory moves the log folder derived from
  // it, so even under root the lines stay inside the temporary folder.
  escribir_archivo(c / "tavro.conf", "directorio = " + (c / "datos").string() + "\n");
  const auto r = ejecutar_tavro({"invitar", "--config", (c / "tavro.conf").string()});
  EXPECT_EQ(r.estado, 1);
  EXPECT_EQ(r.errores, "error: este equipo no está en ninguna red («tavro red crear» o «tavro red importar»)\n");
  EXPECT_EQ(r.salida, "");
}

TEST(Entrada, SinServicioEstadoFallaConElNombreDeLaTuberia) {
  CarpetaTemporal c;
  // Nobody creates this socket, so connecting fails with ENOENT, the error 2 in the expected text.
  // The path also has to appear in the message exactly as configured.
  escribir_archivo(c / "tavro.conf", "api = " + (c / "tavro.sock").string() + "\n");
  const auto r = ejecutar_tavro({"estado", "--config", (c / "tavro.conf").string()});
  EXPECT_EQ(r.estado, 1);
  EXPECT_EQ(r.errores, "error: no se pudo hablar con el servicio en " + (c / "tavro.sock").string() +
                           " (¿está en marcha «tavro arrancar»?): No such file or directory (os error 2)\n");
  EXPECT_EQ(r.salida, "");
}

TEST(Entrada, UnAccesoDenegadoSinSerAdministradorLoDice) {
  if (::geteuid() != 0) GTEST_SKIP() << "hace falta root para dejar los privilegios";
  CarpetaTemporal c;
  const auto auditoria = c / "auditoria";
  escribir_archivo(auditoria, "2026-03-05T10:00:00+00:00 algo\n");
  // Only the audit file is closed to others. The configuration must stay readable for the
  // unprivileged account, or the error would be about the wrong file.
  ASSERT_EQ(::chmod(auditoria.c_str(), 0600), 0);
  escribir_archivo(c / "tavro.conf", "auditoria = " + auditoria.string() + "\n");
  Opciones o;
  o.uid = NADIE;
  const auto r = ejecutar_tavro({"auditoria", "--config", (c / "tavro.conf").string()}, o);
  EXPECT_EQ(r.estado, 1);
  // The second line appears only when estado_de_salida returns 6, so this checks both the system
  // error and its translation for a process that is not an administrator.
  EXPECT_EQ(r.errores, "error: no se pudo leer " + auditoria.string() +
                           ": Permission denied (os error 13)\n"
                           "Hace falta ser administrador: ejecútalo desde una terminal de administrador.\n");
}

TEST(Entrada, UnaConfiguracionQueOtrosPuedenEscribirNoLaLeeRoot) {
  if (::geteuid() != 0) GTEST_SKIP() << "la exigencia es la de un proceso con privilegios";
  CarpetaTemporal c;
  const auto archivo = c / "tavro.conf";
  escribir_archivo(archivo, "directorio = " + (c / "datos").string() + "\n");
  // Root owns the file, but mode 0666 lets any account change it, and that alone is enough for a
  // privileged process to refuse it.
  ASSERT_EQ(::chmod(archivo.c_str(), 0666), 0);
  const auto r = ejecutar_tavro({"llave", "--config", archivo.string()});
  EXPECT_EQ(r.estado, 1);
  EXPECT_EQ(r.errores, "error: no se pudo leer " + archivo.string() +
                           ": otra cuenta puede escribir en el archivo (S-1-1-0)\n");
  // The refusal comes before the command acts: no key was created in the directory that the
  // rejected file names.
  EXPECT_FALSE(std::filesystem::exists(c / "datos" / "llave"));
  // La de una cuenta común, suya y abierta, la lee esa cuenta.
  ASSERT_EQ(::chmod(c.ruta().c_str(), 0777), 0);
  // The mode is still 0666; what changes is the owner and the account that runs. The folder was
  // opened just before so that this account can create `datos` in it.
  ASSERT_EQ(::chown(archivo.c_str(), 65534, 65534), 0);
  Opciones o;
  o.uid = NADIE;
  const auto suya = ejecutar_tavro({"llave", "--config", archivo.string()}, o);
  EXPECT_EQ(suya.estado, 0) << suya.errores;
  EXPECT_EQ(suya.salida.size(), 65u);
}

TEST(Entrada, LlaveCreaUnaVezYDejaSusLineasEnElRegistro) {
  CarpetaTemporal c;
  const auto archivo = c / "tavro.conf";
  escribir_archivo(archivo, "directorio = " + (c / "datos").string() + "\n");
  const auto primera = ejecutar_tavro({"llave", "--config", archivo.string()});
  ASSERT_EQ(primera.estado, 0) << primera.errores;
  // The notice goes to the error output, leaving standard output with the key alone for whoever
  // captures it.
  EXPECT_EQ(primera.errores, "Llave nueva creada en " + (c / "datos" / "llave").string() + "\n");
  ASSERT_EQ(primera.salida.size(), 65u);
  const auto segunda = ejecutar_tavro({"llave", "--config", archivo.string()});
  EXPECT_EQ(segunda.estado, 0);
  // An empty error output shows that the second run read the existing key instead of creating
  // another.
  EXPECT_EQ(segunda.errores, "");
  EXPECT_EQ(segunda.salida, primera.salida);
  // --nueva es otra llave y no toca la de la red activa.
  escribir_archivo(c / "datos" / "activa", "casa\n");
  const auto activa = ejecutar_tavro({"llave", "--config", archivo.string()});
  EXPECT_EQ(activa.estado, 0);
  EXPECT_NE(activa.salida, primera.salida);
  const auto nueva = ejecutar_tavro({"llave", "--nueva", "--config", archivo.string()});
  // With --nueva the command goes back to datos/llave, where the first run left its key, and so
  // prints that same key although «casa» is active.
  EXPECT_EQ(nueva.salida, primera.salida);
  if (::geteuid() != 0) return;
  // Como root, cada `llave` deja su inicio y su final en el día del registro.
  std::string registro;
  // The whole folder is read instead of one file named after today, so a run that crosses midnight
  // still finds its lines.
  for (const auto& e : std::filesystem::directory_iterator(c / "datos" / "registro")) registro += leer_todo(e.path());
  EXPECT_NE(registro.find(" orden INFO tavro::orden: «llave»: empieza\n"), std::string::npos) << registro;
  EXPECT_NE(registro.find(" orden INFO tavro::orden: «llave»: hecha\n"), std::string::npos) << registro;
}

TEST(Panel, RestriccionesConCodigo5YSoloTramasEnLaSalida) {
  struct Caso {
    std::vector<std::string> argumentos;
    std::string mensaje;
    int codigo;
  };
  // The first five stop in restricciones_del_panel with code 5. `admin llave` fails with a path
  // and also with just a flag, because it is accepted only bare. `red politica` and `red rotar`
  // are panel commands, so what stops them is the path option.
  const Caso casos[] = {
      {{"estado"}, "bajo pkexec solo se aceptan las órdenes del panel", 5},
      {{"admin", "llave", "/tmp/x.llave"}, "bajo pkexec solo se aceptan las órdenes del panel", 5},
      {{"admin", "llave", "--sin-frase"}, "bajo pkexec solo se aceptan las órdenes del panel", 5},
      {{"red", "politica", "--config", "/tmp/c"}, "bajo pkexec no se aceptan rutas (--config)", 5},
      {{"red", "rotar", "--nueva", "/tmp/n"}, "bajo pkexec no se aceptan rutas (--nueva)", 5},
      // Aceptada en el modo del panel: falla después, en la propia orden.
      {{"unirse"}, "falta el código de invitación", 0},
  };
  for (const auto& c : casos) {
    TuberiasDePanel tuberias(id_al_azar());
    std::vector<std::string> argumentos{tuberias.argumento(), "--panel"};
    argumentos.insert(argumentos.end(), c.argumentos.begin(), c.argumentos.end());
    // `unirse` gets past the restrictions and is an annotated command, so under root it would
    // leave lines in the system's log.
    const auto r = ejecutar_tavro(argumentos, sin_privilegios());
    // The process has already ended, but the thread may still be reading what was left in the
    // sockets; without this wait the strings could be incomplete.
    tuberias.esperar();
    EXPECT_EQ(r.estado, 1) << c.mensaje;
    // Nada por la salida y los errores con que arrancó: todo fue por las tuberías.
    EXPECT_EQ(r.salida, "");
    EXPECT_EQ(r.errores, "");
    const auto t = tramas(tuberias.salida());
    const auto* e = error_de(t);
    ASSERT_NE(e, nullptr) << c.mensaje;
    // Code 0 in the last case separates an ordinary failure of the command from a refusal by the
    // panel mode.
    EXPECT_EQ(e->codigo, c.codigo);
    EXPECT_EQ(e->mensaje, c.mensaje);
    // The same message arrives twice: as a frame through «s» and as readable text through «r».
    EXPECT_EQ(tuberias.errores(), "error: " + c.mensaje + "\n");
  }
}

TEST(Panel, IdentificadorMaloSinAbrirNada) {
  // One character short, one too many, and the right length in capitals: the identifier has to be
  // exactly 32 characters, and capital letters are not valid.
  for (const std::string& malo : {std::string(31, 'a'), std::string(33, 'a'), std::string(32, 'A')}) {
    const auto r = ejecutar_tavro({"--tuberias=" + malo, "--panel", "auditoria"});
    EXPECT_EQ(r.estado, 1);
    // Connecting fails before there are pipes to write to, so the error comes out through the
    // process's own error output.
    EXPECT_EQ(r.errores, "error: no se pudo conectar con el panel: identificador de tuberías del panel inválido\n");
    EXPECT_EQ(r.salida, "");  // ni siquiera una trama: la salida no estaba reservada aún
  }
}

TEST(Panel, UnaSegundaTuberiaNoSeConsume) {
  TuberiasDePanel tuberias(id_al_azar());
  // ejecutar_programa erases only the first match. The second reaches the parser as an unknown
  // option, and since the pipes are already connected its error travels through them.
  const auto r = ejecutar_tavro({tuberias.argumento(), "--panel", "auditoria", "--tuberias=" + std::string(32, 'b')});
  tuberias.esperar();
  EXPECT_EQ(r.estado, 1);
  const auto t = tramas(tuberias.salida());
  const auto* e = error_de(t);
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->mensaje, "opción desconocida «--tuberias=" + std::string(32, 'b') + "»; usa «tavro ayuda»");
  // It is a parse error, raised before the panel restrictions are looked at, hence not 5.
  EXPECT_EQ(e->codigo, 0);
}

// Un archivo de auditoría de 1500 líneas con horas RFC 3339 (la 1 es la más vieja).
std::string auditoria_de(int lineas) {
  std::string t;
  // Every line has the same time, so only the number in the event reveals the order and which
  // lines were cut.
  for (int i = 1; i <= lineas; ++i) t += "2026-03-05T10:00:00+00:00 evento " + std::to_string(i) + "\n";
  return t;
}

TEST(Auditoria, TerminalLaMasNuevaPrimeroYPanelLasUltimasMilEnOrden) {
  CarpetaTemporal c;
  escribir_archivo(c / "auditoria", auditoria_de(1500));
  escribir_archivo(c / "tavro.conf", "auditoria = " + (c / "auditoria").string() + "\n");
  const std::string config = (c / "tavro.conf").string();
  const auto terminal = ejecutar_tavro({"auditoria", "--config", config}, en_utc());
  ASSERT_EQ(terminal.estado, 0) << terminal.errores;
  // rfind with position 0 works as a «starts with». The terminal reverses the order of the file
  // and rewrites the date without the T and the offset.
  EXPECT_EQ(terminal.salida.rfind("2026-03-05 10:00:00 evento 1500\n2026-03-05 10:00:00 evento 1499\n", 0), 0u);
  EXPECT_TRUE(terminal.salida.ends_with("2026-03-05 10:00:00 evento 1\n"));
  // The terminal has no limit: all 1500 lines come out, while the panel gets 1000.
  EXPECT_EQ(std::count(terminal.salida.begin(), terminal.salida.end(), '\n'), 1500);

  // There are no pipes here, so --config is accepted in spite of --panel and the frame comes out
  // through standard output.
  const auto panel = ejecutar_tavro({"--panel", "auditoria", "--config", config});
  ASSERT_EQ(panel.estado, 0) << panel.errores;
  const auto t = tramas(panel.salida);
  ASSERT_EQ(t.size(), 1u);
  const auto* lista = t[0].salida.si<proto::TipoSalida::Auditoria>();
  ASSERT_NE(lista, nullptr);
  ASSERT_EQ(lista->entradas.size(), 1000u);
  // Of 1500 lines the last 1000 remain, from 1500 - 1000 + 1 = 501 to 1500, in the order of the
  // file and not reversed as in the terminal.
  EXPECT_EQ(lista->entradas.front().evento, "evento 501");
  EXPECT_EQ(lista->entradas.back().evento, "evento 1500");
  EXPECT_EQ(lista->entradas.front().fecha, "2026-03-05T10:00:00+00:00");  // tal como está guardada
}

TEST(Auditoria, SinArchivoNoHayEventos) {
  CarpetaTemporal c;
  escribir_archivo(c / "tavro.conf", "auditoria = " + (c / "no-existe").string() + "\n");
  const std::string config = (c / "tavro.conf").string();
  const auto terminal = ejecutar_tavro({"auditoria", "--config", config});
  EXPECT_EQ(terminal.estado, 0);
  // A missing file counts as an empty audit, not as a failure, so the exit status is 0.
  EXPECT_EQ(terminal.salida, "(sin eventos)\n");
  const auto panel = ejecutar_tavro({"--panel", "auditoria", "--config", config});
  EXPECT_EQ(panel.estado, 0);
  const auto t = tramas(panel.salida);
  // The panel still receives one frame, with an empty list; no frame at all would not tell it that
  // there are no events.
  ASSERT_EQ(t.size(), 1u);
  ASSERT_NE(t[0].salida.si<proto::TipoSalida::Auditoria>(), nullptr);
  EXPECT_TRUE(t[0].salida.si<proto::TipoSalida::Auditoria>()->entradas.empty());
}

TEST(Registro, UnDiaEnLaTerminalYEnElPanel) {
  CarpetaTemporal c;
  std::filesystem::create_directories(c / "registro");
  // One file gathers the awkward inputs: two byte order marks in a row, a line ended in "\r\n",
  // one with no blanks to split into fields, and a last line without "\n".
  escribir_archivo(c / "registro" / "tavro-2026-03-05.log",
                   "\xEF\xBB\xBF\xEF\xBB\xBF"
                   "2026-03-05T10:00:00.000+00:00 monitor INFO tavro::api: arranca\r\n"
                   "2026-03-05T10:00:01.000+00:00 red WARN tavro::red: aviso\n"
                   "sinblancos\n"
                   "2026-03-05T10:00:02.000+00:00 orden ERROR tavro::orden: mal");
  // Three names test which files count as days: an empty one does, month 13 is not a date, and
  // anything after .log rules the file out.
  escribir_archivo(c / "registro" / "tavro-2026-03-04.log", "");
  escribir_archivo(c / "registro" / "tavro-2026-13-01.log", "");
  escribir_archivo(c / "registro" / "tavro-2026-03-03.log.viejo", "");
  escribir_archivo(c / "tavro.conf", "registro = " + (c / "registro").string() + "\n");
  const std::string config = (c / "tavro.conf").string();
  const auto todo = ejecutar_tavro({"registro", "--fecha", "2026-03-05", "--config", config});
  ASSERT_EQ(todo.estado, 0) << todo.errores;
  // The marks and the "\r" are gone and the last line gains its "\n". The line that cannot be
  // split is kept, with an empty time and treated as monitor and INFO.
  EXPECT_EQ(todo.salida,
            "2026-03-05T10:00:00.000+00:00 monitor INFO tavro::api: arranca\n"
            "2026-03-05T10:00:01.000+00:00 red WARN tavro::red: aviso\n"
            " monitor INFO sinblancos\n"
            "2026-03-05T10:00:02.000+00:00 orden ERROR tavro::orden: mal\n");
  const auto avisos = ejecutar_tavro({"registro", "--fecha", "2026-03-05", "--avisos", "--config", config});
  // The line without fields falls out here because it was taken as INFO.
  EXPECT_EQ(avisos.salida,
            "2026-03-05T10:00:01.000+00:00 red WARN tavro::red: aviso\n"
            "2026-03-05T10:00:02.000+00:00 orden ERROR tavro::orden: mal\n");
  const auto vacio = ejecutar_tavro({"registro", "--fecha", "2026-03-04", "--avisos", "--config", config});
  // An empty day is no error. The message repeats the active filter and lists the days that do
  // have a file, newest first.
  EXPECT_EQ(vacio.salida,
            "(nada registrado el 2026-03-04 con avisos o errores)\nDías con registro: 2026-03-05, 2026-03-04\n");
  const auto mala = ejecutar_tavro({"registro", "--fecha", "05/03/2026", "--config", config});
  EXPECT_EQ(mala.estado, 1);
  EXPECT_EQ(mala.errores.rfind("error: la fecha va como AAAA-MM-DD: ", 0), 0u) << mala.errores;

  const auto panel = ejecutar_tavro({"--panel", "registro", "--fecha", "2026-03-05", "--config", config},
                                    en_utc());
  ASSERT_EQ(panel.estado, 0) << panel.errores;
  const auto t = tramas(panel.salida);
  ASSERT_EQ(t.size(), 1u);
  const auto* lista = t[0].salida.si<proto::TipoSalida::Registro>();
  ASSERT_NE(lista, nullptr);
  EXPECT_EQ(lista->dias, (std::vector<std::string>{"2026-03-05", "2026-03-04"}));
  EXPECT_EQ(lista->dia, "2026-03-05");
  EXPECT_EQ(lista->omitidas, 0u);
  // The panel receives all four lines, including the one that could not be split; nothing is lost
  // without being counted in omitidas.
  ASSERT_EQ(lista->lineas.size(), 4u);
  EXPECT_EQ(lista->lineas[0].hora, "10:00:02");  // la más nueva primero, en hora local
  // Taken from «orden ERROR» in the last line of the file: the panel gets numbers, 0 for that
  // level and 2 for that process.
  EXPECT_EQ(lista->lineas[0].nivel, 0);
  EXPECT_EQ(lista->lineas[0].proceso, 2);
  EXPECT_EQ(lista->lineas[0].texto, "tavro::orden: mal");
  // With no time to convert the field stays empty, and the line keeps its place in the order
  // instead of going to one end.
  EXPECT_EQ(lista->lineas[1].hora, "");
  EXPECT_EQ(lista->lineas[1].texto, "sinblancos");
  EXPECT_EQ(lista->lineas[3].texto, "tavro::api: arranca");
}

TEST(Registro, ConMilQuinientasLineasElPanelRecibeLasUltimasMil) {
  CarpetaTemporal c;
  std::filesystem::create_directories(c / "registro");
  std::string dia;
  for (int i = 1; i <= 1500; ++i)
    dia += "2026-03-05T10:00:00.000+00:00 orden INFO tavro: linea " + std::to_string(i) + "\n";
  escribir_archivo(c / "registro" / "tavro-2026-03-05.log", dia);
  escribir_archivo(c / "tavro.conf", "registro = " + (c / "registro").string() + "\n");
  const auto panel =
      ejecutar_tavro({"--panel", "registro", "--fecha", "2026-03-05", "--config", (c / "tavro.conf").string()});
  const auto t = tramas(panel.salida);
  ASSERT_EQ(t.size(), 1u);
  const auto* lista = t[0].salida.si<proto::TipoSalida::Registro>();
  ASSERT_NE(lista, nullptr);
  ASSERT_EQ(lista->lineas.size(), 1000u);
  // 1500 - 1000 = 500 are left out, and the panel is told how many.
  EXPECT_EQ(lista->omitidas, 500u);
  // The log reaches the panel newest first, from 1500 down to 501, the reverse of the order used
  // for the audit.
  EXPECT_EQ(lista->lineas.front().texto, "tavro: linea 1500");
  EXPECT_EQ(lista->lineas.back().texto, "tavro: linea 501");
}

TEST(Instalador, SinGestorDeServiciosLoDiceYNombraArrancar) {
  // With systemd running, `instalador arrancar` could act on a real service of the machine, and
  // the expected error would not appear.
  if (std::filesystem::exists("/run/systemd/system")) GTEST_SKIP() << "aquí corre systemd";
  // El mismo error sin privilegios, y así nada se anota en el registro del sistema.
  const auto r = ejecutar_tavro({"instalador", "arrancar"}, sin_privilegios());
  EXPECT_EQ(r.estado, 1);
  // Only the start is compared, since the cause that follows may vary; the check below asks that
  // the text name the command to run by hand.
  EXPECT_EQ(r.errores.rfind("error: no se pudo arrancar el servicio: ", 0), 0u) << r.errores;
  EXPECT_NE(r.errores.find("tavro arrancar"), std::string::npos) << r.errores;
}

TEST(Arrancar, EnPrimerPlanoLaConfiguracionMalaEsElErrorYSinRedNoArranca) {
  CarpetaTemporal c;
  // Una configuración mala no impide llegar al cuerpo: él la vuelve a leer y da su error tal cual.
  escribir_archivo(c / "tavro.conf", "mtu = 1\n");
  auto r = ejecutar_tavro({"arrancar", "--config", (c / "tavro.conf").string()});
  EXPECT_EQ(r.estado, 1);
  // find instead of equality: the error output of `arrancar` may carry other text around the
  // message.
  EXPECT_NE(r.errores.find("la MTU debe estar entre 1280 y 9000\n"), std::string::npos) << r.errores;
  // Now the configuration is valid but its data directory holds no network, so the failure comes
  // from the next requirement.
  escribir_archivo(c / "tavro.conf", "directorio = " + (c / "datos").string() + "\n");
  r = ejecutar_tavro({"arrancar", "--config", (c / "tavro.conf").string()});
  EXPECT_EQ(r.estado, 1);
  EXPECT_NE(r.errores.find("error: este equipo no está en ninguna red («tavro red crear» o «tavro red importar»)\n"),
            std::string::npos)
      << r.errores;
}

}  // namespace
}  // namespace tavro::pruebas
