// Objetivo de libFuzzer del lector de tramas del relay y de los cuerpos que
// el servidor lee: la entrada se parte en trozos como llegaría de un flujo
// TCP, cada trama completa se lee como todos sus cuerpos posibles, y una
// trama leída se vuelve a codificar igual. También pasa como consulta DNS:
// la respuesta tiene que ser un mensaje DNS bien formado con exactamente las
// direcciones que dio la búsqueda (que depende de los bytes del id).
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string>
#include <vector>

#include "dns.hpp"
#include "relay_trama.hpp"

using namespace nexo::relay;

namespace {
// Sin abort no hay hallazgo: libFuzzer guarda la entrada que lo provocó.
void exigir(bool condicion) {
  if (!condicion) std::abort();
}

void leer_cuerpos(const Trama& t) {
  const std::span<const std::uint8_t> c(t.cuerpo);
  // Cada cuerpo leído se vuelve a escribir con los mismos bytes.
  if (auto p = leer_prueba(c)) exigir(cuerpo_prueba(*p) == t.cuerpo);
  if (auto b = leer_bienvenida(c)) exigir(cuerpo_bienvenida(*b) == t.cuerpo);
  if (auto x = leer_con_id(c)) {
    exigir(cuerpo_con_id(x->id, x->resto) == t.cuerpo);
    if (auto ds = leer_direcciones(x->resto)) {
      exigir(ds->size() <= MAX_DIRECCIONES);
      std::vector<std::uint8_t> b;
      poner_direcciones(b, *ds);
      exigir(b.size() == x->resto.size());
    }
  }
  if (auto ds = leer_direcciones(c)) {
    std::vector<std::uint8_t> b;
    poner_direcciones(b, *ds);
    exigir(b == t.cuerpo);
  }
}

// Lo que «publicó» un id: nada para un tercio de los ids; si no, de 0 a
// MAX_DIRECCIONES direcciones, IPv4 e IPv6 alternadas, sacadas del propio id.
std::optional<std::vector<Direccion>> publicadas(const nexo::IdEquipo& id) {
  if (id[0] % 3 == 0) return std::nullopt;
  std::vector<Direccion> ds;
  const std::size_t n = id[1] % (MAX_DIRECCIONES + 1);
  for (std::size_t i = 0; i < n; ++i) {
    const auto puerto = static_cast<std::uint16_t>(id[2 + i] << 8 | id[3 + i]);
    if (i % 2 == 0) {
      ds.emplace_back(asio::ip::address_v4({192, 0, 2, id[10 + i]}), puerto);
    } else {
      asio::ip::address_v6::bytes_type b{0x20, 0x01, 0x0d, 0xb8};
      b[15] = id[20 + i];
      ds.emplace_back(asio::ip::address_v6(b), puerto);
    }
  }
  return ds;
}

std::uint16_t de16(const std::vector<std::uint8_t>& r, std::size_t i) {
  exigir(i + 2 <= r.size());
  return static_cast<std::uint16_t>(r[i] << 8 | r[i + 1]);
}

// La respuesta a `c`, sabiendo qué contestó la búsqueda si se llegó a hacer.
void comprobar_dns(std::span<const std::uint8_t> c, const std::vector<std::uint8_t>& r, bool buscado,
                   const std::optional<std::vector<Direccion>>& halladas) {
  exigir(r.size() >= 12 && r[0] == c[0] && r[1] == c[1] && (r[2] & 0x80));
  const auto rcode = r[3] & 0x0F;
  const auto preguntas = de16(r, 4), respuestas = de16(r, 6);
  exigir(preguntas <= 1 && de16(r, 8) == 0 && de16(r, 10) == 0);
  std::size_t i = 12;
  if (preguntas == 0) {
    exigir(respuestas == 0 && rcode != 0 && r.size() == 12);
    return;
  }
  // La pregunta se copia tal cual: etiquetas sin punteros, tipo y clase.
  while (true) {
    exigir(i < r.size());
    const std::size_t l = r[i];
    exigir(l <= 63);
    i += 1 + l;
    if (l == 0) break;
  }
  exigir(i <= 12 + 256 && i + 4 <= r.size() && i + 4 <= c.size());
  exigir(std::equal(r.begin() + 12, r.begin() + static_cast<std::ptrdiff_t>(i + 4), c.begin() + 12));
  const auto tipo = de16(r, i), clase = de16(r, i + 2);
  i += 4;
  // Con una búsqueda que halló algo y una pregunta TXT o ANY de la clase IN,
  // van todas las direcciones y solo ellas; si no, ninguna.
  const bool con_respuestas = buscado && halladas && clase == 1 && (tipo == 16 || tipo == 255);
  exigir(respuestas == (con_respuestas ? halladas->size() : 0));
  exigir(rcode == (clase != 1 ? 5 : !buscado || !halladas ? 3 : 0));
  for (std::size_t n = 0; n < respuestas; ++n) {
    const std::string texto = texto_direccion((*halladas)[n]);
    exigir(de16(r, i) == 0xC00C && de16(r, i + 2) == 16 && de16(r, i + 4) == 1 && de16(r, i + 6) == 0 &&
           de16(r, i + 8) == 60 && de16(r, i + 10) == texto.size() + 1);
    exigir(i + 13 + texto.size() <= r.size() && r[i + 12] == texto.size());
    exigir(std::equal(texto.begin(), texto.end(), r.begin() + static_cast<std::ptrdiff_t>(i + 13)));
    i += 13 + texto.size();
  }
  exigir(i == r.size());
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* datos, std::size_t largo) {
  if (largo == 0) return 0;
  // El primer byte decide el tamaño de los trozos.
  const std::size_t trozo = 1 + datos[0] % 97;
  std::span<const std::uint8_t> resto(datos + 1, largo - 1);
  LectorTramas lector(512);
  std::size_t consumido = 0;
  while (!resto.empty()) {
    auto parte = resto.subspan(0, std::min(trozo, resto.size()));
    auto n = lector.anadir(parte);
    if (!n) break;
    exigir(*n <= parte.size());
    resto = resto.subspan(*n);
    consumido += *n;
    if (lector.lista()) {
      auto t = lector.tomar();
      exigir(t.cuerpo.size() <= 512);
      const auto otra = codificar(t.tipo, t.cuerpo);
      exigir(otra.size() == CABECERA + t.cuerpo.size());
      leer_cuerpos(t);
    } else if (*n == 0) {
      std::abort();  // sin trama lista, un lector que no toma nada no avanza nunca
    }
  }
  (void)consumido;
  const std::span<const std::uint8_t> consulta(datos, largo);
  bool buscado = false;
  std::optional<std::vector<Direccion>> halladas;
  const auto r = responder_dns(consulta, [&](const nexo::IdEquipo& id) {
    exigir(!buscado);  // una sola búsqueda por consulta
    buscado = true;
    halladas = publicadas(id);
    return halladas;
  });
  // Solo se calla ante lo que no es una consulta.
  exigir(r.has_value() == (largo >= 12 && !(datos[2] & 0x80)));
  if (r) comprobar_dns(consulta, *r, buscado, halladas);
  return 0;
}
