/*
 * Builds repeatable keys, bodies and signed declarations around one root key and one fixed
 * instant. A number gives a seed, the seed gives a public key, and the root's public key gives the
 * network id that goes into each body. The body builders return unsigned values that are
 * acceptable around that instant, so a test can alter a field and then pass the result to
 * `firmar`. Signing has to come last, because it covers the serialised body.
 */
#pragma once
// Una red de prueba: llaves deterministas y cuerpos de declaración con el id
// de la red ya puesto, para que cada prueba cambie solo lo que mira.

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "identidad/declaracion.hpp"
#include "identidad/estado.hpp"
#include "identidad/firma.hpp"
#include "tavro_pruebas/reloj_de_pared.hpp"

namespace tavro::identidad::prueba {

inline constexpr std::uint64_t T = 1'000'000'000;  // instante de referencia

// Un reloj de pared parado en T, para quien juzga con un reloj propio.
inline const RelojDePared& reloj_en_T() {
  // Built once, on first use, and kept until the program ends, so the returned reference stays
  // valid. The instant is set before anyone can see the clock.
  static const auto reloj = [] {
    auto r = std::make_unique<tavro::pruebas::RelojDeParedDePrueba>(0);
    r->poner_unix(T);
    return r;
  }();
  return *reloj;
}
inline constexpr std::uint32_t RED_10_8 = 0x0a080000;  // 10.8.0.0

inline std::uint32_t ip(std::uint8_t a, std::uint8_t b, std::uint8_t c, std::uint8_t d) {
  return (std::uint32_t{a} << 24) | (std::uint32_t{b} << 16) | (std::uint32_t{c} << 8) | d;
}

struct Llaves {
  std::array<std::uint8_t, 32> semilla{};
  Bytes32 publica{};
  // Returns a variable-length copy, which lets tests shorten or empty the key in a body.
  proto::Bytes bytes() const { return {publica.begin(), publica.end()}; }
};

inline Llaves llaves(std::uint16_t n) {
  Llaves l;
  l.semilla.fill(0x5a);
  // The number goes in low byte first, so 300 (0x012C) gives 0x2C and 0x01. Equal numbers give the
  // same pair on each call.
  l.semilla[0] = static_cast<std::uint8_t>(n);
  l.semilla[1] = static_cast<std::uint8_t>(n >> 8);
  l.publica = publica_de_semilla(l.semilla);
  return l;
}

template <class M>
proto::Firmado firmar(TipoDeclaracion tipo, const M& cuerpo, const Llaves& firmante) {
  // Does not validate the body, so a deliberately wrong one still gets a genuine signature.
  return firmar_declaracion(tipo, cuerpo.a_bytes(), firmante.semilla);
}

struct RedDePrueba {
  Llaves raiz = llaves(1);
  // Must come after `raiz`: members are initialised in declaration order and the id derives from
  // that key.
  Bytes32 id = EstadoRed::nuevo(raiz.publica).id_red();

  EstadoRed vacio() const { return EstadoRed::nuevo(raiz.publica); }
  proto::Bytes id_bytes() const { return {id.begin(), id.end()}; }

  proto::Red red(std::uint64_t version = 1) const {
    proto::Red r;
    r.id_red = id_bytes();
    r.version = version;
    r.nombre = "casa";
    r.dominio = "casa.internal";
    r.ipv4_red = RED_10_8;
    r.ipv4_prefijo = 24;
    return r;
  }
  proto::Miembro miembro(const Llaves& equipo, std::string nombre, std::uint64_t serie = 1) const {
    proto::Miembro m;
    m.id_red = id_bytes();
    m.equipo = equipo.bytes();
    m.nombre = std::move(nombre);
    m.emitido = T - 1000;
    m.caduca = T + 86400 * 30;
    m.serie = serie;
    return m;
  }
  proto::Admin admin(const Llaves& llave, std::vector<std::uint32_t> alcance = {},
                     std::vector<std::int32_t> acciones = {1, 2, 3}, std::uint64_t serie = 1) const {
    proto::Admin a;
    a.id_red = id_bytes();
    a.llave = llave.bytes();
    a.nombre = "ana";
    a.etiquetas = std::move(alcance);
    a.emitido = T - 10000;
    // Outlasts the 30 days of a default member, so ana's certificates fit within her delegation.
    // An empty `alcance` means no label limit.
    a.caduca = T + 86400 * 365;
    a.serie = serie;
    a.acciones = std::move(acciones);
    return a;
  }
  proto::Revocacion revocacion(const Llaves& llave, std::uint64_t fecha = T) const {
    proto::Revocacion r;
    r.id_red = id_bytes();
    r.llave = llave.bytes();
    r.fecha = fecha;
    return r;
  }
  proto::Recurso recurso(std::uint8_t n, const Llaves& pasarela, std::uint32_t en_red, std::uint64_t serie = 1) const {
    proto::Recurso r;
    r.id_red = id_bytes();
    // `n` varies id, name and real address together: 1 gives "impresora1" at 192.168.1.1.
    r.id.assign(32, n);
    r.nombre = "impresora" + std::to_string(n);
    r.pasarela = pasarela.bytes();
    r.direccion = ip(192, 168, 1, n);
    r.ipv4 = en_red;
    r.serie = serie;
    return r;
  }
  proto::Politica politica(std::uint64_t version = 1) const {
    proto::Politica p;
    p.id_red = id_bytes();
    p.version = version;
    return p;
  }

  proto::Firmado doc(std::uint64_t version = 1) const { return firmar(TipoDeclaracion::documento, red(version), raiz); }

  // La rotación hacia una red nueva de raíz `nueva` que solo trae su documento.
  proto::Firmado rotacion(const Llaves& nueva) const {
    // Replaces both defaults, so the new document carries the new id and is signed by `nueva`,
    // while the rotation around it is signed by the old root.
    const RedDePrueba otra{nueva, EstadoRed::nuevo(nueva.publica).id_red()};
    proto::Rotacion r;
    r.id_red = id_bytes();
    r.nueva = proto::Estado{};
    r.nueva->raiz = nueva.bytes();
    r.nueva->declaraciones = {otra.doc()};
    r.fecha = T;
    return firmar(TipoDeclaracion::rotacion, r, raiz);
  }
};

}  // namespace tavro::identidad::prueba
