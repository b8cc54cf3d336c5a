#include "tunel/interfaz/descarga_linux.hpp"

#include <algorithm>
#include <bit>
#include <cstring>
#include <optional>

#include "canal/paquetes.hpp"

namespace tavro::interfaz {

namespace {

constexpr std::uint8_t TCP = 6;
constexpr std::uint8_t FIN = 0x01, PSH = 0x08, ACK = 0x10, CWR = 0x80;
constexpr std::size_t CABECERA_V4 = 20, CABECERA_V6 = 40, CABECERA_TCP = 20;

std::uint16_t leer16(std::span<const std::uint8_t> p, std::size_t en) {
  return static_cast<std::uint16_t>(p[en] << 8 | p[en + 1]);
}
std::uint32_t leer32(std::span<const std::uint8_t> p, std::size_t en) {
  return static_cast<std::uint32_t>(p[en]) << 24 | static_cast<std::uint32_t>(p[en + 1]) << 16 |
         static_cast<std::uint32_t>(p[en + 2]) << 8 | p[en + 3];
}
void poner16(std::span<std::uint8_t> p, std::size_t en, std::uint16_t v) {
  p[en] = static_cast<std::uint8_t>(v >> 8);
  p[en + 1] = static_cast<std::uint8_t>(v);
}
void poner32(std::span<std::uint8_t> p, std::size_t en, std::uint32_t v) {
  for (int k = 0; k < 4; ++k) p[en + static_cast<std::size_t>(k)] = static_cast<std::uint8_t>(v >> (24 - 8 * k));
}

// Dónde empieza y cuánto mide la cabecera TCP de un paquete IP que la lleva
// sin extensiones ni fragmentos; nada si el paquete no es así o no cabe.
struct Forma {
  bool v6 = false;
  std::size_t ip = 0;        // largo de la cabecera IP
  std::size_t cabeceras = 0; // IP y TCP juntas
};

std::optional<Forma> forma_tcp(std::span<const std::uint8_t> p) {
  if (p.empty()) return std::nullopt;
  Forma f;
  const unsigned version = p[0] >> 4;
  if (version == 4) {
    f.ip = static_cast<std::size_t>(p[0] & 0x0f) * 4;
    if (f.ip < CABECERA_V4 || p.size() < f.ip + CABECERA_TCP || p[9] != TCP) return std::nullopt;
    // Un fragmento no lleva (entera) la cabecera TCP.
    if ((leer16(p, 6) & 0x3fff) != 0) return std::nullopt;
  } else if (version == 6) {
    f.v6 = true;
    f.ip = CABECERA_V6;
    if (p.size() < f.ip + CABECERA_TCP || p[6] != TCP) return std::nullopt;
  } else {
    return std::nullopt;
  }
  const std::size_t tcp = static_cast<std::size_t>(p[f.ip + 12] >> 4) * 4;
  if (tcp < CABECERA_TCP || p.size() < f.ip + tcp) return std::nullopt;
  f.cabeceras = f.ip + tcp;
  return f;
}

void sellar_ip(std::span<std::uint8_t> p, const Forma& f) {
  if (f.v6) {
    poner16(p, 4, static_cast<std::uint16_t>(p.size() - CABECERA_V6));
    return;
  }
  poner16(p, 2, static_cast<std::uint16_t>(p.size()));
  poner16(p, 10, 0);
  poner16(p, 10, static_cast<std::uint16_t>(~plegar(sumar(p.first(f.ip)))));
}

void sellar_tcp(std::span<std::uint8_t> p, const Forma& f) {
  const auto largo = static_cast<std::uint32_t>(p.size() - f.ip);
  poner16(p, f.ip + 16, 0);
  const auto s = sumar(p.subspan(f.ip), suma_pseudocabecera(p, largo));
  poner16(p, f.ip + 16, static_cast<std::uint16_t>(~plegar(s)));
}

Lectura trocear(const CabeceraVirtio& cabecera, std::span<const std::uint8_t> p, bool v6, Segmentos& salida) {
  const auto f = forma_tcp(p);
  if (!f || f->v6 != v6) return Lectura::descartado;
  const std::size_t mss = cabecera.gso_size;
  if (mss == 0 || f->cabeceras + mss > canal::PAQUETE_MAXIMO) return Lectura::descartado;
  const auto cabeceras = p.first(f->cabeceras);
  const auto datos = p.subspan(f->cabeceras);
  const std::uint32_t secuencia = leer32(p, f->ip + 4);
  const std::uint16_t id = v6 ? 0 : leer16(p, 4);
  const std::uint8_t banderas = p[f->ip + 13];
  std::size_t hecho = 0, n = 0;
  do {
    const std::size_t trozo = std::min(mss, datos.size() - hecho);
    const bool ultimo = hecho + trozo == datos.size();
    auto s = salida.nuevo(f->cabeceras + trozo);
    std::memcpy(s.data(), cabeceras.data(), cabeceras.size());
    if (trozo) std::memcpy(s.data() + f->cabeceras, datos.data() + hecho, trozo);
    if (!v6) poner16(s, 4, static_cast<std::uint16_t>(id + n));
    poner32(s, f->ip + 4, secuencia + static_cast<std::uint32_t>(hecho));
    // FIN y PSH van con el último trozo; CWR solo con el primero.
    std::uint8_t b = banderas;
    if (!ultimo) b = static_cast<std::uint8_t>(b & ~(FIN | PSH));
    if (n > 0) b = static_cast<std::uint8_t>(b & ~CWR);
    s[f->ip + 13] = b;
    sellar_ip(s, *f);
    sellar_tcp(s, *f);
    hecho += trozo;
    ++n;
  } while (hecho < datos.size());
  return Lectura::troceado;
}

}  // namespace

std::uint32_t sumar(std::span<const std::uint8_t> d, std::uint32_t suma) {
  // Palabras de 32 bits en el orden de la máquina: la suma en complemento a
  // uno no depende del orden salvo por un giro de bytes al final.
  std::uint64_t s = 0;
  std::size_t i = 0;
  const std::size_t n = d.size();
  for (; i + 8 <= n; i += 8) {
    std::uint64_t w;
    std::memcpy(&w, d.data() + i, 8);
    s += (w & 0xffffffffu) + (w >> 32);
  }
  for (; i + 2 <= n; i += 2) {
    std::uint16_t w;
    std::memcpy(&w, d.data() + i, 2);
    s += w;
  }
  if (i < n) {
    std::uint8_t w[2] = {d[i], 0};
    std::uint16_t v;
    std::memcpy(&v, w, 2);
    s += v;
  }
  while (s >> 16) s = (s & 0xffff) + (s >> 16);
  auto v = static_cast<std::uint16_t>(s);
  if constexpr (std::endian::native == std::endian::little) v = static_cast<std::uint16_t>(v >> 8 | v << 8);
  return suma + v;
}

std::uint16_t plegar(std::uint32_t suma) {
  while (suma >> 16) suma = (suma & 0xffff) + (suma >> 16);
  return static_cast<std::uint16_t>(suma);
}

std::uint32_t suma_pseudocabecera(std::span<const std::uint8_t> p, std::uint32_t largo_tcp) {
  const bool v6 = (p[0] >> 4) == 6;
  std::uint32_t s = v6 ? sumar(p.subspan(8, 32)) : sumar(p.subspan(12, 8));
  s += TCP;
  s += largo_tcp >> 16;
  s += largo_tcp & 0xffff;
  return s;
}

bool completar_suma(std::span<std::uint8_t> paquete, std::size_t inicio, std::size_t desplazamiento) {
  if (inicio >= paquete.size() || desplazamiento > paquete.size() - inicio ||
      paquete.size() - inicio - desplazamiento < 2)
    return false;
  // El campo ya lleva la suma de la pseudocabecera: entra en la cuenta.
  auto v = static_cast<std::uint16_t>(~plegar(sumar(paquete.subspan(inicio))));
  // Como el núcleo: un cero sería "sin suma" en UDP.
  if (v == 0) v = 0xffff;
  poner16(paquete, inicio + desplazamiento, v);
  return true;
}

Lectura desarmar(const CabeceraVirtio& cabecera, std::span<std::uint8_t> paquete, Segmentos& salida) {
  switch (cabecera.gso_type) {
    case GSO_NINGUNO:
      if (paquete.size() > canal::PAQUETE_MAXIMO) return Lectura::descartado;
      if ((cabecera.flags & SUMA_PENDIENTE) &&
          !completar_suma(paquete, cabecera.csum_start, cabecera.csum_offset))
        return Lectura::descartado;
      return Lectura::entero;
    case GSO_TCPV4:
      return trocear(cabecera, paquete, false, salida);
    case GSO_TCPV6:
      return trocear(cabecera, paquete, true, salida);
    default:
      // Otras descargas no se piden: lo que llegue así no se entiende.
      return Lectura::descartado;
  }
}

// --- Al escribir --------------------------------------------------------------

namespace {

// Un segmento que puede entrar en un supersegmento: TCP con datos, solo ACK
// (y quizá PSH), su largo IP exacto y sus sumas bien.
struct Candidato {
  Forma forma;
  std::span<const std::uint8_t> paquete;
  std::size_t datos = 0;
  std::uint32_t secuencia = 0;
  bool psh = false;
};

std::optional<Candidato> candidato(std::span<const std::uint8_t> p) {
  auto f = forma_tcp(p);
  if (!f) return std::nullopt;
  const std::size_t largo_ip = f->v6 ? leer16(p, 4) + CABECERA_V6 : leer16(p, 2);
  if (largo_ip != p.size() || p.size() <= f->cabeceras) return std::nullopt;
  const std::uint8_t b = p[f->ip + 13];
  if ((b & ~PSH) != ACK) return std::nullopt;
  if (!f->v6 && plegar(sumar(p.first(f->ip))) != 0xffff) return std::nullopt;
  const auto tcp = p.subspan(f->ip);
  if (plegar(sumar(tcp, suma_pseudocabecera(p, static_cast<std::uint32_t>(tcp.size())))) != 0xffff)
    return std::nullopt;
  return Candidato{*f, p, p.size() - f->cabeceras, leer32(p, f->ip + 4), (b & PSH) != 0};
}

// Lo que tiene que ser igual entre dos segmentos de un mismo flujo para ir
// juntos: la cabecera IP salvo largo, identificador y suma, y la TCP salvo
// secuencia, banderas y suma (puertos, ACK, ventana, opciones).
bool mismo_flujo(const Candidato& a, const Candidato& b) {
  if (a.forma.v6 != b.forma.v6 || a.forma.ip != b.forma.ip || a.forma.cabeceras != b.forma.cabeceras) return false;
  const auto x = a.paquete, y = b.paquete;
  if (a.forma.v6) {
    if (std::memcmp(x.data(), y.data(), 4) != 0 || x[7] != y[7]) return false;
    if (std::memcmp(x.data() + 8, y.data() + 8, 32) != 0) return false;
  } else {
    // Versión y TOS, banderas de fragmento (DF), TTL y protocolo, direcciones y opciones.
    if (x[0] != y[0] || x[1] != y[1] || x[6] != y[6] || x[8] != y[8] || x[9] != y[9]) return false;
    if (std::memcmp(x.data() + 12, y.data() + 12, a.forma.ip - 12) != 0) return false;
  }
  const std::size_t t = a.forma.ip;
  if (std::memcmp(x.data() + t, y.data() + t, 4) != 0) return false;             // puertos
  if (std::memcmp(x.data() + t + 8, y.data() + t + 8, 4) != 0) return false;     // ACK
  if (x[t + 12] != y[t + 12]) return false;                                      // largo de cabecera
  if (std::memcmp(x.data() + t + 14, y.data() + t + 14, 2) != 0) return false;   // ventana
  if (std::memcmp(x.data() + t + 18, y.data() + t + 18, a.forma.cabeceras - t - 18) != 0) return false;  // urgente y opciones
  return true;
}

}  // namespace

std::span<const Escritura> Agrupador::agrupar(std::span<const std::span<const std::uint8_t>> paquetes) {
  escrituras_.clear();
  std::size_t usados = 0;  // supersegmentos de esta llamada
  std::size_t i = 0;
  while (i < paquetes.size()) {
    const auto primero = candidato(paquetes[i]);
    std::size_t j = i + 1;
    std::size_t total = paquetes[i].size();
    if (primero && !primero->psh) {
      Candidato ultimo = *primero;
      while (j < paquetes.size()) {
        // El anterior cierra el grupo si llevaba PSH o menos datos.
        if (ultimo.psh || ultimo.datos != primero->datos) break;
        const auto c = candidato(paquetes[j]);
        if (!c || !mismo_flujo(*primero, *c) || c->datos > primero->datos ||
            c->secuencia != ultimo.secuencia + static_cast<std::uint32_t>(ultimo.datos) ||
            total + c->datos > canal::PAQUETE_MAXIMO)
          break;
        total += c->datos;
        ultimo = *c;
        ++j;
      }
    }
    if (j == i + 1) {
      escrituras_.push_back(Escritura{CabeceraVirtio{}, paquetes[i]});
      i = j;
      continue;
    }
    if (usados == supersegmentos_.size()) supersegmentos_.emplace_back();
    auto& s = supersegmentos_[usados++];
    const Forma& f = primero->forma;
    s.resize(total);
    std::memcpy(s.data(), paquetes[i].data(), paquetes[i].size());
    std::size_t en = paquetes[i].size();
    bool psh = false;
    for (std::size_t k = i + 1; k < j; ++k) {
      const auto datos = paquetes[k].subspan(f.cabeceras);
      std::memcpy(s.data() + en, datos.data(), datos.size());
      en += datos.size();
      psh = (paquetes[k][f.ip + 13] & PSH) != 0;
    }
    const auto t = std::span<std::uint8_t>(s);
    if (psh) t[f.ip + 13] = static_cast<std::uint8_t>(t[f.ip + 13] | PSH);
    sellar_ip(t, f);
    // La suma TCP a medias, como la deja el núcleo: solo la pseudocabecera,
    // sin complementar; el núcleo la completa por cada trozo si hace falta.
    poner16(t, f.ip + 16, plegar(suma_pseudocabecera(t, static_cast<std::uint32_t>(t.size() - f.ip))));
    Escritura e;
    e.cabecera.flags = SUMA_PENDIENTE;
    e.cabecera.gso_type = f.v6 ? GSO_TCPV6 : GSO_TCPV4;
    e.cabecera.hdr_len = static_cast<std::uint16_t>(f.cabeceras);
    e.cabecera.gso_size = static_cast<std::uint16_t>(primero->datos);
    e.cabecera.csum_start = static_cast<std::uint16_t>(f.ip);
    e.cabecera.csum_offset = 16;
    e.paquete = t;
    escrituras_.push_back(e);
    i = j;
  }
  return escrituras_;
}

}  // namespace tavro::interfaz
