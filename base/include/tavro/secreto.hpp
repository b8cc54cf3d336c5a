#pragma once
// Búfer de material secreto: se borra con ceros antes de liberarse, en todos
// los caminos. Solo se mueve; copiarlo sería dejar otra copia sin borrar.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace tavro {

// Pone a cero la memoria de forma que el compilador no pueda omitirlo.
void borrar_memoria(void* datos, std::size_t largo) noexcept;
inline void borrar(std::string& s) noexcept { borrar_memoria(s.data(), s.size()); s.clear(); }
inline void borrar(std::vector<std::uint8_t>& v) noexcept { borrar_memoria(v.data(), v.size()); v.clear(); }

class Secreto {
 public:
  Secreto() = default;
  explicit Secreto(std::size_t largo) : datos_(largo, 0) {}
  explicit Secreto(std::span<const std::uint8_t> bytes) : datos_(bytes.begin(), bytes.end()) {}
  Secreto(const Secreto&) = delete;
  Secreto& operator=(const Secreto&) = delete;
  Secreto(Secreto&& otro) noexcept : datos_(std::move(otro.datos_)) { otro.datos_.clear(); }
  Secreto& operator=(Secreto&& otro) noexcept {
    if (this != &otro) {
      limpiar();
      datos_ = std::move(otro.datos_);
      otro.datos_.clear();
    }
    return *this;
  }
  ~Secreto() { limpiar(); }

  std::uint8_t* data() { return datos_.data(); }
  const std::uint8_t* data() const { return datos_.data(); }
  std::size_t size() const { return datos_.size(); }
  bool empty() const { return datos_.empty(); }
  std::span<std::uint8_t> bytes() { return datos_; }
  std::span<const std::uint8_t> bytes() const { return datos_; }
  std::uint8_t& operator[](std::size_t i) { return datos_[i]; }
  const std::uint8_t& operator[](std::size_t i) const { return datos_[i]; }

  // Cambia el tamaño sin dejar copias: reserva nueva, copia y borra la vieja.
  void redimensionar(std::size_t largo);
  void limpiar() noexcept { borrar(datos_); }

 private:
  std::vector<std::uint8_t> datos_;
};

}  // namespace tavro
