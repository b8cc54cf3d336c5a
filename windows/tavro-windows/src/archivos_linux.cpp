/*
 * Carries the Windows-style file model over to Linux: descriptors become mode bits when something
 * is created, and modes and POSIX ACLs become a DACL when a protected file is reviewed. Files are
 * opened by abrir_sin_enlaces, which yields a handle to a regular file; later checks and reads use
 * that handle, not the path, so they concern the same file even if the name is replaced meanwhile.
 * The folder functions create missing directories or restore the owner and permissions of the data
 * folder.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <vector>

#include "tavro_windows/archivos.hpp"
#include "tavro_windows/seguridad.hpp"
#include "modos_linux.hpp"
#include "tavro_windows/textos.hpp"

namespace tavro::windows {

namespace {

constexpr const char* ACL_DE_ACCESO = "system.posix_acl_access";
constexpr const char* ACL_POR_OMISION = "system.posix_acl_default";

// Etiquetas de las entradas de una ACL POSIX en su forma de atributo extendido.
constexpr std::uint16_t ACL_USUARIO_DUENO = 0x01, ACL_USUARIO = 0x02, ACL_GRUPO_DUENO = 0x04, ACL_GRUPO = 0x08,
                        ACL_MASCARA = 0x10, ACL_OTROS = 0x20;

// Bits rwx a una máscara de Windows, para que la misma revisión los entienda.
std::uint32_t mascara_de_bits(unsigned rwx) {
  std::uint32_t m = 0;
  if (rwx & 4) m |= GENERICO_LECTURA;
  if (rwx & 2) m |= GENERICO_ESCRITURA;
  if (rwx & 1) m |= GENERICO_EJECUCION;
  return m;
}

// Files never receive the execute bit, even when the mask grants everything: GENERICO_TODO gives 7
// for a folder and 6 for a file.
unsigned bits_de_mascara(std::uint32_t m, bool carpeta) {
  unsigned rwx = 0;
  if (m & (GENERICO_TODO | GENERICO_LECTURA | 0x1)) rwx |= 4;          // FILE_READ_DATA
  if (m & (GENERICO_TODO | GENERICO_ESCRITURA | 0x2 | 0x4)) rwx |= 2;  // FILE_WRITE_DATA, FILE_APPEND_DATA
  if (carpeta && (m & (GENERICO_TODO | GENERICO_EJECUCION | 0x20))) rwx |= 1;  // FILE_EXECUTE
  return rwx;
}

bool es(const Sid& sid, std::string_view texto) {
  auto otro = Sid::de_texto(texto);
  return otro.ok() && sid.igual(*otro);
}

// La DACL equivalente a los permisos de un archivo abierto: su modo y, si la
// hay, su ACL POSIX.
Resultado<DescriptorSeguridad> dacl_de_archivo(int fd, const struct stat& st) {
  std::vector<Permiso> permisos;
  auto anadir = [&](Sid sid, unsigned rwx) {
    if (rwx != 0) permisos.push_back({std::move(sid), mascara_de_bits(rwx)});
  };
  // Primero el tamaño, luego la ACL; si cambió entre las dos, otra vez.
  std::vector<std::uint8_t> acl;
  ssize_t n;
  for (;;) {
    n = ::fgetxattr(fd, ACL_DE_ACCESO, nullptr, 0);
    if (n < 0) break;
    acl.resize(static_cast<std::size_t>(n));
    n = ::fgetxattr(fd, ACL_DE_ACCESO, acl.data(), acl.size());
    if (n >= 0 || errno != ERANGE) break;
  }
  // ENODATA means there is no ACL and ENOTSUP that the file system has none; in both cases the
  // mode bits are enough. Other errors stop here, so that an unread ACL is not taken for an absent
  // one.
  if (n < 0 && errno != ENODATA && errno != ENOTSUP) return Error::de_errno(errno);
  if (n < 0) {
    anadir(sid_de_usuario_unix(st.st_uid), (st.st_mode >> 6) & 7);
    anadir(sid_de_grupo_unix(st.st_gid), (st.st_mode >> 3) & 7);
  } else {
    // The attribute is a 4-byte header followed by 8-byte entries: tag, permissions and id in 2, 2
    // and 4 little-endian bytes. Three entries take 28 bytes.
    if (n < 4 || (n - 4) % 8 != 0) return Error::mensaje(std::string(textos::ACL_MAL_FORMADA), Categoria::datos_invalidos);
    // The mask is looked up first because named users come before it in the list. It limits named
    // users and groups and the owning group: a named user with 7 under mask 5 gets 5. With no mask
    // entry, 7 leaves permissions as they are.
    unsigned mascara = 7;
    for (ssize_t i = 4; i < n; i += 8)
      if ((acl[i] | acl[i + 1] << 8) == ACL_MASCARA) mascara = (acl[i + 2] | acl[i + 3] << 8) & 7;
    for (ssize_t i = 4; i < n; i += 8) {
      const unsigned etiqueta = acl[i] | acl[i + 1] << 8;
      const unsigned perm = (acl[i + 2] | acl[i + 3] << 8) & 7;
      const std::uint32_t id = acl[i + 4] | acl[i + 5] << 8 | acl[i + 6] << 16 | static_cast<std::uint32_t>(acl[i + 7]) << 24;
      if (etiqueta == ACL_USUARIO_DUENO) anadir(sid_de_usuario_unix(st.st_uid), perm);
      if (etiqueta == ACL_USUARIO) anadir(sid_de_usuario_unix(id), perm & mascara);
      if (etiqueta == ACL_GRUPO_DUENO) anadir(sid_de_grupo_unix(st.st_gid), perm & mascara);
      if (etiqueta == ACL_GRUPO) anadir(sid_de_grupo_unix(id), perm & mascara);
    }
  }
  TAVRO_PROBAR(Sid todos, Sid::de_texto(SID_TODOS));
  // The last three mode bits hold the permissions for others with or without an ACL, so the loop
  // needs no case for ACL_OTROS. The group bits could not be used this way: when the ACL has a
  // mask, they show that mask.
  anadir(std::move(todos), st.st_mode & 7);
  return DescriptorSeguridad::con_permisos(permisos, false);
}

bool es_enlace(const std::string& ruta) {
  struct stat st {};
  return ::lstat(ruta.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

}  // namespace

// SYSTEM, administrators and the current user share the owner bits; authenticated users and
// everyone share the group and other bits. Entries for other accounts have no equivalent and are
// dropped. An owner entry of 7 and a general one of 5 give 0755. A DACL that cannot be read gives
// 0, no permissions.
mode_t modo_de_descriptor(const DescriptorSeguridad& d, bool carpeta) {
  auto lectura = leer_dacl(d.dacl());
  if (!lectura.ok()) return 0;
  const Sid propio = sid_de_usuario_unix(::geteuid());
  mode_t modo = 0;
  for (const auto& [sid, mascara] : lectura->admitidos) {
    const unsigned rwx = bits_de_mascara(mascara, carpeta);
    if (es(sid, SID_SISTEMA) || es(sid, SID_ADMINISTRADORES) || sid.igual(propio))
      modo |= rwx << 6;
    else if (es(sid, SID_USUARIOS_AUTENTICADOS) || es(sid, SID_TODOS))
      modo |= rwx << 3 | rwx;
  }
  return modo;
}

std::string carpeta_de_programa() { return "/var/lib/tavro"; }

Resultado<Handle> abrir_sin_enlaces(const std::string& ruta, std::uint32_t acceso, Disposicion disposicion,
                                    const DescriptorSeguridad* descriptor, std::uint32_t /*compartir*/) {
  const bool lee = acceso & (GENERICO_TODO | GENERICO_LECTURA | 0x1);
  const bool escribe_datos = acceso & (GENERICO_TODO | GENERICO_ESCRITURA | 0x2);
  // Append mode applies only when general writing was not asked for; with both, the file opens for
  // plain writing.
  const bool anexa = !escribe_datos && (acceso & ANEXAR_A_ARCHIVO);
  int banderas = O_NOFOLLOW | O_CLOEXEC | O_NOCTTY | O_NONBLOCK;
  banderas |= (escribe_datos || anexa) ? (lee ? O_RDWR : O_WRONLY) : O_RDONLY;
  if (anexa) banderas |= O_APPEND;
  switch (disposicion) {
    case Disposicion::crear_nuevo: banderas |= O_CREAT | O_EXCL; break;
    case Disposicion::crear_siempre: banderas |= O_CREAT | O_TRUNC; break;
    case Disposicion::abrir_existente: break;
    case Disposicion::abrir_siempre: banderas |= O_CREAT; break;
    case Disposicion::truncar_existente: banderas |= O_TRUNC; break;
  }
  const mode_t modo = descriptor ? modo_de_descriptor(*descriptor, false) : 0666;
  // O_NONBLOCK: una FIFO en lugar del archivo no deja la apertura colgada.
  Handle h(::open(ruta.c_str(), banderas, modo));
  if (!h.valido()) {
    const int e = errno;
    // ELOOP also arises from too many links along the path, so lstat confirms that the last
    // component is the link.
    if (e == ELOOP && es_enlace(ruta)) return detalle::es_un_enlace(ruta);
    if (e == EISDIR || e == ENXIO) return detalle::no_es_archivo_normal(ruta);
    return Error::de_errno(e);
  }
  struct stat st {};
  if (::fstat(h.fd(), &st) != 0) return Error::de_errno(errno);
  // Opening a folder or a FIFO only for reading succeeds, so the type is checked on the handle.
  if (!S_ISREG(st.st_mode)) return detalle::no_es_archivo_normal(ruta);
  // O_NONBLOCK has done its job once the file is known to be regular. F_SETFL replaces the status
  // flags, so the current ones are read first to keep O_APPEND.
  const int actuales = ::fcntl(h.fd(), F_GETFL);
  if (actuales < 0 || ::fcntl(h.fd(), F_SETFL, actuales & ~O_NONBLOCK) != 0) return Error::de_errno(errno);
  return h;
}

