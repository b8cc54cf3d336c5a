/*
 * Obtains the phrase for a key from standard input, an environment variable or a prompt without
 * echo, in that order. leer_frase sees the sources only through FuentesFrase, so a caller can
 * supply others. When a key is being created it also enforces a minimum length.
 */
#include "llave/frase.hpp"

#include <cstdlib>
#include <cstring>

#include "consola/entrada.hpp"
#include "consola/modo.hpp"
#include "consola/sin_eco.hpp"
#include "tavro/unicode.hpp"
#include <fmt/format.h>

namespace tavro::llave {

namespace {

Error error_de_lectura(Error causa) { return std::move(causa).contexto("no se pudo leer la frase"); }

Error frase_corta() {
  return Error::mensaje(fmt::format("la frase debe tener al menos {} caracteres", LARGO_MINIMO_FRASE));
}

class DelProceso final : public FuentesFrase {
 public:
  bool por_stdin() override { return consola::frase_por_stdin(); }
  Resultado<std::optional<Secreto>> linea_stdin() override { return consola::lector_stdin().siguiente(256); }
  std::optional<Secreto> variable() override {
    const char* v = std::getenv("TAVRO_FRASE");
    if (v == nullptr) return std::nullopt;
    const auto n = std::strlen(v);
    // A value that is not valid UTF-8 counts as absent, so leer_frase goes on to the prompt.
    if (!unicode::utf8_valido(std::string_view(v, n))) return std::nullopt;
    return Secreto(std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(v), n));
  }
  Resultado<Secreto> preguntar(std::string_view texto) override { return consola::preguntar_sin_eco(texto); }
};

}  // namespace

std::size_t caracteres(std::span<const std::uint8_t> utf8) {
  return unicode::escalares(std::string_view(reinterpret_cast<const char*>(utf8.data()), utf8.size()));
}

FuentesFrase& fuentes_del_proceso() {
  // Built on the first call and kept until the process ends, so the returned reference stays
  // valid.
  static DelProceso fuentes;
  return fuentes;
}

Resultado<Secreto> leer_frase(bool crear, FuentesFrase& fuentes) {
  Secreto frase;
  if (fuentes.por_stdin()) {
    auto linea = fuentes.linea_stdin();
    if (!linea) return error_de_lectura(std::move(linea).error());
    // A successful read can still hold no line: that is the end of the input, not an empty phrase.
    if (!linea->has_value()) return error_de_lectura(Error::mensaje("la entrada terminó"));
    frase = std::move(**linea);
    // Only line endings are removed, so "abc\r\n" shrinks from 5 bytes to 3 and trailing spaces
    // remain part of the phrase.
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
    // The sizes are compared first because memcmp reads primera->size() bytes from both.
    const bool iguales = repetida->size() == primera->size() &&
                         std::memcmp(repetida->data(), primera->data(), primera->size()) == 0;
    if (!iguales) return Error::mensaje("las frases no coinciden");
    return std::move(primera).valor();
  }
  // Covers standard input and the variable; the prompt branch has already returned.
  if (crear && caracteres(frase.bytes()) < LARGO_MINIMO_FRASE) return frase_corta();
  return frase;
}

}  // namespace tavro::llave
