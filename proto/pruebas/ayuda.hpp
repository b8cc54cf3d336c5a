#pragma once
// Ayudas de las pruebas del protocolo: bytes desde hexadecimal y una tabla de
// ejemplos de bytes que se comprueban en los dos sentidos.

#include <gtest/gtest.h>

#include <cctype>
#include <functional>
#include <string>
#include <string_view>

#include "proto/cable.hpp"
#include "tavro/hex.hpp"

namespace proto::prueba {

// "0a 00 ff" -> {0x0a, 0x00, 0xff}; los espacios y la caja no cuentan.
inline Bytes hex(std::string_view s) {
  std::string cifras;
  for (char c : s) {
    const auto u = static_cast<unsigned char>(c);
    if (!std::isspace(u)) cifras.push_back(static_cast<char>(std::tolower(u)));
  }
  auto b = tavro::de_hex(cifras);
  if (!b) {
    ADD_FAILURE() << "hexadecimal de prueba mal escrito «" << s << "»: " << b.error().texto();
    return {};
  }
  return std::move(b).valor();
}

// Los bytes en hexadecimal con un espacio entre byte y byte, para leer las
// diferencias.
inline std::string a_hex(const Bytes& b) {
  const std::string seguido = tavro::a_hex(b);
  std::string s;
  for (std::size_t i = 0; i < seguido.size(); i += 2) {
    if (i > 0) s += ' ';
    s.append(seguido, i, 2);
  }
  return s;
}

inline Bytes texto(std::string_view s) { return Bytes(s.begin(), s.end()); }
inline Bytes repetir(std::uint8_t byte, std::size_t n) { return Bytes(n, byte); }
inline Bytes operator+(Bytes a, const Bytes& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// Un ejemplo de bytes: la codificación del mensaje es exactamente `esperado`,
// su largo coincide, y `esperado` se decodifica de vuelta en el mismo mensaje.
struct Ejemplo {
  std::string nombre;
  Bytes esperado;
  bool solo_lectura = false;
  std::function<Bytes()> codificar;
  std::function<std::size_t()> largo;
  std::function<bool(const Bytes&)> vuelve;
};

template <class M>
Ejemplo ejemplo(std::string nombre, M mensaje, Bytes esperado) {
  return Ejemplo{std::move(nombre), std::move(esperado), false, [mensaje] { return mensaje.a_bytes(); },
                 [mensaje] { return mensaje.largo(); },
                 [mensaje](const Bytes& b) {
                   auto r = M::decodificar(b);
                   return r.ok() && *r == mensaje;
                 }};
}

// Solo en un sentido: `datos` se decodifica como `mensaje` (formas que un
// codificador propio no produce, como campos desconocidos o repetidos).
template <class M>
Ejemplo lectura(std::string nombre, Bytes datos, M mensaje) {
  Ejemplo e = ejemplo(std::move(nombre), std::move(mensaje), std::move(datos));
  e.solo_lectura = true;
  return e;
}

inline void comprobar(const std::vector<Ejemplo>& ejemplos) {
  for (const auto& e : ejemplos) {
    SCOPED_TRACE(e.nombre);
    if (!e.solo_lectura) {
      EXPECT_EQ(a_hex(e.codificar()), a_hex(e.esperado));
      EXPECT_EQ(e.largo(), e.esperado.size());
    }
    EXPECT_TRUE(e.vuelve(e.esperado));
  }
}

}  // namespace proto::prueba
