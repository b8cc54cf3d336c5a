// Aplicar declaraciones sueltas: hashes conocidos, estado cerrado, la regla de
// «más nueva», las marcas de poda, la vigencia de miembros y administradores
// y la rotación.

#include <gtest/gtest.h>

#include "identidad/pruebas/red_de_prueba.hpp"

namespace tavro::identidad {
namespace {

using namespace prueba;

// Each test starts with the network document already applied at T. The helper tells apart two
// accepted outcomes, true when the state changed and false when the declaration was accepted
// without effect, and it fails the test on an error. A test that expects a rejection therefore
// calls estado.aplicar_declaracion itself.
class Aplicar : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(*estado.aplicar_declaracion(red.doc(), T)); }
  bool aplicar(const proto::Firmado& f, std::uint64_t t = T) {
    auto r = estado.aplicar_declaracion(f, t);
    EXPECT_TRUE(r.ok()) << (r.ok() ? "" : r.error().texto());
    return r.ok() && *r;
  }
  RedDePrueba red;
  // Built from red, so red has to stay declared before it: members are initialised in declaration
  // order.
  EstadoRed estado = red.vacio();
  Llaves ana = llaves(2), pc = llaves(10);
};

TEST_F(Aplicar, LaMismaDosVecesYUnaFirmaAlterada) {
  const auto m = firmar(TipoDeclaracion::miembro, red.miembro(pc, "pc"), red.raiz);
  EXPECT_TRUE(aplicar(m));
  EXPECT_FALSE(aplicar(m));
  EXPECT_TRUE(estado.conocidas().count(hash_de_declaracion(m)));
  auto alterada = m;
  alterada.firma[10] ^= 1;
  // The hash covers the signature as well as the body, so flipping one bit gives the copy an id of
  // its own. It is not mistaken for the declaration already known, and once rejected its id is not
  // recorded.
  EXPECT_NE(hash_de_declaracion(alterada), hash_de_declaracion(m));
  const auto r = estado.aplicar_declaracion(alterada, T);
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error().texto(), "firma inválida");
  EXPECT_FALSE(estado.conocidas().count(hash_de_declaracion(alterada)));
}

TEST_F(Aplicar, DocumentoMasNuevoYEmpateDeterminista) {
  EXPECT_TRUE(aplicar(red.doc(5)));
  EXPECT_FALSE(aplicar(red.doc(4)));
  EXPECT_EQ(estado.documento()->version, 5u);
  // Dos documentos con la versión 5: gana el de cuerpo mayor, llegue como llegue.
  auto otro = red.red(5);
  otro.nombre = "casb";
  const auto b = firmar(TipoDeclaracion::documento, otro, red.raiz);
  // Guards the premise of the test: if the body of "casb" were not the greater one, its winning
  // below would prove nothing.
  ASSERT_GT(comparar_bytes(b.cuerpo, red.doc(5).cuerpo), 0);
  // Each state sees one order of arrival: e1 gets "casb" first, e2 gets it last.
  auto e1 = red.vacio(), e2 = red.vacio();
  for (const auto* f : {&b}) (void)e1.aplicar_declaracion(*f, T);
  (void)e1.aplicar_declaracion(red.doc(5), T);
  (void)e2.aplicar_declaracion(red.doc(5), T);
  (void)e2.aplicar_declaracion(b, T);
  EXPECT_EQ(e1.documento()->nombre, "casb");
  EXPECT_EQ(e2.documento()->nombre, "casb");
}