Resultado<Secreto> leer_protegido(const std::string& ruta) {
  const std::string contexto = "no se pudo abrir " + ruta;
  auto abierto = abrir_sin_enlaces(ruta, LECTURA_DE_ARCHIVO, Disposicion::abrir_existente, nullptr, COMPARTIR_LECTURA);
  if (!abierto.ok()) return std::move(abierto).error().contexto(contexto);
  Handle h = std::move(abierto).valor();
  auto revisar = [&]() -> Hecho {
    TAVRO_PROBAR(auto confianza, detalle::confianza_de_lectura());
    struct stat st {};
    if (::fstat(h.fd(), &st) != 0) return Error::de_errno(errno);
    TAVRO_PROBAR(auto dacl, dacl_de_archivo(h.fd(), st));
    TAVRO_PROBAR(auto lectura, leer_dacl(dacl.dacl()));
    return revisar_protegido(ruta, sid_de_usuario_unix(st.st_uid), lectura, confianza);
  };
  if (auto revision = revisar(); !revision.ok()) return std::move(revision).error().contexto(contexto);
  return detalle::leer_abierto(h, ruta, MAXIMO_PROTEGIDO);
}

Resultado<Secreto> detalle::leer_abierto(const Handle& h, const std::string& ruta, std::size_t maximo) {
  struct stat st {};
  if (::fstat(h.fd(), &st) != 0) return Error::de_errno(errno);
  // Rejects early, before reserving memory; the bounded read enforces the limit again if the file
  // grows.
  if (static_cast<std::uint64_t>(st.st_size) > maximo) return demasiado_grande(ruta);
  return leer_hasta_el_limite(static_cast<std::size_t>(st.st_size), maximo, ruta,
                              [&](std::uint8_t* destino, std::size_t largo) -> Resultado<std::size_t> {
                                for (;;) {
                                  const ssize_t n = ::read(h.fd(), destino, largo);
                                  if (n >= 0) return static_cast<std::size_t>(n);
                                  if (errno != EINTR) return Error::de_errno(errno);
                                }
                              });
}

