#pragma once
// Textos secretos del panel (frases de paso, palabras de la llave raíz): se
// borran con ceros en todo su búfer, lo usado y lo que sobra de la reserva,
// antes de soltar la memoria, en cualquier camino. Se pueden copiar (los
// mensajes del conjunto de herramientas se copian), pero cada copia se borra
// igual al morir.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace panel {

// Pone a cero el búfer entero de `s` (también la reserva sin usar) y lo deja
// vacío.
void borrar_texto(std::string& s) noexcept;
// Cada texto y la reserva de la lista.
void borrar_textos(std::vector<std::string>& v) noexcept;

class TextoSecreto {
 public:
  TextoSecreto() = default;
  explicit TextoSecreto(std::string texto) : t_(std::move(texto)) {}
  TextoSecreto(const TextoSecreto& o) : t_(o.t_) {}
  TextoSecreto(TextoSecreto&& o) noexcept : t_(std::move(o.t_)) { borrar_texto(o.t_); }
  TextoSecreto& operator=(const TextoSecreto& o) {
    if (this != &o) {
      borrar_texto(t_);
      t_ = o.t_;
    }
    return *this;
  }
  TextoSecreto& operator=(TextoSecreto&& o) noexcept {
    if (this != &o) {
      borrar_texto(t_);
      t_.swap(o.t_);
      borrar_texto(o.t_);
    }
    return *this;
  }
  ~TextoSecreto() { borrar_texto(t_); }

  const std::string& texto() const { return t_; }
  std::string_view vista() const { return t_; }
  bool empty() const { return t_.empty(); }
  std::size_t size() const { return t_.size(); }
  void limpiar() noexcept { borrar_texto(t_); }
  bool operator==(const TextoSecreto& o) const { return t_ == o.t_; }

 private:
  std::string t_;
};

// Las palabras de un respaldo de la llave raíz, con las posiciones que el
// usuario debe volver a escribir.
struct PalabrasSecretas {
  std::vector<std::string> palabras;
  std::vector<std::uint32_t> comprobar;

  PalabrasSecretas() = default;
  PalabrasSecretas(std::vector<std::string> p, std::vector<std::uint32_t> c)
      : palabras(std::move(p)), comprobar(std::move(c)) {}
  PalabrasSecretas(const PalabrasSecretas&) = default;
  PalabrasSecretas(PalabrasSecretas&& o) noexcept
      : palabras(std::move(o.palabras)), comprobar(std::move(o.comprobar)) {
    borrar_textos(o.palabras);
  }
  PalabrasSecretas& operator=(const PalabrasSecretas& o) {
    if (this != &o) {
      borrar_textos(palabras);
      palabras = o.palabras;
      comprobar = o.comprobar;
    }
    return *this;
  }
  PalabrasSecretas& operator=(PalabrasSecretas&& o) noexcept {
    if (this != &o) {
      borrar_textos(palabras);
      palabras.swap(o.palabras);
      comprobar = std::move(o.comprobar);
      borrar_textos(o.palabras);
    }
    return *this;
  }
  ~PalabrasSecretas() { borrar_textos(palabras); }
  bool operator==(const PalabrasSecretas&) const = default;
};

}  // namespace panel
