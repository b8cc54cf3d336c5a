/*
 * Keeps IPv4 forwarding on just for the interfaces that the resources served by one device ask
 * for. `calcular` replaces `deseadas_` and switches off what is no longer wanted;
 * `activar_reenvio` then works from that set, so it does nothing before a first calculation.
 * `activadas_` holds what this object set out to switch on, and the note on disk is rewritten from
 * it, so that `restaurar_apunte` can undo it in a later run.
 */
#include "pasarela/pasarela.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <span>
#include <string_view>

#include "registro/capas.hpp"
#include "tavro_windows/archivos.hpp"
#include "tavro_windows/escritura.hpp"
#include "tavro/ruta.hpp"

namespace tavro::pasarela {

namespace {

constexpr const char* DESTINO = "tavro::pasarela";

std::string contenido_de_apunte(const std::set<std::string>& activadas) {
  std::string s;
  // The newline closes each name, the last included, and is what `restaurar_apunte` splits on.
  for (const auto& n : activadas) s += n + "\n";
  return s;
}

}  // namespace

void restaurar_reenvio(const std::string& interfaz, ConmutadorReenvio& conmutador) {
  if (auto r = conmutador.poner(interfaz, false); !r.ok())
    TAVRO_DEPURAR(DESTINO, fmt::format("no se pudo dejar el reenvío como estaba: {}", r.error().texto()),
                  registro::campo("interfaz", interfaz));
}

void restaurar_apunte(const std::filesystem::path& ruta, ConmutadorReenvio& conmutador) {
  auto leido = windows::leer_protegido(texto_de_ruta(ruta));
  if (!leido.ok()) {
    if (!leido.error().tiene_categoria(Categoria::no_encontrado))
      TAVRO_DEPURAR(DESTINO, fmt::format("no se pudo leer el apunte de reenvío: {}", leido.error().texto()));
    return;
  }
  const auto bytes = leido->bytes();
  const std::string_view texto(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  std::size_t i = 0;
  while (i < texto.size()) {
    auto fin = texto.find('\n', i);
    // A last line without a newline still counts. With "eth0\n\nwifi\n" the loop takes 0-4, skips
    // the empty line at 5, takes 6-10 and ends at 11.
    if (fin == std::string_view::npos) fin = texto.size();
    const auto linea = texto.substr(i, fin - i);
    if (!linea.empty()) restaurar_reenvio(std::string(linea), conmutador);
    i = fin + 1;
  }
  [[maybe_unused]] auto borrado = windows::sistema::borrar_archivo(ruta);
}

Pasarela::Pasarela(std::string interfaz, std::filesystem::path ruta_apunte, ConmutadorReenvio& conmutador,
                   InterfacesDeRecurso interfaces)
    : interfaz_(std::move(interfaz)),
      ruta_apunte_(std::move(ruta_apunte)),
      conmutador_(conmutador),
      interfaces_de_recurso_(std::move(interfaces)) {}

Pasarela::~Pasarela() {
  for (const auto& n : activadas_) restaurar_reenvio(n, conmutador_);
  // With the set empty, `apuntar_reenvio` deletes the note. It goes last: if the process dies
  // while restoring, the names are still there for the next start.
  activadas_.clear();
  apuntar_reenvio();
}

PlanPasarela Pasarela::calcular(const identidad::EstadoRed& estado, const identidad::Bytes32& equipo,
                                std::uint64_t ahora) {
  std::vector<EntradaPasarela> entradas;
  std::set<std::string> deseadas;
  for (const auto* r : estado.recursos_vigentes(ahora)) {
    if (r->pasarela != equipo) continue;
    EntradaPasarela e{r->id, interfaces_de_recurso_ ? interfaces_de_recurso_(*r) : std::vector<std::string>{}};
    deseadas.insert(e.interfaces.begin(), e.interfaces.end());
    entradas.push_back(std::move(e));
  }
  // Compares against the new local set, not `deseadas_`, which still holds the previous result. A
  // name leaves `activadas_` even if switching it off failed.
  for (auto it = activadas_.begin(); it != activadas_.end();) {
    if (deseadas.count(*it)) {
      ++it;
      continue;
    }
    restaurar_reenvio(*it, conmutador_);
    it = activadas_.erase(it);
  }
  apuntar_reenvio();
  entradas_ = std::move(entradas);
  deseadas_ = std::move(deseadas);

  PlanPasarela plan;
  // The tunnel's own interface is left out of the plan only; it stays in `deseadas_`, so
  // `activar_reenvio` still handles it.
  for (const auto& n : deseadas_)
    if (n != interfaz_) plan.interfaces.push_back(n);
  return plan;
}

void Pasarela::activar_reenvio() {
  std::vector<std::string> nuevas;
  for (const auto& n : deseadas_) {
    if (activadas_.count(n)) continue;
    // Una interfaz que ya reenviaba no es de este programa: ni se enciende ni
    // se apaga al parar.
    if (const auto ya = conmutador_.activado(n); ya.ok() && *ya) continue;
    // A failed query also ends up here: only a definite "already on" is skipped.
    nuevas.push_back(n);
  }
  if (nuevas.empty()) return;
  // Names stay in the set even if `poner` fails below, so they are switched off later and not
  // tried again meanwhile.
  activadas_.insert(nuevas.begin(), nuevas.end());
  apuntar_reenvio();
  for (const auto& n : nuevas)
    if (auto r = conmutador_.poner(n, true); !r.ok())
      TAVRO_AVISO(DESTINO, fmt::format("no se pudo activar el reenvío IPv4: {}", r.error().texto()),
                  registro::campo("interfaz", n));
}

void Pasarela::apuntar_reenvio() {
  Hecho r;
  if (activadas_.empty()) {
    r = windows::sistema::borrar_archivo(ruta_apunte_);
  } else {
    const auto texto = contenido_de_apunte(activadas_);
    r = windows::guardar_archivo(
        ruta_apunte_, std::span(reinterpret_cast<const std::uint8_t*>(texto.data()), texto.size()), true);
  }
  if (!r.ok())
    TAVRO_AVISO(DESTINO, fmt::format("no se pudo apuntar el reenvío activado en {}: {}",
                                     texto_de_ruta(ruta_apunte_), r.error().externo().texto));
}

}  // namespace tavro::pasarela
