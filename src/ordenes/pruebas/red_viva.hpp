/*
 * Builds in memory a signed network called «casa» for tests to work on. Constructing a RedViva
 * creates the state from a fixed root seed and applies a signed network document to it; alta then
 * adds members certified by that same root. The seeds are fixed, so the keys repeat between runs,
 * while expiry is counted from the current clock.
 */
#pragma once
// Una red de prueba con certificados vigentes ahora mismo: las órdenes miran
// la hora del sistema.

#include <array>
#include <optional>
#include <string>

#include "identidad/declaracion.hpp"
#include "identidad/emision.hpp"
#include "identidad/estado.hpp"
#include "identidad/firma.hpp"
#include "identidad/tiempo.hpp"

namespace tavro::ordenes::prueba {

inline std::array<std::uint8_t, 32> semilla(std::uint8_t n) {
  std::array<std::uint8_t, 32> s{};
  s.fill(0x33);
  s[0] = n;
  return s;
}

inline identidad::Bytes32 llave(std::uint8_t n) { return identidad::publica_de_semilla(semilla(n)); }

struct RedViva {
  // Must stay declared before estado: members initialise in declaration order, and estado derives
  // its root from this seed.
  std::array<std::uint8_t, 32> semilla_raiz = semilla(1);
  identidad::EstadoRed estado = identidad::EstadoRed::nuevo(identidad::publica_de_semilla(semilla_raiz));

  RedViva() {
    proto::Red r;
    r.id_red.assign(estado.id_red().begin(), estado.id_red().end());
    r.version = 1;
    r.nombre = "casa";
    r.dominio = "casa.internal";
    r.ipv4_red = 0x0a080000;  // 10.8.0.0/24
    r.ipv4_prefijo = 24;
    (void)estado.aplicar_declaracion(
        identidad::firmar_declaracion(identidad::TipoDeclaracion::documento, r.a_bytes(), semilla_raiz),
        identidad::ahora_unix());
  }

  // Certifica el equipo de la semilla `n` con la raíz.
  identidad::Bytes32 alta(const std::string& nombre, std::uint8_t n, std::optional<std::uint32_t> ipv4 = {}) {
    identidad::PeticionMiembro p;
    p.equipo = llave(n);
    p.nombre = nombre;
    p.ipv4 = ipv4;
    // 86400 × 30 = 2,592,000 seconds, thirty days from now.
    p.caduca = identidad::ahora_unix() + 86400 * 30;
    (void)identidad::emitir_miembro(estado, semilla_raiz, p);
    return p.equipo;
  }
};

}  // namespace tavro::ordenes::prueba
