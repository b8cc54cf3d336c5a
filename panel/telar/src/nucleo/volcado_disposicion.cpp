/*
 * Describes the visible controls as tab-separated text, one line each, and keeps that text in a
 * file. A first pass over the interface cuts every rectangle to the window and its clip and sets
 * modal layers apart; a second marks covered controls and converts to physical pixels. After each
 * presentation the file is replaced only if the text has changed.
 */
#include "telar/volcado_disposicion.hpp"

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <string_view>
#include <system_error>
#include <vector>

#include "parte_comun.hpp"
#include "telar/registro.hpp"

namespace telar {

namespace {

// Lo que sale en el volcado, por el tipo que da el recorrido; los
// contenedores (filas, columnas, pilas...) no se ven ni se tocan.
struct Clase {
  std::string_view recorrido, volcado, marca;
};
// Several traversal types can share one output class, with the mark telling them apart:
// "casilla_marcada" comes out as "casilla" marked "marcada". A type that is not in the table is
// left out.
constexpr Clase kClases[] = {
    {"texto", "texto", {}},
    {"boton", "boton", {}},
    {"boton_desactivado", "boton", {}},
    {"entrada", "entrada", {}},
    {"casilla", "casilla", {}},
    {"casilla_marcada", "casilla", "marcada"},
    {"interruptor", "interruptor", {}},
    {"interruptor_activo", "interruptor", "activo"},
    {"desplegable", "desplegable", {}},
    {"opcion", "opcion", {}},
    {"imagen", "imagen", {}},
    {"area_raton", "area", {}},
};

const Clase* clase_de(std::string_view tipo) {
  for (const auto& c : kClases)
    if (c.recorrido == tipo) return &c;
  return nullptr;
}

// Un campo sin tabuladores ni saltos de línea; vacío, "-".
std::string campo(std::string_view s) {
  if (s.empty()) return "-";
  std::string r;
  r.reserve(s.size());
  for (char ch : s) {
    // The backslash is escaped too, so a real backslash followed by a t is not mistaken for a tab.
    if (ch == '\t') r += "\\t";
    else if (ch == '\n') r += "\\n";
    else if (ch == '\r') r += "\\r";
    else if (ch == '\\') r += "\\\\";
    else r += ch;
  }
  return r;
}

// The right and bottom edges are outside, so a point on the border between two adjoining
// rectangles belongs to only one.
bool contiene(const Rectangulo& r, Punto p) {
  return p.x >= r.x && p.y >= r.y && p.x < r.x + r.ancho && p.y < r.y + r.alto;
}

struct Visto {
  const Clase* clase = nullptr;  // nulo: una capa modal
  std::string id, texto, marcas;
  Rectangulo visible;
  // Position in the traversal, from one count shared by controls and modal layers, so the two
  // lists can be compared.
  std::size_t orden = 0;
};

}  // namespace

std::string disposicion_en_texto(Interfaz& ui) {
  const Tamano t = ui.tamano();
  const float e = ui.escala();
  const Rectangulo ventana{0, 0, t.ancho, t.alto};
  std::vector<Visto> vistos;
  std::vector<Visto> modales;
  std::size_t orden = 0;
  ui.recorrer([&](const InfoWidget& i) {
    ++orden;
    Rectangulo r = parte_comun(i.limites, ventana);
    if (i.recorte) r = parte_comun(r, *i.recorte);
    if (r.ancho <= 0 || r.alto <= 0) return;
    if (i.tipo == "opaco") {
      modales.push_back({nullptr, {}, {}, {}, r, orden});
      return;
    }
    const Clase* c = clase_de(i.tipo);
    if (!c) return;
    Visto v{c, i.id ? *i.id : std::string(), i.texto, {}, r, orden};
    // A secret input gives its placeholder instead of what was typed; an empty one gives it too.
    if (c->volcado == "entrada" && (i.secreta || v.texto.empty())) v.texto = i.marcador;
    std::vector<std::string_view> m;
    if (i.desactivado) m.push_back("desactivado");
    if (i.enfocado) m.push_back("enfocado");
    if (i.secreta) m.push_back("secreta");
    if (!c->marca.empty()) m.push_back(c->marca);
    for (auto x : m) v.marcas += (v.marcas.empty() ? "" : ",") + std::string(x);
    vistos.push_back(std::move(v));
  });
  std::string r;
  for (auto& v : vistos) {
    // Una capa modal que viene después en el árbol se dibuja encima y se
    // queda con el ratón en su rectángulo; lo de dentro de ella viene
    // después de ella, así que no cuenta.
    const Punto centro{v.visible.x + v.visible.ancho / 2, v.visible.y + v.visible.alto / 2};
    // Only the centre counts: a control half covered by a later layer is not marked while its
    // centre stays free.
    for (const auto& o : modales)
      if (o.orden > v.orden && contiene(o.visible, centro)) {
        v.marcas += v.marcas.empty() ? "tapado" : ",tapado";
        break;
      }
    // Edges are rounded rather than sizes, so neighbours still meet. At scale 1.5, x 3 and width 3
    // give edges 5 and 9, so width 4; rounding the width by itself would give 5 and overlap the
    // next control.
    const long x0 = std::lround(v.visible.x * e), y0 = std::lround(v.visible.y * e);
    const long x1 = std::lround((v.visible.x + v.visible.ancho) * e);
    const long y1 = std::lround((v.visible.y + v.visible.alto) * e);
    if (x1 <= x0 || y1 <= y0) continue;
    r += std::string(v.clase->volcado);
    r += '\t' + campo(v.id) + '\t' + campo(v.texto);
    r += '\t' + std::to_string(x0) + '\t' + std::to_string(y0) + '\t' + std::to_string(x1 - x0) + '\t' +
         std::to_string(y1 - y0);
    r += '\t' + campo(v.marcas) + '\n';
  }
  return r;
}

// Without the variable, or with it empty, there is no dump.
std::optional<VolcadoDisposicion> VolcadoDisposicion::del_entorno() {
  const char* ruta = std::getenv("TELAR_DISPOSICION");
  if (!ruta || !*ruta) return std::nullopt;
  return VolcadoDisposicion(ruta);
}

void VolcadoDisposicion::tras_presentar(Interfaz& ui) {
  std::string texto = disposicion_en_texto(ui);
  if (escrito_ && *escrito_ == texto) return;
  std::filesystem::path temporal = ruta_;
  // The temporary file sits beside the target, so the rename stays within one directory and
  // readers of the target don't find it half written.
  temporal += ".nuevo";
  {
    std::ofstream f(temporal, std::ios::binary | std::ios::trunc);
    f.write(texto.data(), static_cast<std::streamsize>(texto.size()));
    // Closing comes before the check because buffered data may fail to be written only at that
    // point.
    f.close();
    if (!f) {
      registrar("no se pudo escribir la disposición en " + temporal.string());
      std::error_code ec;
      std::filesystem::remove(temporal, ec);
      return;
    }
  }
  std::error_code ec;
  std::filesystem::rename(temporal, ruta_, ec);
  if (ec) {
    // The message goes first, since the removal below reuses ec and overwrites the error.
    registrar("no se pudo poner la disposición en " + ruta_.string() + ": " + ec.message());
    std::filesystem::remove(temporal, ec);
    return;
  }
  // Remembered only after success, so a failed write is tried again at the next presentation.
  escrito_ = std::move(texto);
}

}  // namespace telar
