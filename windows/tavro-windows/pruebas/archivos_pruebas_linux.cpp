/*
 * Exercises the file reading, opening and folder preparation functions against a real Linux file
 * system, comparing exact error texts and resulting modes. Each test gets its own temporary
 * directory from the fixture, builds files, links, FIFOs or folders there with chosen owners and
 * modes, then calls the library and inspects the result. Root is required because files are handed
 * to other uids, and without it the tests are skipped. Most cases run in the test process itself;
 * the one that needs an ordinary account forks a child that drops its privileges and reports back
 * through its exit code.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "tavro_windows/archivos.hpp"

namespace tavro::windows {
namespace {

namespace fs = std::filesystem;

// Una carpeta temporal propia; las pruebas corren como root y ponen dueños y
// modos con chown y chmod.
class ArchivosLinux : public ::testing::Test {
 protected:
  void SetUp() override {
    // Skipping returns from SetUp with raiz_ still empty, and GoogleTest runs TearDown even then.
    if (::geteuid() != 0) GTEST_SKIP() << "hace falta root";
    // mkdtemp overwrites the XXXXXX in place, so this must be a writable array and not a pointer
    // to a literal.
    char plantilla[] = "/tmp/tavro-archivos-XXXXXX";
    ASSERT_NE(::mkdtemp(plantilla), nullptr);
    raiz_ = plantilla;
  }
  void TearDown() override {
    // An empty raiz_ means no directory was created, so there is nothing to remove.
    if (!raiz_.empty()) fs::remove_all(raiz_);
  }
  std::string ruta(const std::string& nombre) const { return (raiz_ / nombre).string(); }
  // Writes the file and returns its full path. It returns a value, so it has to use EXPECT: the
  // ASSERT macros only compile in functions returning void.
  std::string escribir(const std::string& nombre, const std::string& contenido, mode_t modo = 0600) {
    const std::string r = ruta(nombre);
    // The temporary stream is destroyed at the end of this statement, which flushes and closes the
    // file before its mode changes.
    std::ofstream(r, std::ios::binary) << contenido;
    // An explicit chmod gives the exact mode requested, whatever the umask did at creation.
    EXPECT_EQ(::chmod(r.c_str(), modo), 0);
    return r;
  }
  mode_t modo(const std::string& r) {
    struct stat st {};
    // lstat describes the path itself, so a link would not be mistaken for its target.
    EXPECT_EQ(::lstat(r.c_str(), &st), 0) << r;
    // The mask drops the file type bits and keeps the permissions plus setuid, setgid and sticky.
    return st.st_mode & 07777;
  }
  fs::path raiz_;
};

std::string texto(const Secreto& s) { return std::string(reinterpret_cast<const char*>(s.data()), s.size()); }

TEST_F(ArchivosLinux, LeeUnArchivoPrivadoDeRoot) {
  const std::string r = escribir("llave", "secreto");
  auto datos = leer_protegido(r);
  ASSERT_TRUE(datos.ok()) << datos.error().texto();
  EXPECT_EQ(texto(*datos), "secreto");
  // Sin permisos para nadie también vale: root no los necesita y nadie más entra.
  ASSERT_EQ(::chmod(r.c_str(), 0), 0);
  EXPECT_TRUE(leer_protegido(r).ok());
}

// Each path has one reason to be refused. The expected account follows from the owner or mode: uid
// 1234 gives S-1-22-1-1234, group 50 with mode 0640 gives S-1-22-2-50, and any bit for others
// gives S-1-1-0, even the lone execute bit of 0601.
TEST_F(ArchivosLinux, TablaDeRechazos) {
  const std::string bueno = escribir("bueno", "x");
  const std::string enlace = ruta("enlace");
  ASSERT_EQ(::symlink(bueno.c_str(), enlace.c_str()), 0);
  const std::string fifo = ruta("fifo");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const std::string carpeta = ruta("carpeta");
  ASSERT_EQ(::mkdir(carpeta.c_str(), 0700), 0);
  const std::string ajeno = escribir("ajeno", "x");
  ASSERT_EQ(::chown(ajeno.c_str(), 1234, 0), 0);
  const std::string de_grupo = escribir("grupo", "x", 0640);
  ASSERT_EQ(::chown(de_grupo.c_str(), 0, 50), 0);
  const std::string de_todos = escribir("todos", "x", 0604);
  const std::string ejecutable_ajeno = escribir("ejecutable", "x", 0601);

  struct Caso {
    std::string ruta;
    std::string error;
  };
  const Caso casos[] = {
      {enlace, enlace + " es un enlace"},
      {fifo, fifo + " no es un archivo normal"},
      {carpeta, carpeta + " no es un archivo normal"},
      {ajeno, ajeno + " pertenece a otra cuenta (S-1-22-1-1234)"},
      {de_grupo, de_grupo + " es accesible por otra cuenta (S-1-22-2-50)"},
      {de_todos, de_todos + " es accesible por otra cuenta (S-1-1-0)"},
      {ejecutable_ajeno, ejecutable_ajeno + " es accesible por otra cuenta (S-1-1-0)"},
  };
  for (const auto& c : casos) {
    auto datos = leer_protegido(c.ruta);
    ASSERT_FALSE(datos.ok()) << c.ruta;
    EXPECT_EQ(datos.error().texto(), "no se pudo abrir " + c.ruta + ": " + c.error);
  }
}

TEST_F(ArchivosLinux, ArchivoNormalSinRevisarCuentas) {
  // Lo que otras cuentas pueden leer o escribir se lee igual...
  const std::string de_todos = escribir("todos", "publico", 0644);
  const std::string ajeno = escribir("ajeno", "ajeno", 0666);
  ASSERT_EQ(::chown(ajeno.c_str(), 1234, 1234), 0);
  for (const auto& [r, contenido] : {std::pair{de_todos, "publico"}, std::pair{ajeno, "ajeno"}}) {
    auto datos = leer_archivo_normal(r, 16);
    ASSERT_TRUE(datos.ok()) << datos.error().texto();
    EXPECT_EQ(texto(*datos), contenido);
  }
  // ...pero solo si es un archivo normal, y hasta el tope incluido.
  const std::string enlace = ruta("enlace");
  ASSERT_EQ(::symlink(de_todos.c_str(), enlace.c_str()), 0);
  const std::string fifo = ruta("fifo");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0666), 0);
  struct Caso {
    std::string ruta;
    std::size_t maximo;
    std::string error;
  };
  // An empty error marks a row that must succeed. "publico" is 7 bytes long, so a limit of 6 fails
  // and 7 passes; the size error carries no opening prefix, unlike the rejections by file type.
  const Caso casos[] = {
      {enlace, 16, "no se pudo abrir " + enlace + ": " + enlace + " es un enlace"},
      {fifo, 16, "no se pudo abrir " + fifo + ": " + fifo + " no es un archivo normal"},
      {raiz_.string(), 16, "no se pudo abrir " + raiz_.string() + ": " + raiz_.string() + " no es un archivo normal"},
      {de_todos, 6, de_todos + " es demasiado grande"},
      {de_todos, 7, ""},
  };
  for (const auto& c : casos) {
    auto datos = leer_archivo_normal(c.ruta, c.maximo);
    if (c.error.empty()) {
      EXPECT_TRUE(datos.ok()) << c.ruta;
      continue;
    }
    ASSERT_FALSE(datos.ok()) << c.ruta;
    EXPECT_EQ(datos.error().texto(), c.error);
  }
}

TEST_F(ArchivosLinux, AclPosixConOtroUsuario) {
  const std::string r = escribir("acl", "x", 0600);
  // system.posix_acl_access: versión 2 y entradas {etiqueta, permisos, id}.
  auto entrada = [](std::uint16_t etiqueta, std::uint16_t perm, std::uint32_t id) {
    // Fields are stored little-endian: tag in bytes 0-1, permissions in 2-3, id in 4-7. Id 1234
    // (0x04D2) becomes D2 04 00 00. Byte 3 stays zero because permissions fit in three bits.
    std::vector<std::uint8_t> e(8);
    e[0] = static_cast<std::uint8_t>(etiqueta);
    e[1] = static_cast<std::uint8_t>(etiqueta >> 8);
    e[2] = static_cast<std::uint8_t>(perm);
    for (int i = 0; i < 4; ++i) e[4 + i] = static_cast<std::uint8_t>(id >> (8 * i));
    return e;
  };
  // The four-byte header holds version 2; the eight-byte entries are appended after it.
  std::vector<std::uint8_t> acl = {2, 0, 0, 0};
  // In order: owner, user 1234 with read, owning group, mask and others. User 1234 effectively
  // gets its own permissions ANDed with the mask, here 4 & 4 = 4, so it can read.
  for (const auto& e : {entrada(0x01, 6, 0xFFFFFFFF), entrada(0x02, 4, 1234), entrada(0x04, 0, 0xFFFFFFFF),
                        entrada(0x10, 4, 0xFFFFFFFF), entrada(0x20, 0, 0xFFFFFFFF)})
    acl.insert(acl.end(), e.begin(), e.end());
  if (::setxattr(r.c_str(), "system.posix_acl_access", acl.data(), acl.size(), 0) != 0)
    GTEST_SKIP() << "el sistema de archivos no admite ACL POSIX";
  auto datos = leer_protegido(r);
  ASSERT_FALSE(datos.ok());
  EXPECT_EQ(datos.error().texto(), "no se pudo abrir " + r + ": " + r + " es accesible por otra cuenta (S-1-22-1-1234)");
  // Con la máscara a cero la entrada no da nada: se lee.
  acl[4 + 3 * 8 + 2] = 0;
  // The changed byte is 4 + 3 * 8 + 2 = 30, the low permission byte of the fourth entry, the mask.
  // User 1234 still has its entry, but 4 & 0 leaves it no access.
  ASSERT_EQ(::setxattr(r.c_str(), "system.posix_acl_access", acl.data(), acl.size(), 0), 0);
  EXPECT_TRUE(leer_protegido(r).ok());
}

TEST_F(ArchivosLinux, LimiteDeTamano) {
  const std::string justo = escribir("justo", "");
  // truncate extends the empty file to the exact size without writing its contents; the added
  // bytes read as zeros.
  ASSERT_EQ(::truncate(justo.c_str(), MAXIMO_PROTEGIDO), 0);
  auto datos = leer_protegido(justo);
  ASSERT_TRUE(datos.ok()) << datos.error().texto();
  EXPECT_EQ(datos->size(), MAXIMO_PROTEGIDO);
  const std::string grande = escribir("grande", "");
  ASSERT_EQ(::truncate(grande.c_str(), MAXIMO_PROTEGIDO + 1), 0);
  auto rechazo = leer_protegido(grande);
  ASSERT_FALSE(rechazo.ok());
  // Sin el contexto de apertura.
  EXPECT_EQ(rechazo.error().texto(), grande + " es demasiado grande");
}

TEST_F(ArchivosLinux, SinElevarSeConfiaEnLaCuentaPropia) {
  const std::string propio = escribir("propio", "mio");
  ASSERT_EQ(::chown(propio.c_str(), 1234, 1234), 0);
  const std::string de_root = escribir("root", "x");
  // mkdtemp creates the directory with mode 0700, which uid 1234 could not traverse to reach its
  // own file.
  ASSERT_EQ(::chmod(raiz_.c_str(), 0755), 0);
  ASSERT_EQ(::chmod(de_root.c_str(), 0600), 0);
  const pid_t hijo = ::fork();
  ASSERT_GE(hijo, 0);
  // The child must leave through _exit on every path; returning would let it carry on with the
  // test runner and remove the directory the parent is still using.
  if (hijo == 0) {
    // The group goes first, since after setuid the process no longer has the privilege to change
    // it. Codes 10, 11 and 12 tell the parent which step failed.
    if (::setgid(1234) != 0 || ::setuid(1234) != 0) ::_exit(10);
    auto propio_leido = leer_protegido(propio);
    if (!propio_leido.ok() || texto(*propio_leido) != "mio") ::_exit(11);
    // El de root no se puede abrir, pero no por confianza: por permisos.
    if (leer_protegido(de_root).ok()) ::_exit(12);
    ::_exit(0);
  }
  int estado = 0;
  ASSERT_EQ(::waitpid(hijo, &estado, 0), hijo);
  // WEXITSTATUS is only meaningful after a normal exit, so a child killed by a signal is ruled out
  // first.
  ASSERT_TRUE(WIFEXITED(estado));
  EXPECT_EQ(WEXITSTATUS(estado), 0);
  // Y root, elevado, rechaza el archivo de una cuenta común.
  auto rechazo = leer_protegido(propio);
  ASSERT_FALSE(rechazo.ok());
  EXPECT_NE(rechazo.error().texto().find("pertenece a otra cuenta (S-1-22-1-1234)"), std::string::npos);
}

TEST_F(ArchivosLinux, AbrirSinEnlacesCreaPrivado) {
  auto descriptor = descriptor_privado(false);
  ASSERT_TRUE(descriptor.ok());
  const std::string r = ruta("nuevo");
  // The descriptor is passed by pointer into the result object, which stays alive for the later
  // calls.
  auto h = abrir_sin_enlaces(r, ESCRITURA_DE_ARCHIVO, Disposicion::crear_nuevo, &*descriptor, 0);
  ASSERT_TRUE(h.ok()) << h.error().texto();
  EXPECT_EQ(modo(r), 0600u);
  EXPECT_EQ(::write(h->fd(), "ab", 2), 2);
  // Crear de nuevo el mismo falla; un enlace colgante tampoco se sigue.
  EXPECT_FALSE(abrir_sin_enlaces(r, ESCRITURA_DE_ARCHIVO, Disposicion::crear_nuevo, &*descriptor, 0).ok());
  const std::string colgante = ruta("colgante");
  ASSERT_EQ(::symlink(ruta("no-existe").c_str(), colgante.c_str()), 0);
  // abrir_siempre may create what is missing, so following the link would create its target; the
  // check on no-existe rules that out. The error lacks the "no se pudo abrir" prefix seen with
  // leer_protegido.
  auto enlace = abrir_sin_enlaces(colgante, ESCRITURA_DE_ARCHIVO, Disposicion::abrir_siempre, &*descriptor, 0);
  ASSERT_FALSE(enlace.ok());
  EXPECT_EQ(enlace.error().texto(), colgante + " es un enlace");
  EXPECT_FALSE(fs::exists(ruta("no-existe")));
  // Una FIFO sin lector tampoco cuelga la escritura.
  const std::string fifo = ruta("fifo");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  auto f = abrir_sin_enlaces(fifo, ESCRITURA_DE_ARCHIVO, Disposicion::abrir_existente, nullptr, 0);
  ASSERT_FALSE(f.ok());
  EXPECT_EQ(f.error().texto(), fifo + " no es un archivo normal");
}

TEST_F(ArchivosLinux, CarpetasPrivadasDeFueraAAdentro) {
  const std::string existente = ruta("existe");
  ASSERT_EQ(::mkdir(existente.c_str(), 0755), 0);
  // Una carpeta que ya existe no cambia.
  ASSERT_TRUE(crear_carpetas_privadas(existente).ok());
  EXPECT_EQ(modo(existente), 0755u);
  // Three missing levels are requested at once, and each new one must end up 0700 although their
  // existing parent stays 0755.
  const std::string honda = existente + "/a/b/c";
  auto hecho = crear_carpetas_privadas(honda);
  ASSERT_TRUE(hecho.ok()) << hecho.error().texto();
  for (const auto& r : {existente + "/a", existente + "/a/b", honda}) EXPECT_EQ(modo(r), 0700u) << r;
  // Un archivo en medio del camino es un error del sistema.
  escribir("archivo", "x");
  auto mal = crear_carpetas_privadas(ruta("archivo") + "/dentro");
  ASSERT_FALSE(mal.ok());
  // Only the presence of a system code is required here, not a particular number or text.
  EXPECT_NE(mal.error().codigo_de_sistema(), 0);
}

TEST_F(ArchivosLinux, PrepararCarpetaDeDatos) {
  const std::string nueva = ruta("datos");
  // With this umask a plain mkdir of 0755 would give 0700, so the 0755 expected below shows that
  // the mode does not depend on the umask. The old value is restored before the first ASSERT,
  // which could return early and leave it set for later tests.
  const mode_t antes = ::umask(077);
  auto hecho = preparar_carpeta_de_datos(nueva);
  ::umask(antes);
  ASSERT_TRUE(hecho.ok()) << hecho.error().texto();
  EXPECT_EQ(modo(nueva), 0755u);
  // Una existente con otro dueño y modo abierto se repara cada vez.
  ASSERT_EQ(::chown(nueva.c_str(), 1234, 1234), 0);
  ASSERT_EQ(::chmod(nueva.c_str(), 0777), 0);
  ASSERT_TRUE(preparar_carpeta_de_datos(nueva).ok());
  struct stat st {};
  ASSERT_EQ(::stat(nueva.c_str(), &st), 0);
  EXPECT_EQ(st.st_uid, 0u);
  EXPECT_EQ(st.st_mode & 07777, 0755u);
  // Un enlace o un archivo no son carpetas normales.
  const std::string enlace = ruta("enlace");
  // The link points to a valid, already repaired folder, so its rejection is due to the link
  // itself.
  ASSERT_EQ(::symlink(nueva.c_str(), enlace.c_str()), 0);
  const std::string archivo = escribir("archivo", "x");
  for (const auto& r : {enlace, archivo}) {
    auto mal = preparar_carpeta_de_datos(r);
    ASSERT_FALSE(mal.ok()) << r;
    EXPECT_EQ(mal.error().texto(), r + " no es una carpeta normal");
  }
}

}  // namespace
}  // namespace tavro::windows
