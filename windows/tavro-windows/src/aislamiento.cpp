/*
 * Turns the text of a Linux process's status and uid_map into optional facts, then decides from
 * them whether the process is confined enough. Parsing and judging are separate steps that open no
 * files, so fixed text can be fed in directly. A fact that could not be read stays unset instead
 * of taking a default, and the judge refuses a state that lacks one it needs.
 */
#include "tavro_windows/aislamiento.hpp"

#include <array>
#include <sstream>

#include "tavro_windows/textos.hpp"

namespace tavro::windows {

namespace {
constexpr const char* NOMBRES[] = {
    "CAP_CHOWN", "CAP_DAC_OVERRIDE", "CAP_DAC_READ_SEARCH", "CAP_FOWNER", "CAP_FSETID", "CAP_KILL", "CAP_SETGID",
    "CAP_SETUID", "CAP_SETPCAP", "CAP_LINUX_IMMUTABLE", "CAP_NET_BIND_SERVICE", "CAP_NET_BROADCAST",
    "CAP_NET_ADMIN", "CAP_NET_RAW", "CAP_IPC_LOCK", "CAP_IPC_OWNER", "CAP_SYS_MODULE", "CAP_SYS_RAWIO",
    "CAP_SYS_CHROOT", "CAP_SYS_PTRACE", "CAP_SYS_PACCT", "CAP_SYS_ADMIN", "CAP_SYS_BOOT", "CAP_SYS_NICE",
    "CAP_SYS_RESOURCE", "CAP_SYS_TIME", "CAP_SYS_TTY_CONFIG", "CAP_MKNOD", "CAP_LEASE", "CAP_AUDIT_WRITE",
    "CAP_AUDIT_CONTROL", "CAP_SETFCAP", "CAP_MAC_OVERRIDE", "CAP_MAC_ADMIN", "CAP_SYSLOG", "CAP_WAKE_ALARM",
    "CAP_BLOCK_SUSPEND", "CAP_AUDIT_READ", "CAP_PERFMON", "CAP_BPF", "CAP_CHECKPOINT_RESTORE"};

std::string unir(const std::vector<std::string>& partes) {
  std::string salida;
  for (const auto& p : partes) {
    if (!salida.empty()) salida += ", ";
    salida += p;
  }
  return salida;
}
}  // namespace

// Lines are matched by the name before the colon, so their order is irrelevant and unknown ones
// are skipped. Without a uid_map the function returns early, leaving espacio_de_usuario_propio and
// cuenta_root unset.
EstadoDeAislamiento analizar_aislamiento(std::string_view status, std::optional<std::string_view> uid_map) {
  EstadoDeAislamiento e;
  std::vector<std::uint64_t> uids;
  std::istringstream lineas{std::string(status)};
  for (std::string linea; std::getline(lineas, linea);) {
    const auto dos_puntos = linea.find(':');
    if (dos_puntos == std::string::npos) continue;
    std::istringstream campo(linea.substr(dos_puntos + 1));
    const std::string_view nombre = std::string_view(linea).substr(0, dos_puntos);
    if (nombre == "NoNewPrivs") {
      int v;
      if (campo >> v) e.sin_nuevos_privilegios = v != 0;
    } else if (nombre == "Seccomp") {
      int v;
      if (campo >> v) e.seccomp = v;
    } else if (nombre == "CapEff") {
      // The kernel prints this mask in hexadecimal without a prefix; read as decimal it would fail
      // or give another set.
      std::uint64_t v;
      if (campo >> std::hex >> v) e.capacidades = v;
    } else if (nombre == "Uid") {
      // real, efectiva, guardada y de sistema de archivos
      for (std::uint64_t v; uids.size() < 3 && campo >> v;) uids.push_back(v);
    }
  }
  if (!uids.empty()) e.cuenta = uids[0];
  if (!uid_map) return e;

  std::vector<std::array<std::uint64_t, 3>> tramos;
  std::istringstream mapa{std::string(*uid_map)};
  for (std::uint64_t dentro, fuera, cuantos; mapa >> dentro >> fuera >> cuantos;) tramos.push_back({dentro, fuera, cuantos});
  // Lo que no se lee como tramos no es un mapa: mejor no saber que acertar a medias.
  mapa.clear();
  if (std::string resto; mapa >> resto) return e;
  // The initial user namespace maps the whole range onto itself in one line, 0 0 4294967295.
  e.espacio_de_usuario_propio = !(tramos.size() == 1 && tramos[0] == std::array<std::uint64_t, 3>{0, 0, 4294967295u});
  // Root is judged by the id outside the namespace. With the map 0 1000 1, uid 0 becomes 1000 and
  // is not root; with 1000 0 1, uid 1000 becomes 0 and is. One match among real, effective and
  // saved is enough.
  if (uids.size() == 3) {
    e.cuenta_root = false;
    for (const auto uid : uids)
      for (const auto& [dentro, fuera, cuantos] : tramos)
        if (uid >= dentro && uid - dentro < cuantos && fuera + (uid - dentro) == 0) e.cuenta_root = true;
  }
  return e;
}

std::vector<std::string> nombres_de_capacidades(std::uint64_t conjunto) {
  std::vector<std::string> nombres;
  for (unsigned bit = 0; bit < 64; ++bit) {
    if (!(conjunto >> bit & 1)) continue;
    // Bits past the table keep their number: 41 gives CAP_41.
    nombres.push_back(bit < std::size(NOMBRES) ? NOMBRES[bit] : "CAP_" + std::to_string(bit));
  }
  return nombres;
}

Hecho juzgar_aislamiento(const EstadoDeAislamiento& e) {
  if (!e.sin_nuevos_privilegios || !e.seccomp || !e.capacidades || !e.cuenta_root)
    return Error::mensaje(std::string(textos::TOKEN_INCOMPLETO), Categoria::datos_invalidos);
  // Lo que en Windows da el AppContainer: se nombra cada pieza que falta.
  std::vector<std::string> faltan;
  if (!*e.sin_nuevos_privilegios) faltan.push_back("sin NoNewPrivs");
  if (*e.seccomp == 0) faltan.push_back("sin Seccomp");
  if (*e.cuenta_root) faltan.push_back("con la cuenta root");
  if (!faltan.empty())
    return Error::mensaje("el proceso de red no corre en un AppContainer", Categoria::otra)
        .sobre(Error::mensaje(unir(faltan)));
  // Checked last, so capabilities are named only once the three earlier conditions hold.
  if (*e.capacidades != 0)
    return Error::mensaje("el proceso de red tiene privilegios: " + unir(nombres_de_capacidades(*e.capacidades)),
                          Categoria::otra);
  return {};
}

}  // namespace tavro::windows
