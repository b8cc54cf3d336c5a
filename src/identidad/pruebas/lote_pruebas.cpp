// Lotes: el orden fijo por tipo, lo que informa cada lote, la compactación de
// los hashes conocidos y la poda por días UTC.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "identidad/firma.hpp"
#include "identidad/pruebas/red_de_prueba.hpp"
#include "tavro/id_corto.hpp"

namespace tavro::identidad {
namespace {

using namespace prueba;

class Lote : public ::testing::Test {
 protected:
  RedDePrueba red;
  EstadoRed estado = red.vacio();
  Llaves ana = llaves(2), pc = llaves(10);
};

TEST_F(Lote, LoQueDependeVaDespuesDeLoQueNecesita) {
  auto m = red.miembro(pc, "pc");
  m.ipv4 = ip(10, 8, 0, 7);
  const auto miembro = firmar(TipoDeclaracion::miembro, m, ana);
  const auto admin = firmar(TipoDeclaracion::admin, red.admin(ana), red.raiz);
  const auto doc = red.doc();
  const auto r = estado.aplicar_lote({miembro, admin, doc}, T);
  EXPECT_EQ(r.aceptadas, (std::vector<proto::Firmado>{doc, admin, miembro}));
  EXPECT_TRUE(r.rechazadas.empty());
  EXPECT_NE(estado.miembro_vigente(pc.publica, T), nullptr);
}

TEST_F(Lote, RevocacionDeLaRaizAntesQueLasDeAdministradoresYRotacionAlFinal) {
  ASSERT_EQ(estado.aplicar_declaraciones({red.doc(), firmar(TipoDeclaracion::admin, red.admin(ana), red.raiz),
                                          firmar(TipoDeclaracion::miembro, red.miembro(llaves(11), "nas"), red.raiz)},
                                         T),
            3u);
  const auto de_ana = firmar(TipoDeclaracion::miembro, red.miembro(pc, "pc"), ana);
  const auto rev_ana = firmar(TipoDeclaracion::revocacion, red.revocacion(ana, T - 2000), red.raiz);
  const auto ana_tarde = firmar(TipoDeclaracion::revocacion, red.revocacion(llaves(11), T - 1000), ana);
  const auto rotacion = red.rotacion(llaves(50));

  const auto r = estado.aplicar_lote({rotacion, ana_tarde, rev_ana, de_ana}, T);
  // El certificado (2) va antes que la revocación de la raíz (3), que va antes
  // que la de ana (4), y la rotación (5) cierra.
  EXPECT_EQ(r.aceptadas, (std::vector<proto::Firmado>{de_ana, rev_ana, rotacion}));
  ASSERT_EQ(r.rechazadas.size(), 1u);
  EXPECT_EQ(r.rechazadas[0].firmante, ana.bytes());
  EXPECT_EQ(r.rechazadas[0].tipo, 5u);
  EXPECT_EQ(r.rechazadas[0].motivo, "sin permiso para revocar " + id_corto(llaves(11).publica));
  EXPECT_TRUE(estado.cerrada());
}

TEST_F(Lote, CadaListaSoloLoQueLeToca) {
  ASSERT_TRUE(*estado.aplicar_declaracion(red.doc(), T));
  auto ajena = red.red(2);
  ajena.id_red.assign(32, 9);
  const auto otra_red = firmar(TipoDeclaracion::documento, ajena, red.raiz);
  const auto repetida = red.doc();
  const auto r = estado.aplicar_lote({otra_red, repetida}, T);
  EXPECT_TRUE(r.aceptadas.empty());
  EXPECT_TRUE(r.rechazadas.empty());
  const auto vacio = estado.aplicar_lote({}, T);
  EXPECT_TRUE(vacio.aceptadas.empty() && vacio.rechazadas.empty());
  // Un rechazo de autoridad sí sale, con la cadena entera.
  const auto firma_mala = [&] { auto f = red.doc(3); f.firma[1] ^= 1; return f; }();
  const auto r2 = estado.aplicar_lote({firma_mala}, T);
  ASSERT_EQ(r2.rechazadas.size(), 1u);
  EXPECT_EQ(r2.rechazadas[0].motivo, "firma inválida");
  EXPECT_EQ(r2.rechazadas[0].tipo, 1u);
}

TEST_F(Lote, LaCompactacionDejaSoloLosHashesDeLoGuardado) {
  ASSERT_TRUE(*estado.aplicar_declaracion(red.doc(), T));
  std::vector<proto::Firmado> versiones;
  for (std::uint64_t v = 2; v < 100; ++v) versiones.push_back(red.doc(v));
  // Cada versión del documento sustituye a la anterior: quedan 99 hashes
  // conocidos con una sola declaración guardada, por encima de 2 × 0 + 70.
  estado.aplicar_lote(versiones, T);
  EXPECT_EQ(estado.conocidas().size(), 1u);
  EXPECT_TRUE(estado.conocidas().count(hash_de_declaracion(red.doc(99))));
  // Por debajo del límite no se compacta.
  estado.aplicar_lote({red.doc(100), red.doc(101)}, T);
  EXPECT_EQ(estado.conocidas().size(), 3u);
}

// Los límites de día de la poda: caduca a las 12:00 UTC del día D se poda
// desde el primer segundo del día D + 2; a las 23:58 (el margen llega al día
// D + 1), desde el primer segundo de D + 3. Un revocado no se poda nunca.
TEST_F(Lote, PodaPorDiasUtc) {
  constexpr std::uint64_t DIA = 86400, D = 12000;
  struct Caso { std::uint64_t caduca, primer_dia_podado; };
  const Caso casos[] = {{D * DIA + 12 * 3600, D + 2}, {D * DIA + 23 * 3600 + 58 * 60, D + 3}};
  for (const auto& c : casos) {
    auto e = red.vacio();
    auto m = red.miembro(pc, "pc", 77);
    m.emitido = c.caduca - 10 * DIA;
    m.caduca = c.caduca;
    ASSERT_TRUE(*e.aplicar_declaracion(firmar(TipoDeclaracion::miembro, m, red.raiz), c.caduca));
    auto revocado = red.miembro(llaves(11), "viejo");
    revocado.emitido = m.emitido;
    revocado.caduca = m.caduca;
    ASSERT_TRUE(*e.aplicar_declaracion(firmar(TipoDeclaracion::miembro, revocado, red.raiz), c.caduca));
    ASSERT_TRUE(*e.aplicar_declaracion(firmar(TipoDeclaracion::revocacion, red.revocacion(llaves(11)), red.raiz), c.caduca));
    EXPECT_EQ(e.podar_caducados(c.primer_dia_podado * DIA - 1), 0u);
    EXPECT_EQ(e.podar_caducados(c.primer_dia_podado * DIA), 1u);
    EXPECT_EQ(e.marcas().at(pc.publica), 77u);
    EXPECT_FALSE(e.miembros().count(pc.publica));
    EXPECT_TRUE(e.miembros().count(llaves(11).publica));
    EXPECT_EQ(e.podar_caducados(UINT64_MAX), 0u);
  }
}

// Un lote grande se comprueba repartido entre hilos y de dos llaves en dos:
// cada fallo sigue siendo de su declaración y de ninguna otra.
TEST_F(Lote, UnLoteGrandeRechazaJustoLasMalas) {
  std::vector<proto::Firmado> lote{red.doc()};
  std::vector<std::size_t> firma_rota, llave_mala;
  for (std::uint16_t i = 0; i < 601; ++i) {
    auto m = red.miembro(llaves(1000 + i), "pc" + std::to_string(i));
    if (i % 97 == 5) {
      // Una que no es un punto, distinta cada vez.
      m.equipo.assign(32, 0);
      m.equipo[1] = static_cast<std::uint8_t>(i);
      do ++m.equipo[0]; while (llave_valida(m.equipo));
      llave_mala.push_back(i);
    }
    auto f = firmar(TipoDeclaracion::miembro, m, red.raiz);
    if (i % 89 == 3) {
      f.firma[10] ^= 1;
      firma_rota.push_back(i);
    }
    lote.push_back(std::move(f));
  }
  lote.push_back(lote[50]);  // una repetida no cuenta dos veces
  const auto r = estado.aplicar_lote(lote, T);
  EXPECT_EQ(r.aceptadas.size(), 1 + 601 - firma_rota.size() - llave_mala.size());
  EXPECT_EQ(r.rechazadas.size(), firma_rota.size());  // «firma inválida» es una negativa de autoridad
  for (std::uint16_t i = 0; i < 601; ++i) {
    const bool mala = std::count(firma_rota.begin(), firma_rota.end(), i) || std::count(llave_mala.begin(), llave_mala.end(), i);
    if (std::count(llave_mala.begin(), llave_mala.end(), i)) continue;
    EXPECT_EQ(estado.miembro_vigente(llaves(1000 + i).publica, T) != nullptr, !mala) << i;
  }
  // Lo mismo una a una da el mismo estado.
  auto una_a_una = red.vacio();
  for (const auto& f : lote) (void)una_a_una.aplicar_declaracion(f, T);
  EXPECT_EQ(una_a_una.codificar(), estado.codificar());
}

}  // namespace
}  // namespace tavro::identidad
