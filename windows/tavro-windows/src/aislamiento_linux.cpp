#include <array>
#include <fstream>
#include <sstream>
#include <string>

#include "tavro_windows/aislamiento.hpp"

namespace tavro::windows {

namespace {

// Las uid real, efectiva y guardada vistas desde el espacio de nombres de
// usuario de fuera: con uid_map, el número de fuera de cada una.
std::optional<bool> alguna_root_fuera(const std::vector<std::uint64_t>& uids) {
  std::ifstream mapa("/proc/self/uid_map");
  if (!mapa) return std::nullopt;
  std::vector<std::array<std::uint64_t, 3>> tramos;
  for (std::uint64_t dentro, fuera, cuantos; mapa >> dentro >> fuera >> cuantos;) tramos.push_back({dentro, fuera, cuantos});
  for (const auto uid : uids) {
    for (const auto& [dentro, fuera, cuantos] : tramos)
      if (uid >= dentro && uid - dentro < cuantos && fuera + (uid - dentro) == 0) return true;
  }
  return false;
}

}  // namespace

Hecho comprobar_aislamiento() {
  std::ifstream status("/proc/self/status");
  EstadoDeAislamiento e;
  std::vector<std::uint64_t> uids;
  for (std::string linea; std::getline(status, linea);) {
    std::istringstream campo(linea.substr(linea.find(':') + 1));
    if (linea.rfind("NoNewPrivs:", 0) == 0) {
      int v;
      if (campo >> v) e.sin_nuevos_privilegios = v != 0;
    } else if (linea.rfind("Seccomp:", 0) == 0) {
      int v;
      if (campo >> v) e.seccomp = v;
    } else if (linea.rfind("CapEff:", 0) == 0) {
      std::uint64_t v;
      if (campo >> std::hex >> v) e.capacidades = v;
    } else if (linea.rfind("Uid:", 0) == 0) {
      // real, efectiva, guardada y de sistema de archivos
      for (std::uint64_t v; uids.size() < 3 && campo >> v;) uids.push_back(v);
    }
  }
  if (uids.size() == 3) e.cuenta_root = alguna_root_fuera(uids);
  return juzgar_aislamiento(e);
}

}  // namespace tavro::windows
