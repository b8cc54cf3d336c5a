/*
 * Limits the TCP destinations of one package identity. A port list becomes a permit and a block
 * filter for each IP version, and those four replace the previous ones in a filtering session
 * within one transaction. Session, ports, identity and filter ids form a single state under one
 * mutex. A failed change discards that state, so the next call starts from a new session.
 */
#include "windows/sandbox/salidas.hpp"

#include <algorithm>
#include <charconv>
#include <string_view>

namespace tavro::sandbox {

namespace {

constexpr std::uint8_t TCP = 6;
// Within a sublayer the heavier filter is evaluated first, so the permit for listed ports wins
// over the block, which matches all TCP of the package.
constexpr std::uint8_t PESO_PERMITIR = 10;
constexpr std::uint8_t PESO_BLOQUEAR = 5;

// El puerto de una URL ya comprobada: el explícito, o el de su esquema.
std::optional<std::uint16_t> puerto_de_url(std::string_view url) {
  const auto separador = url.find("://");
  if (separador == std::string_view::npos) return std::nullopt;
  const std::string_view esquema = url.substr(0, separador);
  std::string_view autoridad = url.substr(separador + 3);
  // The authority ends at the path, query or fragment: relay:7777/x?y=1 is cut to relay:7777,
  // which yields 7777.
  autoridad = autoridad.substr(0, autoridad.find_first_of("/?#"));
  std::string_view puerto;
  // A bracketed IPv6 host has colons of its own, so only one right after the closing bracket
  // introduces a port.
  if (!autoridad.empty() && autoridad[0] == '[') {
    const auto cierre = autoridad.find(']');
    if (cierre != std::string_view::npos && cierre + 1 < autoridad.size() && autoridad[cierre + 1] == ':')
      puerto = autoridad.substr(cierre + 2);
  } else if (const auto dos = autoridad.rfind(':'); dos != std::string_view::npos) {
    puerto = autoridad.substr(dos + 1);
  }
  if (!puerto.empty()) {
    unsigned n = 0;
    const auto r = std::from_chars(puerto.data(), puerto.data() + puerto.size(), n);
    // The whole text must be a number from 1 to 65535. For 0, 70000 or 80a the result is empty,
    // without falling back to the scheme's port.
    if (r.ec != std::errc() || r.ptr != puerto.data() + puerto.size() || n == 0 || n > 65535) return std::nullopt;
    return static_cast<std::uint16_t>(n);
  }
  if (esquema == "http" || esquema == "ws") return 80;
  if (esquema == "https" || esquema == "wss") return 443;
  if (esquema == "ftp") return 21;
  return std::nullopt;
}

Error fallo(Error causa) {
  return Error::mensaje("no se pudieron limitar las salidas del proceso de red").sobre(std::move(causa));
}

}  // namespace

std::vector<std::uint16_t> puertos_permitidos(const std::vector<std::string>& relays_propios) {
  std::vector<std::uint16_t> puertos{53, 80, 443};
  for (const auto& url : relays_propios)
    if (auto p = puerto_de_url(url)) puertos.push_back(*p);
  std::sort(puertos.begin(), puertos.end());
  // unique only drops adjacent repeats, hence the sort before it. The fixed order also lets
  // aplicar compare lists directly, whatever order the relays came in.
  puertos.erase(std::unique(puertos.begin(), puertos.end()), puertos.end());
  return puertos;
}

std::vector<windows::FiltroWfp> filtros_de_salida(const windows::Sid& paquete,
                                                  const std::vector<std::uint16_t>& puertos) {
  using namespace windows;
  std::vector<FiltroWfp> filtros;
  for (const CapaWfp capa : {CapaWfp::SalidaV4, CapaWfp::SalidaV6}) {
    FiltroWfp permitir{capa, {condicion::Paquete{paquete}, condicion::Protocolo{TCP}}, false, PESO_PERMITIR};
    for (const auto p : puertos) permitir.condiciones.push_back(condicion::PuertosRemotos{{p, p}});
    filtros.push_back(std::move(permitir));
    filtros.push_back(FiltroWfp{capa, {condicion::Paquete{paquete}, condicion::Protocolo{TCP}}, true, PESO_BLOQUEAR});
  }
  return filtros;
}

Hecho LimiteDeSalidas::aplicar(windows::PlataformaWfp& plataforma, const windows::Sid& paquete,
                               const std::vector<std::uint16_t>& puertos) {
  std::lock_guard g(candado_);
  // Un relanzamiento con los mismos puertos no toca la plataforma de filtrado.
  if (sesion_ && puertos_ == puertos && paquete_ == paquete) return {};
  auto r = reemplazar(plataforma, paquete, puertos);
  if (!r.ok()) {
    // An aborted transaction leaves the earlier filters in the session, so it is dropped too. With
    // sesion_ empty, the next call cannot take the shortcut above.
    sesion_.reset();
    puertos_.clear();
    paquete_ = windows::Sid();
    ids_ = {};
    return fallo(std::move(r).error());
  }
  return {};
}

Hecho LimiteDeSalidas::reemplazar(windows::PlataformaWfp& plataforma, const windows::Sid& paquete,
                                  const std::vector<std::uint16_t>& puertos) {
  if (!sesion_) {
    TAVRO_PROBAR(auto s, windows::SesionWfp::abrir(plataforma, windows::TipoSesion::salidas));
    sesion_.emplace(std::move(s));
    ids_ = {};
  }
  windows::SesionWfp& s = *sesion_;
  TAVRO_COMPROBAR(s.empezar_transaccion());
  auto dentro = [&]() -> Hecho {
    for (const auto id : ids_) {
      // Zero marks a slot with no filter, as in a session just opened.
      if (id == 0) continue;
      auto b = s.borrar_filtro(id);
      // A filter that no longer exists counts as deleted; any other error aborts the transaction.
      if (!b.ok() && b.error().codigo_de_sistema() != windows::WFP_FILTRO_INEXISTENTE) return b;
    }
    // Four slots match two layers with two filters each. Adding a filter to filtros_de_salida
    // means enlarging this array and ids_.
    std::array<std::uint64_t, 4> nuevos{};
    const auto filtros = filtros_de_salida(paquete, puertos);
    for (std::size_t i = 0; i < filtros.size(); ++i) {
      TAVRO_PROBAR(nuevos[i], s.anadir_filtro(filtros[i]));
    }
    TAVRO_COMPROBAR(s.confirmar_transaccion());
    // The ids change only after the commit, so they never name filters from a rolled back
    // transaction.
    ids_ = nuevos;
    return {};
  };
  auto r = dentro();
  if (!r.ok()) {
    (void)s.abortar_transaccion();
    return r;
  }
  puertos_ = puertos;
  paquete_ = paquete;
  return {};
}

std::optional<std::array<std::uint64_t, 4>> LimiteDeSalidas::filtros() const {
  std::lock_guard g(candado_);
  if (!sesion_) return std::nullopt;
  return ids_;
}

LimiteDeSalidas& limite_de_salidas() {
  static LimiteDeSalidas limite;
  return limite;
}

}  // namespace tavro::sandbox
