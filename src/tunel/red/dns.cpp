/*
 * Turns DNS messages from wire bytes into Mensaje and back, and compares and parses names. Reading
 * goes through Lector, a cursor that refuses to pass the end of the input; writing goes through
 * Escritor, which appends to a buffer. decodificar takes the OPT record out of the additional
 * section into the edns field, and codificar puts it back as the last record. Malformed or
 * oversized data comes back as an error, not as a partial message.
 */
#include "tunel/red/dns.hpp"

#include <cstddef>

namespace tavro::red::dns {

namespace {

// Topes del formato: una etiqueta de 63 bytes y un nombre de 255 en el cable.
constexpr std::size_t MAX_ETIQUETA = 63;
constexpr std::size_t MAX_NOMBRE = 255;
// Saltos de compresión por nombre: cada salto va hacia atrás, así que no hay
// bucles, pero sin tope un mensaje de 64 KiB haría un trabajo cuadrático.
constexpr int MAX_SALTOS = 32;

char minuscula(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool etiquetas_iguales(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (minuscula(a[i]) != minuscula(b[i])) return false;
  return true;
}

// Stricter than the wire format: only nombre_de_texto applies it, while decoded names may hold
// other bytes.
bool etiqueta_valida(std::string_view e) {
  if (e.empty() || e.size() > MAX_ETIQUETA || e.front() == '-' || e.back() == '-') return false;
  for (const char c : e)
    if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-')) return false;
  return true;
}

Error error_dns(std::string texto) { return Error::mensaje(std::move(texto), Categoria::datos_invalidos); }

class Lector {
 public:
  explicit Lector(std::span<const std::uint8_t> d) : d_(d) {}

  // pos_ never exceeds the size, so the subtraction cannot wrap, whereas pos_ + n could for a huge
  // n. With 12 bytes and pos_ at 10, 2 fit and 3 do not.
  bool quedan(std::size_t n) const { return n <= d_.size() - pos_; }
  std::optional<std::uint16_t> u16() {
    if (!quedan(2)) return std::nullopt;
    const auto v = static_cast<std::uint16_t>((d_[pos_] << 8) | d_[pos_ + 1]);
    pos_ += 2;
    return v;
  }
  std::optional<std::uint32_t> u32() {
    // With 2 or 3 bytes left the first half is consumed before the second fails, so reading must
    // be given up after a failure.
    auto a = u16();
    auto b = u16();
    if (!a || !b) return std::nullopt;
    return (std::uint32_t{*a} << 16) | *b;
  }
  std::optional<std::vector<std::uint8_t>> bytes(std::size_t n) {
    if (!quedan(n)) return std::nullopt;
    std::vector<std::uint8_t> v(d_.begin() + static_cast<std::ptrdiff_t>(pos_),
                                d_.begin() + static_cast<std::ptrdiff_t>(pos_ + n));
    pos_ += n;
    return v;
  }

  // Un nombre desde la posición actual; los punteros solo pueden ir hacia atrás.
  Resultado<Nombre> nombre() {
    Nombre n;
    std::size_t p = pos_;
    std::size_t fin_propio = 0;  // donde sigue el mensaje tras el primer salto
    bool salto = false;
    std::size_t largo = 1;  // el byte cero final
    int saltos = 0;
    for (;;) {
      if (p >= d_.size()) return error_dns("nombre cortado");
      const std::uint8_t l = d_[p];
      if ((l & 0xC0) == 0xC0) {
        if (p + 1 >= d_.size()) return error_dns("puntero cortado");
        // The low 14 bits are an offset from the start of the message: C0 0C gives 12.
        const std::size_t destino = (static_cast<std::size_t>(l & 0x3F) << 8) | d_[p + 1];
        // Equal is refused as well, since a pointer to itself would lead nowhere.
        if (destino >= p) return error_dns("puntero de compresión hacia delante");
        if (++saltos > MAX_SALTOS) return error_dns("demasiados punteros de compresión");
        // Only the first jump fixes where reading resumes: a pointer at 40 leading to 12 leaves
        // pos_ at 42, whatever is read after the jump.
        if (!salto) fin_propio = p + 2;
        salto = true;
        p = destino;
        continue;
      }
      if ((l & 0xC0) != 0) return error_dns("tipo de etiqueta desconocido");
      if (l == 0) {
        pos_ = salto ? fin_propio : p + 1;
        return n;
      }
      // Both top bits are zero here, so l is at most 63 and needs no limit of its own. A label may
      // end exactly where the data ends; the next turn then reports the missing terminator.
      if (p + 1 + l > d_.size()) return error_dns("etiqueta cortada");
      largo += 1 + l;
      // The limit counts the expanded name, with pointers followed: labels of 2 and 3 bytes give 1
      // + 3 + 4 = 8.
      if (largo > MAX_NOMBRE) return error_dns("nombre demasiado largo");
      n.etiquetas.emplace_back(reinterpret_cast<const char*>(d_.data() + p + 1), l);
      p += 1 + l;
    }
  }

 private:
  std::span<const std::uint8_t> d_;
  std::size_t pos_ = 0;
};

class Escritor {
 public:
  std::vector<std::uint8_t> b;
  void u8(std::uint8_t v) { b.push_back(v); }
  void u16(std::uint16_t v) {
    b.push_back(static_cast<std::uint8_t>(v >> 8));
    b.push_back(static_cast<std::uint8_t>(v));
  }
  void u32(std::uint32_t v) {
    u16(static_cast<std::uint16_t>(v >> 16));
    u16(static_cast<std::uint16_t>(v));
  }
  // Checks the whole name before writing, so a refused one adds no bytes. Names go out
  // uncompressed, and an empty one, the root, is a single zero byte.
  Hecho nombre(const Nombre& n) {
    std::size_t largo = 1;
    for (const auto& e : n.etiquetas) {
      if (e.empty() || e.size() > MAX_ETIQUETA) return error_dns("etiqueta de largo inválido");
      largo += 1 + e.size();
    }
    if (largo > MAX_NOMBRE) return error_dns("nombre demasiado largo");
    for (const auto& e : n.etiquetas) {
      u8(static_cast<std::uint8_t>(e.size()));
      b.insert(b.end(), e.begin(), e.end());
    }
    u8(0);
    return {};
  }
  Hecho registro(const Registro& r) {
    TAVRO_COMPROBAR(nombre(r.nombre));
    if (r.datos.size() > 0xFFFF) return error_dns("datos de registro demasiado largos");
    u16(r.tipo);
    u16(r.clase);
    u32(r.ttl);
    u16(static_cast<std::uint16_t>(r.datos.size()));
    b.insert(b.end(), r.datos.begin(), r.datos.end());
    return {};
  }
};

Resultado<Registro> leer_registro(Lector& l) {
  Registro r;
  TAVRO_PROBAR(r.nombre, l.nombre());
  auto tipo = l.u16();
  auto clase = l.u16();
  auto ttl = l.u32();
  auto largo = l.u16();
  if (!tipo || !clase || !ttl || !largo) return error_dns("registro cortado");
  // The data is kept raw: a compressed name inside it is not expanded, and its offset still refers
  // to the message it came from.
  auto datos = l.bytes(*largo);
  if (!datos) return error_dns("datos de registro cortados");
  r.tipo = *tipo;
  r.clase = *clase;
  r.ttl = *ttl;
  r.datos = std::move(*datos);
  return r;
}

Resultado<Pregunta> leer_pregunta(Lector& l) {
  TAVRO_PROBAR(Nombre n, l.nombre());
  auto tipo = l.u16();
  auto clase = l.u16();
  if (!tipo || !clase) return error_dns("pregunta cortada");
  Pregunta p;
  p.nombre = std::move(n);
  p.tipo = *tipo;
  p.clase = *clase;
  return p;
}

}  // namespace

bool iguales(const Nombre& a, const Nombre& b) {
  if (a.etiquetas.size() != b.etiquetas.size()) return false;
  for (std::size_t i = 0; i < a.etiquetas.size(); ++i)
    if (!etiquetas_iguales(a.etiquetas[i], b.etiquetas[i])) return false;
  return true;
}

// Compares the last labels and skips the extra ones in front: with 3 labels against 2, salto is 1.
// A name is inside itself, and an empty domain contains every name.
bool dentro_de(const Nombre& nombre, const Nombre& dominio) {
  if (nombre.etiquetas.size() < dominio.etiquetas.size()) return false;
  const std::size_t salto = nombre.etiquetas.size() - dominio.etiquetas.size();
  for (std::size_t i = 0; i < dominio.etiquetas.size(); ++i)
    if (!etiquetas_iguales(nombre.etiquetas[salto + i], dominio.etiquetas[i])) return false;
  return true;
}

std::string texto(const Nombre& nombre) {
  if (nombre.etiquetas.empty()) return ".";
  std::string s;
  for (std::size_t i = 0; i < nombre.etiquetas.size(); ++i) {
    if (i > 0) s += '.';
    s += nombre.etiquetas[i];
  }
  return s;
}

// A trailing dot leaves an empty last label, so the text is refused, as are an empty text and a
// lone dot; a.red gives two labels.
std::optional<Nombre> nombre_de_texto(std::string_view t) {
  Nombre n;
  std::size_t largo = 1;
  while (true) {
    const std::size_t punto = t.find('.');
    const std::string_view e = t.substr(0, punto);
    if (!etiqueta_valida(e)) return std::nullopt;
    largo += 1 + e.size();
    n.etiquetas.emplace_back(e);
    if (punto == std::string_view::npos) break;
    t.remove_prefix(punto + 1);
  }
  if (largo > MAX_NOMBRE) return std::nullopt;
  return n;
}

std::uint16_t Mensaje::rcode() const {
  const std::uint16_t bajo = banderas & 0x000F;
  return edns ? static_cast<std::uint16_t>((std::uint16_t{edns->rcode_alto} << 4) | bajo) : bajo;
}

// Codes above 15 need edns set beforehand, because their upper bits are stored there: 16 leaves 0
// in the flags and 1 in rcode_alto. Without edns only the low four bits are kept.
void Mensaje::poner_rcode(std::uint16_t codigo) {
  banderas = static_cast<std::uint16_t>((banderas & 0xFFF0) | (codigo & 0x000F));
  if (edns) edns->rcode_alto = static_cast<std::uint8_t>(codigo >> 4);
}

Resultado<Mensaje> decodificar(std::span<const std::uint8_t> datos) {
  Lector l(datos);
  Mensaje m;
  auto id = l.u16();
  auto banderas = l.u16();
  auto qd = l.u16();
  auto an = l.u16();
  auto ns = l.u16();
  auto ar = l.u16();
  if (!id || !banderas || !qd || !an || !ns || !ar) return error_dns("cabecera cortada");
  m.id = *id;
  m.banderas = *banderas;
  // Cada entrada ocupa al menos 5 bytes (pregunta) u 11 (registro): con eso
  // se ve enseguida un recuento imposible y no se reserva de más.
  const std::size_t minimo = std::size_t{*qd} * 5 + (std::size_t{*an} + *ns + *ar) * 11;
  if (!l.quedan(minimo)) return error_dns("más entradas de las que caben");
  m.preguntas.reserve(*qd);
  for (std::uint16_t i = 0; i < *qd; ++i) {
    TAVRO_PROBAR(Pregunta p, leer_pregunta(l));
    m.preguntas.push_back(std::move(p));
  }
  for (auto [cuantos, destino] : {std::pair{*an, &m.respuestas}, std::pair{*ns, &m.autoridad}}) {
    destino->reserve(cuantos);
    for (std::uint16_t i = 0; i < cuantos; ++i) {
      TAVRO_PROBAR(Registro r, leer_registro(l));
      destino->push_back(std::move(r));
    }
  }
  // Kept apart from the loop above because OPT does not stay among the ordinary records. Bytes
  // left after the last record are ignored.
  for (std::uint16_t i = 0; i < *ar; ++i) {
    TAVRO_PROBAR(Registro r, leer_registro(l));
    if (r.tipo != TIPO_OPT) {
      m.adicionales.push_back(std::move(r));
      continue;
    }
    if (m.edns) return error_dns("más de un OPT");
    if (!r.nombre.etiquetas.empty()) return error_dns("OPT fuera de la raíz");
    Edns e;
    // OPT reuses the ordinary fields: the class carries the UDP size and the TTL packs three
    // values, so 0x01008000 gives rcode_alto 1, version 0 and flags 0x8000.
    e.tamano_udp = r.clase;
    e.rcode_alto = static_cast<std::uint8_t>(r.ttl >> 24);
    e.version = static_cast<std::uint8_t>(r.ttl >> 16);
    e.banderas = static_cast<std::uint16_t>(r.ttl);
    e.opciones = std::move(r.datos);
    m.edns = std::move(e);
  }
  return m;
}

Resultado<std::vector<std::uint8_t>> codificar(const Mensaje& m) {
  // OPT lives outside adicionales but is counted with it, or the header would announce one record
  // too few.
  const std::size_t adicionales = m.adicionales.size() + (m.edns ? 1 : 0);
  if (m.preguntas.size() > 0xFFFF || m.respuestas.size() > 0xFFFF || m.autoridad.size() > 0xFFFF ||
      adicionales > 0xFFFF)
    return error_dns("demasiadas entradas");
  Escritor w;
  w.u16(m.id);
  w.u16(m.banderas);
  w.u16(static_cast<std::uint16_t>(m.preguntas.size()));
  w.u16(static_cast<std::uint16_t>(m.respuestas.size()));
  w.u16(static_cast<std::uint16_t>(m.autoridad.size()));
  w.u16(static_cast<std::uint16_t>(adicionales));
  for (const auto& p : m.preguntas) {
    TAVRO_COMPROBAR(w.nombre(p.nombre));
    w.u16(p.tipo);
    w.u16(p.clase);
  }
  for (const auto* seccion : {&m.respuestas, &m.autoridad, &m.adicionales})
    for (const auto& r : *seccion) TAVRO_COMPROBAR(w.registro(r));
  if (m.edns) {
    // The name stays empty, which writes the root that decodificar requires of an OPT.
    Registro opt;
    opt.tipo = TIPO_OPT;
    opt.clase = m.edns->tamano_udp;
    opt.ttl = (std::uint32_t{m.edns->rcode_alto} << 24) | (std::uint32_t{m.edns->version} << 16) | m.edns->banderas;
    opt.datos = m.edns->opciones;
    TAVRO_COMPROBAR(w.registro(opt));
  }
  // The buffer is a member of w, so without the move it would be copied.
  return std::move(w.b);
}

}  // namespace tavro::red::dns