Hecho crear_carpetas_privadas(const std::string& ruta) {
  std::vector<std::filesystem::path> faltan;
  // Climbs to the nearest existing ancestor. For /a/b/c with only /a present, faltan holds c then
  // b, and the reverse pass below creates b first. A relative path ends at its empty parent, and
  // the root is its own parent.
  for (std::filesystem::path p(ruta); !p.empty();) {
    struct stat st {};
    if (::stat(p.c_str(), &st) == 0) break;
    if (errno != ENOENT) return Error::de_errno(errno);
    faltan.push_back(p);
    const auto padre = p.parent_path();
    if (padre == p) break;
    p = padre;
  }
  if (faltan.empty()) return {};
  TAVRO_PROBAR(auto descriptor, descriptor_privado(true));
  const mode_t modo = modo_de_descriptor(descriptor, true);
  for (auto it = faltan.rbegin(); it != faltan.rend(); ++it) {
    if (::mkdir(it->c_str(), modo) == 0) continue;
    // A trailing slash also leads here: /a/b/ and its parent /a/b name the same folder, so the
    // second mkdir finds it made.
    const int e = errno;
    struct stat st {};
    // Otro proceso la creó a la vez: vale si es una carpeta.
    if (e == EEXIST && ::stat(it->c_str(), &st) == 0 && S_ISDIR(st.st_mode)) continue;
    return Error::de_errno(e);
  }
  return {};
}