TEST_F(Aplicar, MarcaDePodaYVentanaDeVigencia) {
  auto m = red.miembro(pc, "pc", 12);
  m.emitido = T - 86400 * 10;
  m.caduca = T - 86400 * 5;
  // Applied at its own expiry instant, five days before T, because by T it is already over.
  // Pruning at T then removes it and leaves its series, 12, as the mark for that key.
  ASSERT_TRUE(aplicar(firmar(TipoDeclaracion::miembro, m, red.raiz), m.caduca));
  ASSERT_EQ(estado.podar_caducados(T), 1u);
  EXPECT_EQ(estado.marcas().at(pc.publica), 12u);
  EXPECT_FALSE(aplicar(firmar(TipoDeclaracion::miembro, red.miembro(pc, "pc", 10), red.raiz)));
  // The mark asks for a strictly greater series: 10 and 12 change nothing, 13 enters. Once a newer
  // member is stored the mark is no longer needed and goes away.
  EXPECT_FALSE(aplicar(firmar(TipoDeclaracion::miembro, red.miembro(pc, "pc", 12), red.raiz)));
  EXPECT_TRUE(aplicar(firmar(TipoDeclaracion::miembro, red.miembro(pc, "pc", 13), red.raiz)));
  EXPECT_TRUE(estado.marcas().empty());

  auto futuro = red.miembro(llaves(11), "futuro");
  // Pins the tolerance for clocks that run ahead: issued at T + 300, the member is in force at T,
  // 300 seconds early, but not at T - 1, 301 seconds early.
  futuro.emitido = T + 300;
  futuro.caduca = T + 1000;
  EXPECT_TRUE(aplicar(firmar(TipoDeclaracion::miembro, futuro, red.raiz)));
  EXPECT_NE(estado.miembro_vigente(llaves(11).publica, T), nullptr);
  EXPECT_EQ(estado.miembro_vigente(llaves(11).publica, T - 1), nullptr);
}

TEST_F(Aplicar, MiembrosDeUnAdministradorRevocadoOCaducado) {
  auto a = red.admin(ana, {1, 2});
  a.caduca = T + 100000;
  ASSERT_TRUE(aplicar(firmar(TipoDeclaracion::admin, a, red.raiz)));
  auto m = red.miembro(pc, "pc");
  m.etiquetas = {2};
  m.caduca = T + 50000;
  ASSERT_TRUE(aplicar(firmar(TipoDeclaracion::miembro, m, ana)));
  EXPECT_NE(estado.miembro_vigente(pc.publica, T), nullptr);
  // Una delegación más nueva que caduca antes deja al miembro en suspenso al
  // caducar; otra más nueva que lo vuelve a cubrir lo devuelve.
  auto corta = red.admin(ana, {1, 2}, {1, 2, 3}, 2);
  corta.caduca = T + 1000;
  ASSERT_TRUE(aplicar(firmar(TipoDeclaracion::admin, corta, red.raiz)));
  // T + 2000 is past the end of the delegation (T + 1000) but well before the member's own expiry
  // (T + 50000), so only the issuer's lapse can explain the null.
  EXPECT_EQ(estado.miembro_vigente(pc.publica, T + 2000), nullptr);
  EXPECT_EQ(estado.admin_vigente(ana.publica, T + 2000), nullptr);
  // Narrower than the first delegation, but it still covers tag 2, the only one the member
  // carries.
  auto renovada = red.admin(ana, {2}, {1, 2, 3}, 3);
  ASSERT_TRUE(aplicar(firmar(TipoDeclaracion::admin, renovada, red.raiz)));
  EXPECT_NE(estado.miembro_vigente(pc.publica, T + 2000), nullptr);
  auto estrecha = red.admin(ana, {1}, {1, 2, 3}, 4);
  // The narrowing to tag 1 is tried on a copy. In estado the member has to stay in force, or the
  // revocation that follows would have nothing to end.
  auto copia = estado;
  ASSERT_TRUE(*copia.aplicar_declaracion(firmar(TipoDeclaracion::admin, estrecha, red.raiz), T));
  EXPECT_EQ(copia.miembro_vigente(pc.publica, T), nullptr);
  // Revocado el administrador, lo que emitió acaba para siempre.
  ASSERT_TRUE(aplicar(firmar(TipoDeclaracion::revocacion, red.revocacion(ana), red.raiz)));
  EXPECT_EQ(estado.miembro_vigente(pc.publica, T), nullptr);
  // Una delegación nueva de la llave revocada se guarda, pero no le da vigencia.
  EXPECT_TRUE(aplicar(firmar(TipoDeclaracion::admin, red.admin(ana, {}, {1}, 9), red.raiz)));
  EXPECT_EQ(estado.admin_vigente(ana.publica, T), nullptr);
  EXPECT_EQ(estado.miembro_vigente(pc.publica, T), nullptr);
}

