/*
 * Draws laid-out text from a cache of glyph images that are already coloured and premultiplied.
 * dibujar_glifos walks the lines, splits each position into a whole pixel and a quarter step, and
 * looks the glyph up by font, size, step and colour, among others; on a miss rasterizar_glifo
 * builds the entry. Drawn keys gather in usados, from which recortar, called once per pass,
 * decides what to keep.
 */
#include "text/glifos.hpp"

#include <algorithm>
#include <cmath>

#include "lib/fallo.hpp"
#include "lib/numeros.hpp"

namespace pincel {

namespace {

constexpr std::size_t kClavesEntreRecortes = 16384;
constexpr std::uint32_t kPasadasEntreRecortes = 300;

// 0.5 × 255 = 127.5 rounds to 128. Values outside 0 to 1 are clamped and NaN gives 0.
std::uint8_t a_byte_redondeado(float c) {
  std::int32_t v = redondear_i32(c * 255);
  return static_cast<std::uint8_t>(std::clamp(v, 0, 255));
}

// Erasing elements does not shrink a hash table, so this gives back the buckets left from a burst.
// With a load factor of 1, 16384 keys get 16384 buckets.
template <class Tabla>
void encoger(Tabla& t, std::size_t capacidad) {
  const auto cubetas = static_cast<std::size_t>(std::ceil(static_cast<float>(capacidad) / t.max_load_factor()));
  if (t.bucket_count() > cubetas) t.rehash(cubetas);
}

}  // namespace

void CacheGlifos::recortar() {
  // Counting from 0, 301 calls add to the counter and the next one trims; 16384 distinct keys in
  // usados bring that forward.
  if (contador <= kPasadasEntreRecortes && usados.size() < kClavesEntreRecortes) {
    ++contador;
    return;
  }
  // usados must still be full here; cleared first, it would empty the whole cache.
  std::erase_if(entradas, [this](const auto& e) { return !usados.contains(e.first); });
  usados.clear();
  encoger(entradas, std::max(entradas.size(), kClavesEntreRecortes));
  encoger(usados, kClavesEntreRecortes);
  contador = 0;
}

// Rounds to the nearest quarter, with bin counting quarters to the right of entero for negatives
// too. 3.9 gives {4, 0}; -0.3 truncates to 0, leaves f = -0.3 and gives {-1, 3}, which is -0.25.
PosicionGlifo en_cuartos(float v) {
  const std::int32_t t = a_i32(v);
  const float f = std::isnan(v) ? 0 : v - static_cast<float>(t);
  // Saturado: fuera del rango de 32 bits el píxel queda en el extremo.
  const std::int32_t mas = t == INT32_MAX ? t : t + 1, menos = t == INT32_MIN ? t : t - 1;
  if (v >= 0 || std::isnan(v)) {
    if (f < 0.125f) return {t, 0};
    if (f < 0.375f) return {t, 1};
    if (f < 0.625f) return {t, 2};
    if (f < 0.875f) return {t, 3};
    return {mas, 0};
  }
  if (f > -0.125f) return {t, 0};
  if (f > -0.375f) return {menos, 3};
  if (f > -0.625f) return {menos, 2};
  if (f > -0.875f) return {menos, 1};
  return {menos, 0};
}

// Without an image nothing is stored, so the glyph is tried again the next time it appears.
// Otherwise the pointer leads into the cache and serves until recortar removes the entry.
const EntradaGlifo* rasterizar_glifo(CacheGlifos& cache, const ClaveGlifo& clave, ContextoRaster& contexto) {
  auto img = contexto.fuentes.rasterizar(contexto.motor, clave.fuente, clave.glifo, clave.tamano(),
                                         static_cast<float>(clave.bin_x) / 4, clave.banderas);
  if (!img) return nullptr;
  const std::size_t n = std::size_t{img->ancho} * img->alto;
  if (n == 0) return nullptr;  // un espacio: nada que guardar ni que dibujar
  EntradaGlifo e;
  e.izquierda = img->izquierda;
  e.arriba = img->arriba;
  e.ancho = img->ancho;
  e.alto = img->alto;
  e.pixeles.assign(n, 0);
  const std::uint32_t r = clave.color[0], g = clave.color[1], b = clave.color[2];
  switch (img->tipo) {
    case TipoImagenGlifo::MascaraAlfa:
      for (std::size_t i = 0; i < n; ++i) {
        const std::uint32_t a = img->bytes[i];
        if (a == 0) continue;
        // Blue takes the low byte and alpha the high one. Under coverage 128, a channel of 200
        // becomes 100.
        e.pixeles[i] = std::uint32_t{premultiplicar(b, a)} | std::uint32_t{premultiplicar(g, a)} << 8 |
                       std::uint32_t{premultiplicar(r, a)} << 16 | a << 24;
      }
      break;
    case TipoImagenGlifo::Color:
      // Un glifo en color lleva sus propios colores; el de la clave no se usa.
      for (std::size_t i = 0; i < n; ++i) {
        const std::uint8_t* p = &img->bytes[i * 4];
        const std::uint32_t a = p[3];
        e.pixeles[i] = std::uint32_t{premultiplicar(p[2], a)} | std::uint32_t{premultiplicar(p[1], a)} << 8 |
                       std::uint32_t{premultiplicar(p[0], a)} << 16 | a << 24;
      }
      break;
    case TipoImagenGlifo::MascaraSubpixel:
      break;  // queda transparente
  }
  return &cache.entradas.emplace(clave, std::move(e)).first->second;
}

void dibujar_glifos(CacheGlifos& cache, const BufferTexto& buffer, float x, float y,
                    const telar::dibujo::Color& color, MapaPixeles& pixeles, Mascara mascara,
                    const Transformacion& t, ContextoRaster contexto) {
  const telar::dibujo::Punto desplazamiento = t.punto({x, y});
  const float escala = t.escala_x();
  float suma = 0;
  for (const auto& linea : buffer.lineas) {
    if (!linea.maquetada) return;
    for (const auto& lm : linea.maquetacion) {
      const float alto = lm.alto_linea ? *lm.alto_linea : buffer.alto_linea;
      const float arriba = suma - buffer.desplazamiento;
      // Centres the text in the line height: with height 20, ascent 12 and descent 4, the spare 4
      // is halved and the baseline lies 14 below the top.
      const float base = arriba + (alto - (lm.ascenso_maximo + lm.descenso_maximo)) / 2 + lm.ascenso_maximo;
      if (buffer.alto_maximo && base - lm.ascenso_maximo > *buffer.alto_maximo) return;
      // Added before the skip below, so lines hidden above the edge still push the later ones
      // down.
      suma += alto;
      if (base + lm.descenso_maximo < 0) continue;  // entera por encima del borde de arriba
      const std::int32_t base_fisica = redondear_i32(base * escala);
      for (const auto& g : lm.glifos) {
        const PosicionGlifo px = en_cuartos((g.x + g.desplazamiento_x * g.tamano) * escala + desplazamiento.x);
        // En vertical, píxeles enteros: solo hay cuatro variantes por glifo.
        const PosicionGlifo py =
            en_cuartos(std::trunc((g.y - g.desplazamiento_y * g.tamano) * escala + desplazamiento.y));
        ClaveGlifo clave;
        clave.fuente = g.fuente;
        clave.glifo = g.id;
        const float tamano = g.tamano * escala;
        std::memcpy(&clave.tamano_bits, &tamano, 4);
        clave.bin_x = px.bin;
        clave.bin_y = py.bin;
        clave.peso = g.peso;
        clave.banderas = g.banderas;
        // Opacity stays out of the key and goes to componer, so text that fades reuses its
        // entries.
        float opacidad = color.a;
        if (g.color) {
          clave.color = {(*g.color)[0], (*g.color)[1], (*g.color)[2]};
          opacidad *= static_cast<float>((*g.color)[3]) / 255;
        } else {
          clave.color = {a_byte_redondeado(color.r), a_byte_redondeado(color.g), a_byte_redondeado(color.b)};
        }
        const EntradaGlifo* e = nullptr;
        if (auto it = cache.entradas.find(clave); it != cache.entradas.end()) e = &it->second;
        else e = rasterizar_glifo(cache, clave, contexto);
        if (!e) continue;
        if (e->ancho > 0x1FFFFFFF || e->alto < 1) fallo_interno("Create glyph pixel map");
        // Marked on hits too, or recortar would drop glyphs still in use.
        cache.usados.insert(clave);
        // The sums are made in 64 bits so they cannot overflow before the clamp. arriba is
        // subtracted because it counts upwards from the baseline.
        const std::int64_t gx = std::int64_t{e->izquierda} + px.entero;
        const std::int64_t gy = std::int64_t{base_fisica} + py.entero - e->arriba;
        componer(pixeles, e->pixeles.data(), e->ancho, e->alto,
                 static_cast<std::int32_t>(std::clamp<std::int64_t>(gx, INT32_MIN, INT32_MAX)),
                 static_cast<std::int32_t>(std::clamp<std::int64_t>(gy, INT32_MIN, INT32_MAX)), opacidad, mascara);
      }
    }
  }
}

}  // namespace pincel
