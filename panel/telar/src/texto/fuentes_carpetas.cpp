// Catálogo de fuentes leído de carpetas con FreeType (el de Windows, y el de
// las pruebas en Linux).
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_TRUETYPE_TABLES_H

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <optional>
#include <set>
#include <unordered_map>

#include "telar/registro.hpp"
#include "telar/texto/fuentes_sistema.hpp"

namespace telar::escritura {

namespace {

namespace fs = std::filesystem;

std::string minusculas(std::string s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return s;
}

bool es_fuente(const fs::path& p) {
  const std::string e = minusculas(p.extension().string());
  return e == ".ttf" || e == ".otf" || e == ".ttc" || e == ".otc";
}

class FuentesCarpetas final : public FuentesSistema {
 public:
  FuentesCarpetas(std::vector<std::string> carpetas, NombresGenericos nombres) : nombres_(std::move(nombres)) {
    if (FT_Init_FreeType(&ft_) != 0) {
      ft_ = nullptr;
      registrar("no se pudo iniciar FreeType: sin fuentes del sistema");
      return;
    }
    for (const auto& c : carpetas) leer_carpeta(c);
    // Sin ninguna cara el texto no se dibuja: que se sepa por qué.
    if (caras_.empty()) {
      std::string dichas;
      for (const auto& c : carpetas) dichas += (dichas.empty() ? "" : ", ") + c;
      registrar("no hay fuentes en " + (dichas.empty() ? std::string("ninguna carpeta") : dichas) +
                ": el texto no se verá");
    }
    // Orden estable: por familia, luego por ruta, para que la elección no
    // dependa del orden del directorio.
    std::sort(caras_.begin(), caras_.end(), [](const Entrada& a, const Entrada& b) {
      if (a.cara.familia != b.cara.familia) return a.cara.familia < b.cara.familia;
      if (a.cara.ruta != b.cara.ruta) return a.cara.ruta < b.cara.ruta;
      return a.cara.indice < b.cara.indice;
    });
  }
  ~FuentesCarpetas() override {
    for (auto& [ruta, cara] : abiertas_)
      if (cara) FT_Done_Face(cara);
    if (ft_) FT_Done_FreeType(ft_);
  }

  std::vector<CaraSistema> candidatas(const dibujo::Fuente& f) override {
    std::string familia = f.familia;
    const bool mono = familia == "monospace";
    if (familia == "sans-serif") familia = nombres_.sans;
    else if (mono) familia = nombres_.mono;
    std::vector<CaraSistema> r = de_familia(familia, f);
    if (r.empty() && mono) r = sustituta(Clase::Mono, nombres_.mono, f);
    if (r.empty() && familia != nombres_.sans) r = de_familia(nombres_.sans, f);
    // Sin la sans-serif del sistema (un Windows sin Segoe UI, un prefijo
    // de Wine), la que haga sus veces: una sans-serif de las carpetas, no
    // la primera por orden alfabético, que puede ser de adorno.
    if (r.empty()) r = sustituta(Clase::Sans, nombres_.sans, f);
    return r;
  }

  std::vector<CaraSistema> respaldos(char32_t c, const dibujo::Fuente& f) override {
    std::lock_guard g(cerrojo_);
    std::vector<CaraSistema> r;
    auto tiene = [&](const Entrada& e) {
      FT_Face cara = abrir(e.cara);
      return cara && FT_Get_Char_Index(cara, c) != 0;
    };
    for (const auto& nombre : nombres_.respaldo)
      for (const auto& e : mejores(nombre, f))
        if (tiene(*e)) r.push_back(e->cara);
    if (!r.empty()) return r;
    // Cualquiera que lo tenga, la más parecida a una sans-serif del peso y
    // el estilo pedidos primero.
    for (const Entrada* e : por_parecido(Clase::Sans, f))
      if (tiene(*e)) {
        r.push_back(e->cara);
        break;
      }
    return r;
  }

 private:
  // Lo que dice la tabla OS/2 de una cara (su PANOSE y su anchura).
  enum class Clase : std::uint8_t { Otra, Sans, Mono };
  struct Entrada {
    CaraSistema cara;
    Clase clase = Clase::Otra;
    bool anchura_normal = true;
  };

  void leer_carpeta(const std::string& carpeta) {
    std::error_code ec;
    fs::recursive_directory_iterator it(carpeta, fs::directory_options::skip_permission_denied, ec), fin;
    for (; !ec && it != fin; it.increment(ec)) {
      if (!it->is_regular_file(ec) || !es_fuente(it->path())) continue;
      leer_archivo(it->path().string());
    }
  }

