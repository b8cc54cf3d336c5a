// Dos equipos con las mismas declaraciones acaban con el mismo estado, sea
// cual sea el orden en que les llegaron, y el estado vivo es el mismo que el
// que se reconstruye desde su archivo. Los dos casos que dependían del orden:
// una revocación firmada con una delegación que otra más estrecha reemplazó
// después, y un miembro cuyo emisor perdió su autoridad.

#include <gtest/gtest.h>

#include <algorithm>

#include "identidad/pruebas/red_de_prueba.hpp"

namespace tavro::identidad {
namespace {

using namespace prueba;

// Cada orden de llegada, una declaración por vez, tras el documento.
std::vector<EstadoRed> en_todos_los_ordenes(const RedDePrueba& red, std::vector<proto::Firmado> ds, std::uint64_t t = T) {
  std::vector<std::size_t> orden(ds.size());
  for (std::size_t i = 0; i < orden.size(); ++i) orden[i] = i;
  std::vector<EstadoRed> r;
  do {
    auto e = red.vacio();
    (void)e.aplicar_declaracion(red.doc(), t);
    for (auto i : orden) (void)e.aplicar_declaracion(ds[i], t);
    r.push_back(std::move(e));
  } while (std::next_permutation(orden.begin(), orden.end()));
  return r;
}

// Lo que hace la reconciliación: cada uno recibe, en un lote, lo que el otro tiene.
void reconciliar(EstadoRed& a, const EstadoRed& b, std::uint64_t t = T) {
  std::vector<proto::Firmado> lote;
  for (const auto* f : b.declaraciones_vigentes()) lote.push_back(*f);
  a.aplicar_lote(std::move(lote), t);
}

class Convergencia : public ::testing::Test {
 protected:
  RedDePrueba red;
  Llaves ana = llaves(2), pc = llaves(10);
};

TEST_F(Convergencia, UnaRevocacionFirmadaBajoUnaDelegacionAnchaSigueTrasEstrecharla) {
  const auto ancha = firmar(TipoDeclaracion::admin, red.admin(ana, {}, {ACCION_MIEMBROS, ACCION_REVOCAR}, 1), red.raiz);
  auto estrecha_cuerpo = red.admin(ana, {1}, {ACCION_MIEMBROS, ACCION_REVOCAR}, 2);
  estrecha_cuerpo.emitido = T - 100;
  const auto estrecha = firmar(TipoDeclaracion::admin, estrecha_cuerpo, red.raiz);
  auto m = red.miembro(pc, "pc");
  m.etiquetas = {5};
  const auto miembro = firmar(TipoDeclaracion::miembro, m, red.raiz);
  const auto revocacion = firmar(TipoDeclaracion::revocacion, red.revocacion(pc, T - 500), ana);

  // En un solo lote, cualquier orden da el mismo estado, con la revocación en vigor.
  std::vector<proto::Firmado> todas = {ancha, estrecha, miembro, revocacion};
  std::sort(todas.begin(), todas.end(), [](const auto& a, const auto& b) { return a.firma < b.firma; });
  std::optional<proto::Bytes> referencia;
  do {
    auto e = red.vacio();
    std::vector<proto::Firmado> lote{red.doc()};
    lote.insert(lote.end(), todas.begin(), todas.end());
    e.aplicar_lote(lote, T);
    EXPECT_TRUE(e.revocados().count(pc.publica));
    EXPECT_EQ(e.admins().at(ana.publica).serie, 2u);
    if (!referencia) referencia = e.codificar();
    EXPECT_EQ(e.codificar(), *referencia);
  } while (std::next_permutation(todas.begin(), todas.end(), [](const auto& a, const auto& b) { return a.firma < b.firma; }));

  // Una por vez: quien recibió la estrecha antes rechaza la revocación, pero
  // una reconciliación con quien la tiene los iguala.
  const auto estados = en_todos_los_ordenes(red, {ancha, estrecha, miembro, revocacion});
  const auto& completo = *std::find_if(estados.begin(), estados.end(),
                                       [&](const EstadoRed& e) { return e.revocados().count(pc.publica); });
  for (auto e : estados) {
    reconciliar(e, completo);
    EXPECT_EQ(e.codificar(), *referencia);
    // Reconstruido desde su archivo, da lo mismo.
    auto rehecho = EstadoRed::desde_mensaje(e.a_mensaje(), T);
    ASSERT_TRUE(rehecho.ok());
    EXPECT_EQ(rehecho->codificar(), *referencia);
  }
  // La delegación ancha se guarda aparte mientras sostenga la revocación.
  auto e = red.vacio();
  e.aplicar_lote(todas, T);
  ASSERT_EQ(e.admins_anteriores().count(ana.publica), 1u);
  EXPECT_EQ(e.admins_anteriores().at(ana.publica).at(0).serie, 1u);
  // Sin ninguna revocación que sostener, la vieja no se guarda.
  auto sin = red.vacio();
  sin.aplicar_lote({red.doc(), ancha, estrecha, miembro}, T);
  EXPECT_TRUE(sin.admins_anteriores().empty());
  EXPECT_FALSE(*sin.aplicar_declaracion(ancha, T));
  EXPECT_TRUE(sin.admins_anteriores().empty());
}

TEST_F(Convergencia, LaRevocacionQueLaEstrechaCubreNoGuardaLaVieja) {
  // La revocación es de un equipo que también cubre la delegación nueva.
  const auto ancha = firmar(TipoDeclaracion::admin, red.admin(ana, {}, {ACCION_REVOCAR}, 1), red.raiz);
  const auto estrecha = firmar(TipoDeclaracion::admin, red.admin(ana, {1}, {ACCION_REVOCAR}, 2), red.raiz);
  auto m = red.miembro(pc, "pc");
  m.etiquetas = {1};
  auto e = red.vacio();
  e.aplicar_lote({red.doc(), ancha, firmar(TipoDeclaracion::miembro, m, red.raiz),
                  firmar(TipoDeclaracion::revocacion, red.revocacion(pc, T - 500), ana), estrecha},
                 T);
  EXPECT_TRUE(e.revocados().count(pc.publica));
  EXPECT_TRUE(e.admins_anteriores().empty());
}

TEST_F(Convergencia, UnMiembroCuyoEmisorPierdeLaAccionSeJuzgaIgualVivoYReconstruido) {
  const auto con_miembros = firmar(TipoDeclaracion::admin, red.admin(ana, {1, 2}, {ACCION_MIEMBROS, ACCION_REVOCAR}, 1), red.raiz);
  const auto sin_miembros = firmar(TipoDeclaracion::admin, red.admin(ana, {1, 2}, {ACCION_REVOCAR}, 2), red.raiz);
  auto m = red.miembro(pc, "pc");
  m.etiquetas = {2};
  const auto miembro = firmar(TipoDeclaracion::miembro, m, ana);

  std::optional<proto::Bytes> referencia;
  for (auto e : en_todos_los_ordenes(red, {con_miembros, sin_miembros, miembro})) {
    // Si el miembro llegó antes que toda delegación de ana, se rechazó; la
    // reconciliación con otro que lo tiene lo trae.
    if (!e.miembros().count(pc.publica)) {
      auto otro = red.vacio();
      otro.aplicar_lote({red.doc(), con_miembros, miembro}, T);
      reconciliar(e, otro);
    }
    EXPECT_TRUE(e.miembros().count(pc.publica));
    EXPECT_EQ(e.miembro_vigente(pc.publica, T), nullptr);
    auto rehecho = EstadoRed::desde_mensaje(e.a_mensaje(), T);
    ASSERT_TRUE(rehecho.ok());
    EXPECT_EQ(rehecho->codificar(), e.codificar());
    EXPECT_EQ(rehecho->miembro_vigente(pc.publica, T), nullptr);
    if (!referencia) referencia = e.codificar();
    EXPECT_EQ(e.codificar(), *referencia);
  }
}

TEST_F(Convergencia, UnMiembroCuyaDelegacionCaducaSigueGuardadoYVuelveConLaRenovacion) {
  auto m = red.miembro(pc, "pc");
  m.etiquetas = {2};
  m.caduca = T + 50000;
  // La delegación con que se emitió la reemplaza otra que acaba pronto.
  auto corta = red.admin(ana, {1, 2}, {ACCION_MIEMBROS}, 2);
  corta.caduca = T + 1000;
  auto vivo = red.vacio();
  vivo.aplicar_lote({red.doc(), firmar(TipoDeclaracion::admin, red.admin(ana, {1, 2}, {ACCION_MIEMBROS}, 1), red.raiz),
                     firmar(TipoDeclaracion::miembro, m, ana)},
                    T);
  ASSERT_TRUE(*vivo.aplicar_declaracion(firmar(TipoDeclaracion::admin, corta, red.raiz), T));
  ASSERT_TRUE(vivo.miembros().count(pc.publica));

  // Reconstruido cuando la delegación ya acabó: el mismo estado, juzgado igual.
  const std::uint64_t despues = T + 5000;
  auto rehecho = EstadoRed::desde_mensaje(vivo.a_mensaje(), despues);
  ASSERT_TRUE(rehecho.ok());
  EXPECT_EQ(rehecho->codificar(), vivo.codificar());
  EXPECT_EQ(vivo.miembro_vigente(pc.publica, despues), nullptr);
  EXPECT_EQ(rehecho->miembro_vigente(pc.publica, despues), nullptr);

  // Una delegación renovada lo vuelve a cubrir en los dos.
  const auto renovada = firmar(TipoDeclaracion::admin, red.admin(ana, {1, 2}, {ACCION_MIEMBROS}, 3), red.raiz);
  ASSERT_TRUE(*vivo.aplicar_declaracion(renovada, despues));
  ASSERT_TRUE(*rehecho->aplicar_declaracion(renovada, despues));
  EXPECT_NE(vivo.miembro_vigente(pc.publica, despues), nullptr);
  EXPECT_NE(rehecho->miembro_vigente(pc.publica, despues), nullptr);
  EXPECT_EQ(rehecho->codificar(), vivo.codificar());
}

}  // namespace
}  // namespace tavro::identidad
