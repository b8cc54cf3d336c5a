#pragma once
// Lo que devuelve una lectura o una orden del panel: el valor o un texto de
// error para las personas, escrito donde ocurrió el fallo y llevado tal cual
// hasta la actualización. `Lectura` añade el tercer estado de lo que aún no
// se cargó.

#include <string>
#include <utility>
#include <variant>

namespace panel {

struct Fallo {
  std::string texto;
  bool operator==(const Fallo&) const = default;
};

template <class T>
class Respuesta {
 public:
  Respuesta(T valor) : v_(std::in_place_index<0>, std::move(valor)) {}
  Respuesta(Fallo f) : v_(std::in_place_index<1>, std::move(f)) {}
  static Respuesta bien(T valor) { return Respuesta(std::move(valor)); }
  static Respuesta mal(std::string texto) { return Respuesta(Fallo{std::move(texto)}); }

  bool ok() const { return v_.index() == 0; }
  const T* valor() const { return std::get_if<0>(&v_); }
  T* valor() { return std::get_if<0>(&v_); }
  const std::string* error() const {
    const Fallo* f = std::get_if<1>(&v_);
    return f ? &f->texto : nullptr;
  }
  bool operator==(const Respuesta&) const = default;

 private:
  std::variant<T, Fallo> v_;
};

// Sin cargar, un valor o un texto de error.
template <class T>
class Lectura {
 public:
  Lectura() = default;
  Lectura(Respuesta<T> r) {
    if (T* v = r.valor()) v_.template emplace<1>(std::move(*v));
    else v_.template emplace<2>(Fallo{*r.error()});
  }
  bool cargada() const { return v_.index() != 0; }
  const T* valor() const { return std::get_if<1>(&v_); }
  const std::string* error() const {
    const Fallo* f = std::get_if<2>(&v_);
    return f ? &f->texto : nullptr;
  }
  void olvidar() { v_.template emplace<0>(); }
  bool operator==(const Lectura&) const = default;

 private:
  std::variant<std::monostate, T, Fallo> v_;
};

// La línea de aviso: el texto de éxito o el de error de la última orden.
struct Aviso {
  bool exito = false;
  std::string texto;
  bool operator==(const Aviso&) const = default;
};

}  // namespace panel
