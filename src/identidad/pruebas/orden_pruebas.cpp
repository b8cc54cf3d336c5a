// Dos equipos con las mismas declaraciones calculan el mismo estado, llegue
// cada una cuando llegue. La reconciliación vuelve a entregar lo que otro
// guarda, así que cada equipo recibe el conjunto en rondas hasta que nada
// cambia; el resultado no puede depender del orden ni de los lotes.

#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "identidad/pruebas/red_de_prueba.hpp"
#include "identidad/reglas.hpp"

namespace tavro::identidad {
namespace {

using namespace prueba;

struct Escenario {
  RedDePrueba red;
  Llaves ana = llaves(2), beto = llaves(3);
  Llaves pc = llaves(10), nas = llaves(11), tele = llaves(12), movil = llaves(13), cafe = llaves(14);
  std::vector<proto::Firmado> todas;
  proto::Firmado documento_final;

  Escenario() {
    todas.push_back(red.doc(1));
    todas.push_back(red.doc(2));
    // La versión 3 del documento agranda el rango a 10.8.0.0/16 y la 4 lo
    // mueve a 10.9.0.0/24: un certificado con 10.8.1.5 solo cabe en la 3.
    auto r3 = red.red(3);
    r3.ipv4_prefijo = 16;
    auto r4 = red.red(4);
    r4.ipv4_red = ip(10, 9, 0, 0);
    todas.push_back(firmar(TipoDeclaracion::documento, r3, red.raiz));
    auto fuera = red.miembro(llaves(15), "fuera", 2);
    fuera.ipv4 = ip(10, 8, 1, 5);
    todas.push_back(firmar(TipoDeclaracion::miembro, fuera, red.raiz));
    auto r_fuera = red.recurso(2, pc, ip(10, 8, 1, 6), 1);
    todas.push_back(firmar(TipoDeclaracion::recurso, r_fuera, red.raiz));
    documento_final = firmar(TipoDeclaracion::documento, r4, red.raiz);
    todas.push_back(documento_final);
    todas.push_back(firmar(TipoDeclaracion::admin, red.admin(ana, {1, 2}), red.raiz));
    todas.push_back(firmar(TipoDeclaracion::admin, red.admin(beto, {}, {2}), red.raiz));
    // Un equipo de la raíz con la etiqueta 5 que ana (alcance 1, 2) intenta
    // quedarse emitiéndole un certificado más nuevo con la etiqueta 1.
    auto de_raiz = red.miembro(pc, "pc", 10);
    de_raiz.etiquetas = {5};
    auto de_ana = red.miembro(pc, "pc", 20);
    de_ana.etiquetas = {1};
    todas.push_back(firmar(TipoDeclaracion::miembro, de_raiz, red.raiz));
    todas.push_back(firmar(TipoDeclaracion::miembro, de_ana, ana));
    // El mismo cuerpo firmado por la raíz y por ana.
    auto igual = red.miembro(nas, "nas", 5);
    igual.etiquetas = {2};
    todas.push_back(firmar(TipoDeclaracion::miembro, igual, red.raiz));
    todas.push_back(firmar(TipoDeclaracion::miembro, igual, ana));
    auto t = red.miembro(tele, "tele", 3);
    t.etiquetas = {1};
    todas.push_back(firmar(TipoDeclaracion::miembro, t, red.raiz));
    auto m = red.miembro(movil, "movil", 4);
    m.etiquetas = {2};
    todas.push_back(firmar(TipoDeclaracion::miembro, m, red.raiz));
    todas.push_back(firmar(TipoDeclaracion::miembro, red.miembro(cafe, "cafe", 6), red.raiz));
    // Revocaciones con fecha atrasada: la raíz revoca a ana con fecha T-2000;
    // ana revocó a tele antes (T-2500, vale) y a movil después (T-1500, no).
    todas.push_back(firmar(TipoDeclaracion::revocacion, red.revocacion(ana, T - 2000), red.raiz));
    todas.push_back(firmar(TipoDeclaracion::revocacion, red.revocacion(tele, T - 2500), ana));
    todas.push_back(firmar(TipoDeclaracion::revocacion, red.revocacion(movil, T - 1500), ana));
    // La raíz y beto revocan a cafe: gana la de la raíz, que nada puede anular.
    todas.push_back(firmar(TipoDeclaracion::revocacion, red.revocacion(cafe, T - 1), beto));
    todas.push_back(firmar(TipoDeclaracion::revocacion, red.revocacion(cafe, T), red.raiz));
    // Un recurso de la raíz con la etiqueta 5 y otro intento de ana de quedárselo.
    auto r = red.recurso(1, pc, ip(10, 9, 0, 40), 1);
    r.etiquetas = {5};
    auto r_ana = red.recurso(1, pc, ip(10, 9, 0, 41), 2);
    r_ana.etiquetas = {1};
    todas.push_back(firmar(TipoDeclaracion::recurso, r, red.raiz));
    todas.push_back(firmar(TipoDeclaracion::recurso, r_ana, ana));
  }
};

// Entrega el conjunto en rondas, barajado con `semilla`, en lotes de tamaño
// al azar (1 es de una en una), hasta que una ronda no cambia nada.
EstadoRed entregar(const Escenario& e, unsigned semilla, std::size_t lote_maximo) {
  std::mt19937 azar(semilla);
  auto estado = e.red.vacio();
  for (int ronda = 0; ronda < 10; ++ronda) {
    auto orden = e.todas;
    std::shuffle(orden.begin(), orden.end(), azar);
    std::size_t cambios = 0;
    for (std::size_t i = 0; i < orden.size();) {
      const std::size_t n = std::uniform_int_distribution<std::size_t>(1, lote_maximo)(azar);
      std::vector<proto::Firmado> lote(orden.begin() + static_cast<std::ptrdiff_t>(i),
                                       orden.begin() + static_cast<std::ptrdiff_t>(std::min(orden.size(), i + n)));
      cambios += estado.aplicar_declaraciones(std::move(lote), T);
      i += n;
    }
    if (cambios == 0) break;
  }
  return estado;
}

TEST(Orden, ElMismoEstadoLleguenComoLleguen) {
  const Escenario e;
  const auto referencia = entregar(e, 0, e.todas.size());
  for (unsigned semilla = 1; semilla < 60; ++semilla) {
    for (std::size_t lote : {std::size_t{1}, std::size_t{4}, e.todas.size()}) {
      const auto otro = entregar(e, semilla, lote);
      ASSERT_EQ(otro.codificar(), referencia.codificar()) << "semilla " << semilla << ", lotes de " << lote;
      ASSERT_EQ(otro.tabla_ipv4(T), referencia.tabla_ipv4(T));
    }
  }
  // Y el estado al que se llega es el que dicen las reglas.
  const auto& s = referencia;
  EXPECT_EQ(s.documento()->firmado, e.documento_final);
  EXPECT_FALSE(s.miembros().count(llaves(15).publica)) << "su dirección no cabe en el rango final";
  ASSERT_EQ(s.recursos().size(), 1u) << "el de 10.8.1.6 no cabe en 10.9.0.0/24";
  EXPECT_EQ(s.recursos().begin()->second.emisor, e.red.raiz.publica) << "ana no se queda el recurso de la raíz";
  EXPECT_EQ(s.miembros().at(e.pc.publica).emisor, e.red.raiz.publica) << "ana no se queda el equipo de la raíz";
  EXPECT_EQ(s.miembros().at(e.nas.publica).emisor, e.red.raiz.publica) << "con el mismo cuerpo gana la raíz";
  EXPECT_TRUE(s.revocados().count(e.tele.publica)) << "revocado por ana antes de su propia revocación";
  EXPECT_FALSE(s.revocados().count(e.movil.publica)) << "fechada después de la revocación de ana";
  EXPECT_TRUE(firmada_por(s.revocados().at(e.cafe.publica), e.red.raiz.publica));
}

// El caso de la fecha atrasada, paso a paso y en los dos órdenes: la
// revocación de ana fechada después de la suya cae cuando llega la de la raíz.
TEST(Orden, RevocacionAtrasadaEnLosDosOrdenes) {
  const Escenario e;
  auto base = e.red.vacio();
  auto movil = e.red.miembro(e.movil, "movil", 4);
  movil.etiquetas = {2};
  ASSERT_EQ(base.aplicar_declaraciones({e.red.doc(), firmar(TipoDeclaracion::admin, e.red.admin(e.ana, {1, 2}), e.red.raiz),
                                        firmar(TipoDeclaracion::miembro, movil, e.red.raiz)},
                                       T),
            3u);
  const auto de_la_raiz = firmar(TipoDeclaracion::revocacion, e.red.revocacion(e.ana, T - 2000), e.red.raiz);
  const auto de_ana = firmar(TipoDeclaracion::revocacion, e.red.revocacion(e.movil, T - 1500), e.ana);

  auto primero_ana = base;
  ASSERT_TRUE(*primero_ana.aplicar_declaracion(de_ana, T));
  EXPECT_TRUE(primero_ana.revocados().count(e.movil.publica));
  ASSERT_TRUE(*primero_ana.aplicar_declaracion(de_la_raiz, T));
  EXPECT_FALSE(primero_ana.revocados().count(e.movil.publica));

  auto primero_raiz = base;
  ASSERT_TRUE(*primero_raiz.aplicar_declaracion(de_la_raiz, T));
  EXPECT_FALSE(primero_raiz.aplicar_declaracion(de_ana, T).ok());
  EXPECT_EQ(primero_ana.codificar(), primero_raiz.codificar());
  EXPECT_NE(primero_ana.miembro_vigente(e.movil.publica, T), nullptr);
}

}  // namespace
}  // namespace tavro::identidad
