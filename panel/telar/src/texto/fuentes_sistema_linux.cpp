// Las fuentes de Linux: fontconfig elige la familia sans-serif y la
// monoespaciada del sistema y, para un carácter que falte, las que lo tengan.
#include <fontconfig/fontconfig.h>

#include <mutex>

#include "telar/registro.hpp"
#include "telar/texto/fuentes_sistema.hpp"

namespace telar::escritura {

namespace {

// The rest of the program counts weight on the OpenType scale and fontconfig on its own, so
// regular 400 becomes 80 and bold 700 becomes 200. The way back is FcWeightToOpenType in buscar.
int peso_fc(std::uint16_t peso) { return FcWeightFromOpenType(peso); }

class FuentesFontconfig final : public FuentesSistema {
 public:
  // The configuration belongs to this object and is released in the destructor. If it comes back
  // null, the object still works, but buscar returns an empty list.
  FuentesFontconfig() : config_(FcInitLoadConfigAndFonts()) {
    if (!config_) registrar("fontconfig no arrancó: sin fuentes del sistema");
  }
  ~FuentesFontconfig() override {
    if (config_) FcConfigDestroy(config_);
  }

  std::vector<CaraSistema> candidatas(const dibujo::Fuente& f) override {
    return buscar(f, nullptr, 8);
  }

  std::vector<CaraSistema> respaldos(char32_t c, const dibujo::Fuente& f) override {
    // The set must outlive the call to buscar, which uses it twice: as a wish in the pattern and
    // as a test on each result.
    FcCharSet* cs = FcCharSetCreate();
    FcCharSetAddChar(cs, c);
    auto r = buscar(f, cs, 4);
    FcCharSetDestroy(cs);
    return r;
  }

 private:
  // Las caras que fontconfig ordena para la fuente; con un juego de
  // caracteres, solo las que lo cubren.
  std::vector<CaraSistema> buscar(const dibujo::Fuente& f, FcCharSet* caracteres, std::size_t maximo) {
    std::lock_guard g(cerrojo_);
    std::vector<CaraSistema> r;
    if (!config_) return r;
    FcPattern* p = FcPatternCreate();
    FcPatternAddString(p, FC_FAMILY, reinterpret_cast<const FcChar8*>(f.familia.c_str()));
    FcPatternAddInteger(p, FC_WEIGHT, peso_fc(f.peso));
    FcPatternAddInteger(p, FC_SLANT, f.estilo == dibujo::Estilo::Normal ? FC_SLANT_ROMAN : FC_SLANT_ITALIC);
    if (caracteres) FcPatternAddCharSet(p, FC_CHARSET, caracteres);
    // The user's configuration rules go in first, then the defaults for whatever is still unset.
    // FcFontSort expects a pattern that has been through both.
    FcConfigSubstitute(config_, p, FcMatchPattern);
    FcDefaultSubstitute(p);
    FcResult res;
    // FcFalse keeps faces that add no new characters, so the list can be long and maximo is what
    // cuts it.
    FcFontSet* juego = FcFontSort(config_, p, FcFalse, nullptr, &res);
    if (juego) {
      for (int i = 0; i < juego->nfont && r.size() < maximo; ++i) {
        FcPattern* q = juego->fonts[i];
        FcChar8* archivo = nullptr;
        if (FcPatternGetString(q, FC_FILE, 0, &archivo) != FcResultMatch) continue;
        if (caracteres) {
          FcCharSet* cs = nullptr;
          // For the sort, the character set is a preference and not a filter, so a face lacking
          // the character can still be listed and has to be discarded here.
          if (FcPatternGetCharSet(q, FC_CHARSET, 0, &cs) != FcResultMatch || !FcCharSetIsSubset(caracteres, cs))
            continue;
        }
        CaraSistema c;
        c.ruta = reinterpret_cast<const char*>(archivo);
        // These values stand when the pattern lacks the property: first face of the file, regular
        // weight, upright.
        int indice = 0, peso = FC_WEIGHT_REGULAR, inclinacion = FC_SLANT_ROMAN;
        FcPatternGetInteger(q, FC_INDEX, 0, &indice);
        FcPatternGetInteger(q, FC_WEIGHT, 0, &peso);
        FcPatternGetInteger(q, FC_SLANT, 0, &inclinacion);
        FcChar8* familia = nullptr;
        if (FcPatternGetString(q, FC_FAMILY, 0, &familia) == FcResultMatch)
          c.familia = reinterpret_cast<const char*>(familia);
        c.indice = static_cast<std::uint32_t>(indice);
        c.peso = static_cast<std::uint16_t>(FcWeightToOpenType(peso));
        // Oblique faces count as italic too, since anything other than roman does.
        c.cursiva = inclinacion != FC_SLANT_ROMAN;
        r.push_back(std::move(c));
      }
      // The strings read above point into this set; they were copied into r before it goes.
      FcFontSetDestroy(juego);
    }
    FcPatternDestroy(p);
    return r;
  }

  FcConfig* config_ = nullptr;
  std::mutex cerrojo_;
};

}  // namespace

std::unique_ptr<FuentesSistema> fuentes_del_sistema() { return std::make_unique<FuentesFontconfig>(); }

}  // namespace telar::escritura
