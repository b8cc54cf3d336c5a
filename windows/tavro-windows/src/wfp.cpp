#include "tavro_windows/wfp.hpp"

#include <fmt/format.h>

namespace tavro::windows {

DireccionIp DireccionIp::v4(std::uint8_t a, std::uint8_t b, std::uint8_t c, std::uint8_t d) {
  DireccionIp r;
  r.bytes[0] = a; r.bytes[1] = b; r.bytes[2] = c; r.bytes[3] = d;
  return r;
}

DireccionIp DireccionIp::v4_de_numero(std::uint32_t n) {
  return v4(static_cast<std::uint8_t>(n >> 24), static_cast<std::uint8_t>(n >> 16),
            static_cast<std::uint8_t>(n >> 8), static_cast<std::uint8_t>(n));
}

DireccionIp DireccionIp::v6(const std::array<std::uint8_t, 16>& b) {
  DireccionIp r;
  r.familia = Familia::v6;
  r.bytes = b;
  return r;
}

std::uint32_t DireccionIp::numero_v4() const {
  return (std::uint32_t{bytes[0]} << 24) | (std::uint32_t{bytes[1]} << 16) | (std::uint32_t{bytes[2]} << 8) |
         bytes[3];
}

namespace {
std::optional<DireccionIp> v4_de_texto(std::string_view t) {
  std::array<std::uint8_t, 4> o{};
  std::size_t i = 0;
  for (int k = 0; k < 4; ++k) {
    if (k > 0) {
      if (i >= t.size() || t[i] != '.') return std::nullopt;
      ++i;
    }
    unsigned v = 0;
    std::size_t cifras = 0;
    while (i < t.size() && t[i] >= '0' && t[i] <= '9' && cifras < 3) v = v * 10 + unsigned(t[i++] - '0'), ++cifras;
    if (cifras == 0 || v > 255) return std::nullopt;
    o[k] = static_cast<std::uint8_t>(v);
  }
  if (i != t.size()) return std::nullopt;
  return DireccionIp::v4(o[0], o[1], o[2], o[3]);
}

int valor_hex(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Grupos de 16 bits separados por ':'; sin '::' ni IPv4 incrustada.
std::optional<std::vector<std::uint16_t>> grupos_v6(std::string_view t) {
  std::vector<std::uint16_t> g;
  if (t.empty()) return g;
  std::size_t i = 0;
  while (true) {
    unsigned v = 0;
    std::size_t cifras = 0;
    while (i < t.size() && valor_hex(t[i]) >= 0 && cifras < 4) v = v * 16 + unsigned(valor_hex(t[i++])), ++cifras;
    if (cifras == 0) return std::nullopt;
    g.push_back(static_cast<std::uint16_t>(v));
    if (i == t.size()) return g;
    if (t[i] != ':') return std::nullopt;
    ++i;
  }
}

std::optional<DireccionIp> v6_de_texto(std::string_view t) {
  std::vector<std::uint16_t> todos;
  const auto doble = t.find("::");
  if (doble == std::string_view::npos) {
    auto g = grupos_v6(t);
    if (!g || g->size() != 8) return std::nullopt;
    todos = *g;
  } else {
    auto izq = grupos_v6(t.substr(0, doble));
    auto der = grupos_v6(t.substr(doble + 2));
    if (!izq || !der || izq->size() + der->size() > 7) return std::nullopt;
    todos = *izq;
    todos.resize(8 - der->size(), 0);
    todos.insert(todos.end(), der->begin(), der->end());
  }
  std::array<std::uint8_t, 16> b{};
  for (int k = 0; k < 8; ++k) {
    b[2 * k] = static_cast<std::uint8_t>(todos[k] >> 8);
    b[2 * k + 1] = static_cast<std::uint8_t>(todos[k]);
  }
  return DireccionIp::v6(b);
}
}  // namespace

std::optional<DireccionIp> DireccionIp::de_texto(std::string_view texto) {
  if (texto.find(':') != std::string_view::npos) return v6_de_texto(texto);
  return v4_de_texto(texto);
}

std::string DireccionIp::texto() const {
  if (!es_v6()) return fmt::format("{}.{}.{}.{}", bytes[0], bytes[1], bytes[2], bytes[3]);
  std::array<unsigned, 8> g{};
  for (int k = 0; k < 8; ++k) g[k] = (unsigned{bytes[2 * k]} << 8) | bytes[2 * k + 1];
  // La racha de ceros más larga (de al menos dos grupos) se abrevia con "::".
  int mejor = -1, largo_mejor = 0;
  for (int k = 0; k < 8;) {
    if (g[k] != 0) { ++k; continue; }
    int j = k;
    while (j < 8 && g[j] == 0) ++j;
    if (j - k > largo_mejor && j - k >= 2) mejor = k, largo_mejor = j - k;
    k = j;
  }
  std::string s;
  for (int k = 0; k < 8; ++k) {
    if (k == mejor) {
      s += "::";
      k += largo_mejor - 1;
      continue;
    }
    if (!s.empty() && s.back() != ':') s += ':';
    s += fmt::format("{:x}", g[k]);
  }
  return s;
}

bool capa_es_v6(CapaWfp c) { return (static_cast<int>(c) & 1) == 1; }
bool capa_de_entrada(CapaWfp c) { return c == CapaWfp::EntradaV4 || c == CapaWfp::EntradaV6; }
bool capa_de_salida(CapaWfp c) { return c == CapaWfp::SalidaV4 || c == CapaWfp::SalidaV6; }
bool capa_de_reenvio(CapaWfp c) { return c == CapaWfp::ReenvioV4 || c == CapaWfp::ReenvioV6; }

const char* nombre_de_capa(CapaWfp c) {
  switch (c) {
    case CapaWfp::EntradaV4: return "EntradaV4";
    case CapaWfp::EntradaV6: return "EntradaV6";
    case CapaWfp::SalidaV4: return "SalidaV4";
    case CapaWfp::SalidaV6: return "SalidaV6";
    case CapaWfp::ReenvioV4: return "ReenvioV4";
    case CapaWfp::ReenvioV6: return "ReenvioV6";
  }
  return "?";
}

void evento_de_rechazo(const ManejadorRechazo* manejador, const DatosEventoRed& d) {
  if (d.tipo != EVENTO_RECHAZO_CLASIFICACION || !d.con_rechazo || manejador == nullptr || !*manejador) return;
  EventoRechazo e;
  e.filtro = d.id_filtro;
  if ((d.banderas & BANDERA_VERSION_IP) && (d.banderas & BANDERA_DIRECCION_REMOTA))
    e.origen = d.ip_v6 ? DireccionIp::v6(d.remota_v6) : DireccionIp::v4_de_numero(d.remota_v4);
  if (d.banderas & BANDERA_PROTOCOLO) e.protocolo = d.protocolo;
  if (d.banderas & BANDERA_PUERTO_LOCAL) e.puerto = d.puerto_local;
  (*manejador)(e);
}

Resultado<SesionWfp> SesionWfp::abrir(TipoSesion tipo) { return abrir(plataforma_wfp_del_sistema(), tipo); }

Resultado<SesionWfp> SesionWfp::abrir(PlataformaWfp& plataforma, TipoSesion tipo) {
  TAVRO_PROBAR(auto motor, plataforma.abrir(tipo));
  return SesionWfp(std::move(motor), tipo);
}

const char* nombre_de_subcapa(TipoSesion tipo) {
  return tipo == TipoSesion::salidas ? NOMBRE_SUBCAPA_SALIDAS : NOMBRE_SUBCAPA_POLITICA;
}

bool antes_en_arbitraje(const FiltroWfp& a, std::uint64_t id_a, const FiltroWfp& b, std::uint64_t id_b) {
  if (a.peso != b.peso) return a.peso > b.peso;
  if (a.bloquear != b.bloquear) return a.bloquear;
  return id_a < id_b;
}

Hecho validar_filtro(const FiltroWfp& filtro) {
  const bool v6 = capa_es_v6(filtro.capa);
  for (const auto& c : filtro.condiciones) {
    if (const auto* d = std::get_if<condicion::DireccionRemota>(&c); d && d->direccion.es_v6() != v6)
      return Error::mensaje(fmt::format("la dirección {} no es de la familia de la capa {}", d->direccion.texto(),
                                        nombre_de_capa(filtro.capa)),
                            Categoria::entrada_invalida);
    const RangoPuertos* r = nullptr;
    if (const auto* p = std::get_if<condicion::PuertosLocales>(&c)) r = &p->rango;
    if (const auto* p = std::get_if<condicion::PuertosRemotos>(&c)) r = &p->rango;
    if (r && r->desde > r->hasta)
      return Error::mensaje(fmt::format("rango de puertos invertido: {}-{}", r->desde, r->hasta),
                            Categoria::entrada_invalida);
  }
  return {};
}

}  // namespace tavro::windows
