// La regla en systemd-resolved, donde corre; sin él, la regla no se usa y los
// nombres van al archivo hosts.

#include <net/if.h>
#include <sys/stat.h>

#include "nombres/destino_regla.hpp"
#include "nombres/resolved.hpp"
#include "registro/capas.hpp"
#include "tavro_windows/orden.hpp"
#include "tavro_windows/resolucion.hpp"

namespace tavro::nombres {

namespace {

// Turns a nonzero exit code into an error carrying the command's own output, as in «resolvectl dns
// falló: ...». The message reads argv[0] and argv[1], so the command needs at least two words.
Hecho ejecutar(const std::vector<std::string>& argv) {
  TAVRO_PROBAR(const auto s, windows::interno::ejecutar_orden(argv));
  if (s.codigo != 0) {
    auto salida = s.salida;
    while (!salida.empty() && (salida.back() == '\n' || salida.back() == ' ')) salida.pop_back();
    return Error::mensaje(argv[0] + " " + argv[1] + " falló: " + salida);
  }
  return {};
}

class DestinoResolved final : public DestinoRegla {
 public:
  explicit DestinoResolved(std::string interfaz) : interfaz_(std::move(interfaz)) {}

  Hecho escribir(std::string_view dominio, const DireccionIp& servidor) override {
    // The server goes first, then the domain, and the first failure stops the loop. The interface
    // may then have a server but no domain; the single revert in quitar undoes both.
    for (const auto& o : ordenes_de_resolved(interfaz_, dominio, servidor)) TAVRO_COMPROBAR(ejecutar(o));
    return {};
  }

  // Los ajustes de una interfaz que ya no existe se fueron con ella.
  Resultado<bool> quitar() override {
    // Returning false also tells ReglaNrpt::quitar that no cache flush is needed.
    if (::if_nametoindex(interfaz_.c_str()) == 0) return false;
    TAVRO_COMPROBAR(ejecutar(orden_de_revertir(interfaz_)));
    return true;
  }

  Hecho vaciar_cache() override { return windows::vaciar_cache_dns(); }
  std::string_view nombre() const override { return "systemd-resolved"; }
  std::string_view con_articulo() const override { return "systemd-resolved"; }

 private:
  std::string interfaz_;
};

}  // namespace

std::unique_ptr<DestinoRegla> destino_del_sistema(std::string_view interfaz) {
  return std::make_unique<DestinoResolved>(std::string(interfaz));
}

bool nrpt_por_directiva() {
  struct stat st {};
  // Only the directory is looked at; no command is run. Any stat failure, not just a missing path,
  // counts as no systemd-resolved.
  if (::stat("/run/systemd/resolve", &st) == 0 && S_ISDIR(st.st_mode)) return true;
  TAVRO_DEPURAR("tavro::sistema", "sin systemd-resolved: los nombres van en el archivo hosts");
  return false;
}

}  // namespace tavro::nombres