TEST_F(Aplicar, AutoridadDeRevocacionPorFechas) {
  auto a = red.admin(ana);
  ASSERT_TRUE(aplicar(firmar(TipoDeclaracion::admin, a, red.raiz)));
  ASSERT_TRUE(aplicar(firmar(TipoDeclaracion::miembro, red.miembro(pc, "pc"), red.raiz)));
  ASSERT_TRUE(aplicar(firmar(TipoDeclaracion::miembro, red.miembro(llaves(11), "nas"), red.raiz)));
  ASSERT_TRUE(aplicar(firmar(TipoDeclaracion::revocacion, red.revocacion(ana, T - 2000), red.raiz)));
  // Revocado con fecha T-2000: la suya de T-2500 vale; la de T-1500 no.
  EXPECT_TRUE(aplicar(firmar(TipoDeclaracion::revocacion, red.revocacion(pc, T - 2500), ana)));
  // Both revocations are applied at the same T, so the time of arrival plays no part. What is
  // compared is the signed date of each with the date from which ana is revoked.
  const auto tarde = estado.aplicar_declaracion(firmar(TipoDeclaracion::revocacion, red.revocacion(llaves(11), T - 1500), ana), T);
  ASSERT_FALSE(tarde.ok());
  EXPECT_EQ(tarde.error().externo().tipo, TipoEslabon::no_autorizado);
  // Un estado reconstruido más tarde la vuelve a aceptar: se juzga por fechas.
  auto rehecho = EstadoRed::desde_mensaje(estado.a_mensaje(), T + 86400);
  ASSERT_TRUE(rehecho.ok());
  EXPECT_TRUE(rehecho->revocados().count(pc.publica));
}

TEST_F(Aplicar, DosRevocacionesDeLaRaizGanaLaDeCuerpoMenor) {
  ASSERT_TRUE(aplicar(firmar(TipoDeclaracion::miembro, red.miembro(pc, "pc"), red.raiz)));
  const auto a = firmar(TipoDeclaracion::revocacion, red.revocacion(pc, T - 5), red.raiz);
  const auto b = firmar(TipoDeclaracion::revocacion, red.revocacion(pc, T + 5), red.raiz);
  // Worked out from the bytes, as the order of the encoded bodies need not follow the dates T - 5
  // and T + 5.
  const auto menor = comparar_bytes(a.cuerpo, b.cuerpo) < 0 ? a : b;
  for (const auto& orden : {std::vector{a, b}, std::vector{b, a}}) {
    auto e = estado;
    // Only ok() is checked, not the value: whether the second revocation changes the state depends
    // on the order, since it replaces the first only when its body is smaller.
    for (const auto& f : orden) ASSERT_TRUE(e.aplicar_declaracion(f, T).ok());
    EXPECT_EQ(e.revocados().at(pc.publica), menor);
  }
}

