#pragma once
// Las conexiones que aún no probaron una llave, por orden de llegada y por
// origen. Cuestan un descriptor y no dan nada: quien las abre a miles sin
// saludar no debe dejar sin sitio a los equipos de verdad. Con un tope en
// total y otro por origen, la que sobra es siempre la más antigua, nunca la
// que acaba de llegar: un cliente legítimo entra aunque haya miles ociosas, y
// tiene todo el plazo de su saludo para probar su llave.

#include <asio/ip/address.hpp>

#include <algorithm>
#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <utility>

namespace nexo::relay {

// El origen que se cuenta: la dirección IPv4 (también la de una IPv6
// mapeada) o el prefijo /64 de una IPv6, que es lo que un solo cliente suele
// tener entero.
using Origen = std::array<std::uint8_t, 16>;

inline Origen origen_de(const asio::ip::address& a) {
  Origen o{};
  if (a.is_v6() && !a.to_v6().is_v4_mapped()) {
    const auto b = a.to_v6().to_bytes();
    std::copy_n(b.begin(), 8, o.begin());
    return o;
  }
  const auto v4 = a.is_v4() ? a.to_v4() : asio::ip::make_address_v4(asio::ip::v4_mapped, a.to_v6());
  const auto b = v4.to_bytes();
  o[10] = o[11] = 0xFF;  // como una IPv6 mapeada: no se confunde con un prefijo /64
  std::copy(b.begin(), b.end(), o.begin() + 12);
  return o;
}

template <class T>
class Pendientes {
 public:
  Pendientes(std::size_t maximo, std::size_t por_origen)
      : maximo_(std::max<std::size_t>(maximo, 1)), por_origen_maximo_(std::max<std::size_t>(por_origen, 1)) {}

  // Apunta `t`, de `numero` mayor que todos los anteriores. Si con ella se
  // pasa de un tope, saca y devuelve la que hay que cerrar: la más antigua de
  // su origen si es el tope de su origen, la más antigua de todas si es el total.
  std::optional<T> entrar(std::uint64_t numero, const Origen& o, T t) {
    std::optional<T> sobra;
    if (auto it = por_origen_.find(o); it != por_origen_.end() && it->second.size() >= por_origen_maximo_)
      sobra = sacar(*it->second.begin());
    else if (todas_.size() >= maximo_)
      sobra = sacar_mas_antigua();
    todas_.emplace(numero, Entrada{o, std::move(t)});
    por_origen_[o].insert(numero);
    return sobra;
  }

  // Ya probó su llave o se cerró. Sin efecto si no estaba.
  void salir(std::uint64_t numero) { (void)sacar(numero); }

  std::optional<T> sacar_mas_antigua() {
    if (todas_.empty()) return std::nullopt;
    return sacar(todas_.begin()->first);
  }

  std::size_t size() const { return todas_.size(); }

 private:
  struct Entrada {
    Origen origen;
    T t;
  };

  std::optional<T> sacar(std::uint64_t numero) {
    auto it = todas_.find(numero);
    if (it == todas_.end()) return std::nullopt;
    auto o = por_origen_.find(it->second.origen);
    o->second.erase(numero);
    if (o->second.empty()) por_origen_.erase(o);
    T t = std::move(it->second.t);
    todas_.erase(it);
    return t;
  }

  std::size_t maximo_;
  std::size_t por_origen_maximo_;
  std::map<std::uint64_t, Entrada> todas_;  // por número: la primera es la más antigua
  std::map<Origen, std::set<std::uint64_t>> por_origen_;
};

}  // namespace nexo::relay