Hecho preparar_carpeta_de_datos() { return preparar_carpeta_de_datos(carpeta_de_programa()); }

Hecho preparar_carpeta_de_datos(const std::string& ruta) {
  TAVRO_PROBAR(auto descriptor, detalle::descriptor_de_datos());
  const mode_t modo = modo_de_descriptor(descriptor, true);
  struct stat st {};
  // lstat does not follow links, so a dangling link counts as present and is refused further down
  // instead of being taken for a missing folder.
  if (::lstat(ruta.c_str(), &st) != 0) {
    if (errno != ENOENT) return Error::de_errno(errno);
    if (::mkdir(ruta.c_str(), modo) == 0) {
      // El descriptor es exacto en Windows; aquí la umask no debe recortarlo.
      if (::chmod(ruta.c_str(), modo) != 0) return Error::de_errno(errno);
      return {};
    }
    if (errno != EEXIST) return Error::de_errno(errno);
  }
  Handle h(::open(ruta.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (!h.valido()) {
    if (errno == ELOOP || errno == ENOTDIR) return detalle::no_es_carpeta_normal(ruta);
    return Error::de_errno(errno);
  }
  if (::fstat(h.fd(), &st) != 0) return Error::de_errno(errno);
  if (!S_ISDIR(st.st_mode)) return detalle::no_es_carpeta_normal(ruta);
  // Se entrega al administrador (root, o la cuenta propia fuera de root) y se
  // reemplazan sus permisos, ACL incluidas, cada vez.
  if (::fchown(h.fd(), ::geteuid(), static_cast<gid_t>(-1)) != 0) return Error::de_errno(errno);
  if (::fchmod(h.fd(), modo) != 0) return Error::de_errno(errno);
  // The default ACL has to go too, or new files inside would inherit it. ENODATA only means there
  // was nothing to remove.
  for (const char* nombre : {ACL_DE_ACCESO, ACL_POR_OMISION})
    if (::fremovexattr(h.fd(), nombre) != 0 && errno != ENODATA && errno != ENOTSUP) return Error::de_errno(errno);
  return {};
}

}  // namespace tavro::windows