TEST_F(Aplicar, RotacionRechazosYCierre) {
  const Llaves nueva_raiz = llaves(50);
  RedDePrueba nueva{nueva_raiz, EstadoRed::nuevo(nueva_raiz.publica).id_red()};
  proto::Estado bueno;
  bueno.raiz = nueva_raiz.bytes();
  bueno.declaraciones = {nueva.doc()};
  // A null state leaves the field for the new network unset, which is one of the cases below.
  const auto rotar = [&](const proto::Estado* nuevo_estado, const Llaves& firmante) {
    proto::Rotacion r;
    r.id_red = red.id_bytes();
    if (nuevo_estado) r.nueva = *nuevo_estado;
    r.fecha = T;
    return firmar(TipoDeclaracion::rotacion, r, firmante);
  };
  // The first three are copies of a good state with one defect each, so the expected text points
  // to a single rule. The last two start empty.
  proto::Estado misma = bueno, anidada = bueno, con_origen = bueno, sin_doc, raiz_corta;
  misma.raiz = red.raiz.bytes();
  // sin_doc is still empty at this point, so the inner rotation is itself incomplete; the nesting
  // is what gets reported all the same.
  anidada.declaraciones.push_back(rotar(&sin_doc, red.raiz));
  // The origin here is a plain document, not a rotation: its mere presence already counts as
  // nesting.
  con_origen.origen = bueno.declaraciones[0];
  sin_doc.raiz = nueva_raiz.bytes();
  raiz_corta.raiz.assign(31, 1);
  struct Caso { proto::Firmado f; const char* texto; };
  const Caso casos[] = {
      {rotar(&bueno, ana), "la rotación solo la firma la raíz"},
      {rotar(nullptr, red.raiz), "rotación sin red nueva"},
      {rotar(&misma, red.raiz), "la red nueva necesita otra raíz"},
      {rotar(&anidada, red.raiz), "rotación anidada"},
      {rotar(&con_origen, red.raiz), "rotación anidada"},
      {rotar(&raiz_corta, red.raiz), "llave raíz: llave de largo inválido"},
      {rotar(&sin_doc, red.raiz), "la red nueva no tiene documento de la red"},
  };
  // All the cases run against the same state, so each one must leave it open for the next.
  for (const auto& c : casos) {
    const auto r = estado.aplicar_declaracion(c.f, T);
    ASSERT_FALSE(r.ok()) << c.texto;
    EXPECT_EQ(r.error().texto(), c.texto);
    EXPECT_FALSE(estado.cerrada());
  }
  // Added before closing, so that its absence afterwards is due to the rotation and not to its
  // never having been there.
  ASSERT_TRUE(aplicar(firmar(TipoDeclaracion::miembro, red.miembro(pc, "pc"), red.raiz)));
  const auto rot = rotar(&bueno, red.raiz);
  ASSERT_TRUE(aplicar(rot));
  ASSERT_TRUE(estado.cerrada());
  EXPECT_EQ(estado.miembro_vigente(pc.publica, T), nullptr);
  EXPECT_TRUE(estado.tabla_ipv4(T).empty());
  EXPECT_EQ(*estado.declaraciones_vigentes().back(), rot);
  // The new network keeps the rotation it was born from, which links it back to the closed one.
  EXPECT_EQ(estado.rotada()->nueva->rotacion(), rot);
  EXPECT_EQ(estado.rotada()->nueva->raiz(), nueva_raiz.publica);
  // Cerrado: todo se acepta sin cambios, aun mal formado; una firma mala no.
  proto::Firmado basura = firmar_declaracion(2, {0xff, 0xff}, red.raiz.semilla);
  EXPECT_FALSE(aplicar(basura));
  EXPECT_FALSE(estado.conocidas().count(hash_de_declaracion(basura)));
  // Shows that the signature is still checked when the network is closed: the same body passed a
  // moment ago with a good one.
  basura.firma[0] ^= 1;
  EXPECT_FALSE(estado.aplicar_declaracion(basura, T).ok());
  // La copia es profunda: la red nueva de la copia es otro objeto.
  const auto copia = estado;
  // The new network is held through a pointer. Sharing it would let a change made through one copy
  // show up in the other.
  EXPECT_NE(copia.rotada()->nueva.get(), estado.rotada()->nueva.get());
  EXPECT_EQ(copia.codificar(), estado.codificar());
}

}  // namespace
}  // namespace tavro::identidad
