// Qué renueva el nodo de control y hasta cuándo.

#include <gtest/gtest.h>

#include "identidad/derivaciones.hpp"
#include "identidad/pruebas/red_de_prueba.hpp"
#include "identidad/renovacion.hpp"

namespace tavro::identidad {
namespace {

using namespace prueba;

constexpr std::uint64_t DIA = 86400;

TEST(Renovacion, Umbral) {
  const std::uint64_t f = 30 * DIA;
  // Value 0 gives the lowest threshold, a third of the period: 864000 s out of 2592000.
  EXPECT_EQ(umbral_de_renovacion(f, 0), 10 * DIA);
  // 10 días más 5 días × 65535 / 65536 redondeado: 7 s menos que 15 días.
  EXPECT_EQ(umbral_de_renovacion(f, 65535), 15 * DIA - 7);
}

class Renovar : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(*estado.aplicar_declaracion(red.doc(), T)); }
  // Applies at T, so the dates must be acceptable then, even if the test later asks about another
  // instant. A failed assertion leaves only this helper, not the calling test.
  void miembro(const Llaves& equipo, std::uint64_t emitido, std::uint64_t caduca, std::vector<std::uint32_t> etiquetas,
               const Llaves& firmante) {
    auto m = red.miembro(equipo, "e" + std::to_string(equipo.semilla[0]));
    m.emitido = emitido;
    m.caduca = caduca;
    m.etiquetas = std::move(etiquetas);
    const auto r = estado.aplicar_declaracion(firmar(TipoDeclaracion::miembro, m, firmante), T);
    // Asks for the error text only when there is an error.
    ASSERT_TRUE(r.ok() && *r) << (r.ok() ? "" : r.error().texto());
  }
  RedDePrueba red;
  EstadoRed estado = red.vacio();
};

TEST_F(Renovar, CuandoYHastaCuando) {
  const Llaves e = llaves(60);
  const std::uint64_t caduca = T + 20 * DIA;
  miembro(e, caduca - 30 * DIA, caduca, {}, red.raiz);
  // Derived from the key, so the test computes it instead of fixing a number; it lies between 10
  // and 15 days.
  const auto umbral = umbral_de_renovacion(30 * DIA, valor_de_renovacion(e.publica));
  const std::uint64_t justo = caduca - umbral;  // el resto es igual al umbral: todavía no
  EXPECT_TRUE(renovaciones_pendientes(estado, justo, std::nullopt).empty());
  const auto r = renovaciones_pendientes(estado, justo + 1, std::nullopt);
  ASSERT_EQ(r.size(), 1u);
  EXPECT_EQ(r[0].certificado.equipo, e.publica);
  // The new period counts from the moment of renewal, not from the old expiry.
  EXPECT_EQ(r[0].caduca_nueva, justo + 1 + 30 * DIA);
  // El límite acota la caducidad nueva; alcanzado, ya no se renueva.
  EXPECT_EQ(renovaciones_pendientes(estado, justo + 1, std::nullopt, caduca + 5)[0].caduca_nueva, caduca + 5);
  // A limit equal to the current expiry would gain nothing, so the list is empty.
  EXPECT_TRUE(renovaciones_pendientes(estado, justo + 1, std::nullopt, caduca).empty());
}

TEST_F(Renovar, LargosAlcancesYNoVigentes) {
  const Llaves largo = llaves(61), fuera = llaves(62), revocado = llaves(63), caducado = llaves(64);
  // Un certificado de 90 días usa f = 30 días: se renueva en sus últimos 10 a 15 días y recibe 30.
  miembro(largo, T - 80 * DIA, T + 10 * DIA - 1, {1}, red.raiz);
  // One day left makes it due whatever its key, so label 2 is the only thing that can exclude it.
  miembro(fuera, T - 29 * DIA, T + DIA, {2}, red.raiz);
  miembro(revocado, T - 29 * DIA, T + DIA, {1}, red.raiz);
  // Already expired at T, yet still accepted when applied there; by T + 301 it is 302 s past its
  // end and no longer counts.
  miembro(caducado, T - 29 * DIA, T - 1, {1}, red.raiz);
  ASSERT_TRUE(*estado.aplicar_declaracion(firmar(TipoDeclaracion::revocacion, red.revocacion(revocado), red.raiz), T));
  const std::vector<std::uint32_t> alcance{1};
  // At this instant `largo` has 10 days less 302 s left, below even the lowest threshold, so the
  // result does not depend on its key.
  const auto r = renovaciones_pendientes(estado, T + 301, std::span<const std::uint32_t>(alcance));
  ASSERT_EQ(r.size(), 1u);
  EXPECT_EQ(r[0].certificado.equipo, largo.publica);
  EXPECT_EQ(r[0].caduca_nueva, T + 301 + 30 * DIA);
  // Without a scope `fuera` joins `largo`; the revoked and expired ones stay out.
  EXPECT_EQ(renovaciones_pendientes(estado, T + 301, std::nullopt).size(), 2u);
}

}  // namespace
}  // namespace tavro::identidad
