#include "llave/frase.hpp"

#include <cstdlib>
#include <cstring>

#include "consola/entrada.hpp"
#include "consola/modo.hpp"
#include "consola/sin_eco.hpp"
#include <fmt/format.h>

namespace tavro::llave {

namespace {

Error error_de_lectura(Error causa) { return std::move(causa).contexto("no se pudo leer la frase"); }

Error frase_corta() {
  return Error::mensaje(fmt::format("la frase debe tener al menos {} caracteres", LARGO_MINIMO_FRASE));
}

bool utf8_valido(const unsigned char* p, std::size_t n) {
  for (std::size_t i = 0; i < n;) {
    const unsigned char c = p[i];
    std::size_t extra;
    char32_t v;
    if (c < 0x80) { ++i; continue; }
    if ((c & 0xE0) == 0xC0) { extra = 1; v = c & 0x1F; }
    else if ((c & 0xF0) == 0xE0) { extra = 2; v = c & 0x0F; }
    else if ((c & 0xF8) == 0xF0) { extra = 3; v = c & 0x07; }
    else return false;
    for (std::size_t k = 1; k <= extra; ++k) {
      if (i + k >= n || (p[i + k] & 0xC0) != 0x80) return false;
      v = (v << 6) | (p[i + k] & 0x3F);
    }
    static constexpr char32_t minimo[] = {0, 0x80, 0x800, 0x10000};
    if (v < minimo[extra] || v > 0x10FFFF || (v >= 0xD800 && v <= 0xDFFF)) return false;
    i += extra + 1;
  }
  return true;
}

class DelProceso final : public FuentesFrase {
 public:
  bool por_stdin() override { return consola::frase_por_stdin(); }
  Resultado<std::optional<Secreto>> linea_stdin() override { return consola::lector_stdin().siguiente(256); }
  std::optional<Secreto> variable() override {
    const char* v = std::getenv("TAVRO_FRASE");
    if (v == nullptr) return std::nullopt;
    const auto n = std::strlen(v);
    if (!utf8_valido(reinterpret_cast<const unsigned char*>(v), n)) return std::nullopt;
    return Secreto(std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(v), n));
  }
  Resultado<Secreto> preguntar(std::string_view texto) override { return consola::preguntar_sin_eco(texto); }
};

}  // namespace

std::size_t caracteres(std::span<const std::uint8_t> utf8) {
  std::size_t n = 0;
  for (auto b : utf8)
    if ((b & 0xC0) != 0x80) ++n;
  return n;
}

FuentesFrase& fuentes_del_proceso() {
  static DelProceso fuentes;
  return fuentes;
}

Resultado<Secreto> leer_frase(bool crear, FuentesFrase& fuentes) {
  Secreto frase;
  if (fuentes.por_stdin()) {
    auto linea = fuentes.linea_stdin();
    if (!linea) return error_de_lectura(std::move(linea).error());
    if (!linea->has_value()) return error_de_lectura(Error::mensaje("la entrada terminó"));
    frase = std::move(**linea);
    std::size_t largo = frase.size();
    while (largo > 0 && (frase[largo - 1] == '\n' || frase[largo - 1] == '\r')) --largo;
    frase.redimensionar(largo);
  } else if (auto v = fuentes.variable()) {
    frase = std::move(*v);
  } else {
    auto primera = fuentes.preguntar("Frase de la llave: ");
    if (!primera) return error_de_lectura(std::move(primera).error());
    if (!crear) return std::move(primera).valor();
    if (caracteres(primera->bytes()) < LARGO_MINIMO_FRASE) return frase_corta();
    auto repetida = fuentes.preguntar("Repite la frase: ");
    if (!repetida) return error_de_lectura(std::move(repetida).error());
    const bool iguales = repetida->size() == primera->size() &&
                         std::memcmp(repetida->data(), primera->data(), primera->size()) == 0;
    if (!iguales) return Error::mensaje("las frases no coinciden");
    return std::move(primera).valor();
  }
  if (crear && caracteres(frase.bytes()) < LARGO_MINIMO_FRASE) return frase_corta();
  return frase;
}

}  // namespace tavro::llave