  void leer_archivo(const std::string& ruta) {
    FT_Face cara = nullptr;
    FT_Error e = FT_New_Face(ft_, ruta.c_str(), -1, &cara);
    if (e != 0 || !cara) {
      registrar("fuente dañada, se omite: " + ruta + " (FreeType " + std::to_string(e) + ")");
      return;
    }
    const FT_Long n = cara->num_faces;
    FT_Done_Face(cara);
    for (FT_Long i = 0; i < n && i < 64; ++i) {
      if (FT_New_Face(ft_, ruta.c_str(), i, &cara) != 0 || !cara) {
        registrar("fuente dañada, se omite: " + ruta + " cara " + std::to_string(i));
        continue;
      }
      Entrada en;
      en.cara.ruta = ruta;
      en.cara.indice = static_cast<std::uint32_t>(i);
      en.cara.familia = cara->family_name ? cara->family_name : "";
      en.cara.cursiva = (cara->style_flags & FT_STYLE_FLAG_ITALIC) != 0;
      en.cara.peso = (cara->style_flags & FT_STYLE_FLAG_BOLD) ? 700 : 400;
      auto* os2 = static_cast<TT_OS2*>(FT_Get_Sfnt_Table(cara, FT_SFNT_OS2));
      if (os2 && os2->usWeightClass >= 100 && os2->usWeightClass <= 1000) en.cara.peso = os2->usWeightClass;
      if (os2 && os2->usWidthClass >= 1 && os2->usWidthClass <= 9) en.anchura_normal = os2->usWidthClass == 5;
      en.clase = clase_de(cara, os2);
      FT_Done_Face(cara);
      if (!en.cara.familia.empty()) caras_.push_back(std::move(en));
    }
  }

  // PANOSE de texto latino (familia 2): proporción 9 es monoespaciada;
  // remates 11 a 13, sans-serif (normal, obtusa, perpendicular).
  static Clase clase_de(FT_Face cara, const TT_OS2* os2) {
    if (FT_IS_FIXED_WIDTH(cara)) return Clase::Mono;
    if (!os2 || os2->panose[0] != 2) return Clase::Otra;
    if (os2->panose[3] == 9) return Clase::Mono;
    if (os2->panose[1] >= 11 && os2->panose[1] <= 13) return Clase::Sans;
    return Clase::Otra;
  }

  // Lo que se aleja una cara de la pedida: el estilo pesa más que la
  // anchura, y esta más que el peso.
  static int coste(const Entrada& e, const dibujo::Fuente& f) {
    const bool cursiva = f.estilo != dibujo::Estilo::Normal;
    return std::abs(int(e.cara.peso) - int(f.peso)) + (e.cara.cursiva != cursiva ? 10000 : 0) +
           (e.anchura_normal ? 0 : 1000);
  }

  // Todas las caras, primero las de la clase pedida y entre ellas las de
  // menor coste; a igual coste, por familia y ruta.
  std::vector<const Entrada*> por_parecido(Clase clase, const dibujo::Fuente& f) const {
    std::vector<const Entrada*> r;
    for (const auto& e : caras_) r.push_back(&e);
    std::stable_sort(r.begin(), r.end(), [&](const Entrada* a, const Entrada* b) {
      return coste(*a, f) + (a->clase != clase ? 100000 : 0) < coste(*b, f) + (b->clase != clase ? 100000 : 0);
    });
    return r;
  }

  // La familia que hace las veces de una genérica que no está: la de la
  // cara más parecida de esa clase. Se dice una vez por familia que falta.
  std::vector<CaraSistema> sustituta(Clase clase, const std::string& falta, const dibujo::Fuente& f) {
    const auto orden = por_parecido(clase, f);
    if (orden.empty() || orden.front()->clase != clase) return {};
    const std::string familia = orden.front()->cara.familia;
    {
      std::lock_guard g(cerrojo_);
      if (dichas_.insert(falta).second)
        registrar("no está la fuente «" + falta + "»: el texto usa «" + familia + "»");
    }
    return de_familia(familia, f);
  }

  // Las caras de una familia, la del peso más cercano (y el estilo pedido)
  // primero.
  std::vector<const Entrada*> mejores(const std::string& familia, const dibujo::Fuente& f) const {
    std::vector<const Entrada*> r;
    const std::string buscada = minusculas(familia);
    for (const auto& e : caras_)
      if (minusculas(e.cara.familia) == buscada) r.push_back(&e);
    std::stable_sort(r.begin(), r.end(),
                     [&](const Entrada* a, const Entrada* b) { return coste(*a, f) < coste(*b, f); });
    return r;
  }

  std::vector<CaraSistema> de_familia(const std::string& familia, const dibujo::Fuente& f) const {
    std::vector<CaraSistema> r;
    for (const Entrada* e : mejores(familia, f)) r.push_back(e->cara);
    return r;
  }

  FT_Face abrir(const CaraSistema& c) {
    const std::string clave = c.ruta + "#" + std::to_string(c.indice);
    auto it = abiertas_.find(clave);
    if (it != abiertas_.end()) return it->second;
    FT_Face cara = nullptr;
    if (FT_New_Face(ft_, c.ruta.c_str(), c.indice, &cara) != 0) cara = nullptr;
    abiertas_.emplace(clave, cara);
    return cara;
  }

  NombresGenericos nombres_;
  FT_Library ft_ = nullptr;
  std::vector<Entrada> caras_;
  std::mutex cerrojo_;
  std::unordered_map<std::string, FT_Face> abiertas_;
  std::set<std::string> dichas_;  // las familias que faltan, ya registradas
};

}  // namespace

std::unique_ptr<FuentesSistema> fuentes_de_carpetas(std::vector<std::string> carpetas, NombresGenericos nombres) {
  return std::make_unique<FuentesCarpetas>(std::move(carpetas), std::move(nombres));
}

}  // namespace telar::escritura
