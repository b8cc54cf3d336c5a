// La política con los ajustes de la red: rechazos y lo que se guarda.

#include <gtest/gtest.h>

#include "identidad/pruebas/red_de_prueba.hpp"

namespace tavro::identidad {
namespace {

using namespace prueba;

// Fills all three parts of a rule, since a bare `Regla{}` is refused as incomplete. The service
// accepts everything, so the label numbers are the one thing a case can get wrong.
proto::Regla regla_de_etiqueta(std::uint32_t desde, std::uint32_t hacia) {
  proto::Regla r;
  r.desde = proto::Selector{};
  r.desde->lado.poner<proto::TipoLado::Etiqueta>(desde);
  r.hacia = proto::Selector{};
  r.hacia->lado.poner<proto::TipoLado::Etiqueta>(hacia);
  r.servicio = proto::Servicio{};
  r.servicio->tipo.poner<proto::TipoServicio::Todo>();
  return r;
}

TEST(Politica, RechazosYAjustes) {
  RedDePrueba red;
  auto estado = red.vacio();
  // Version 2 leaves room on both sides: further down, version 1 must be passed over and version 3
  // must replace the stored policy.
  auto base = red.politica(2);
  // The catalogue holds labels 1 and 2, so rules between those two pass and any other number is
  // unknown.
  base.etiquetas = {proto::EtiquetaRed{1, "servidores"}, proto::EtiquetaRed{2, "casa"}};
  // Works on a copy of `base` and signs after the change, so cases stay independent and the
  // signature matches the altered body.
  const auto con = [&](auto cambio) {
    auto p = base;
    cambio(p);
    return firmar(TipoDeclaracion::politica, p, red.raiz);
  };
  // Puts empty settings in place before the change; without that, dereferencing `p.ajustes` would
  // have no value behind it.
  const auto ajustes = [&](auto cambio) {
    return con([&](proto::Politica& p) {
      p.ajustes = proto::Ajustes{};
      cambio(*p.ajustes);
    });
  };
  struct Caso { proto::Firmado f; const char* texto; bool no_autorizado = false; };
  // The pair of rules (1, 2) and (2, 7) shows that the check goes past a valid first rule. With
  // (9, 8) both labels are unknown and the text names 9, the origin.
  const Caso casos[] = {
      {firmar(TipoDeclaracion::politica, base, llaves(2)), "la política solo la firma la raíz", true},
      {con([](auto& p) { p.reglas.assign(257, regla_de_etiqueta(1, 2)); }), "más de 256 reglas"},
      {con([](auto& p) { p.reglas = {proto::Regla{}}; }), "regla incompleta (¿firmada por una versión anterior a 0.1?)"},
      {con([](auto& p) { p.etiquetas.push_back(proto::EtiquetaRed{0, "cero"}); }), "etiqueta con ID 0"},
      {con([](auto& p) { p.reglas = {regla_de_etiqueta(1, 2), regla_de_etiqueta(2, 7)}; }),
       "una regla usa la etiqueta #7, que no está en el catálogo"},
      {con([](auto& p) { p.reglas = {regla_de_etiqueta(9, 8)}; }),
       "una regla usa la etiqueta #9, que no está en el catálogo"},
      {ajustes([](auto& a) { a.relay_modo = static_cast<proto::ModoRelayRed>(4); }), "modo de relay desconocido"},
      {ajustes([](auto& a) { a.descubrimiento = static_cast<proto::ModoDescubrimiento>(3); }), "descubrimiento inválido"},
      {ajustes([](auto& a) { a.control.assign(31, 1); }), "nodo de control inválido: llave de largo inválido"},
      {ajustes([](auto& a) { a.control.assign(32, 0); a.control[0] = 2; }), "nodo de control inválido: llave inválida"},
      {ajustes([](auto& a) { a.relay_modo = proto::ModoRelayRed::Propios; }), "entre 1 y 8 relays"},
      {ajustes([](auto& a) { a.relay_modo = proto::ModoRelayRed::Propios; a.relays.assign(9, "https://r.internal"); }), "entre 1 y 8 relays"},
      {ajustes([](auto& a) { a.relay_modo = proto::ModoRelayRed::PorOmision; a.relays = {"https://r.internal"}; }), "relays sin el modo «propios»"},
      {ajustes([](auto& a) { a.relay_modo = proto::ModoRelayRed::Propios; a.relays = {"sin-esquema"}; }),
       "«sin-esquema» no es una URL de relay: falta el esquema"},
  };
  for (const auto& c : casos) {
    const auto r = estado.aplicar_declaracion(c.f, T);
    ASSERT_FALSE(r.ok()) << c.texto;
    EXPECT_EQ(r.error().texto(), c.texto);
    // Compares two booleans, so an unauthorised error in a case not marked for it fails too.
    EXPECT_EQ(r.error().externo().tipo == TipoEslabon::no_autorizado, c.no_autorizado) << c.texto;
    EXPECT_FALSE(estado.politica().has_value());
  }

  const Llaves control = llaves(9);
  const auto buena = con([&](proto::Politica& p) {
    // Exactly 256 rules is still accepted; the rejected case above has 257.
    p.reglas.assign(256, regla_de_etiqueta(1, 2));
    p.solo_cerrar_local = true;
    p.ajustes = proto::Ajustes{};
    p.ajustes->relay_modo = proto::ModoRelayRed::Propios;
    p.ajustes->relays = {"https://r1.internal", "https://r2.internal:8443"};
    p.ajustes->descubrimiento = proto::ModoDescubrimiento::No;
    p.ajustes->control = control.bytes();
    p.ajustes->gestionada = true;
  });
  ASSERT_TRUE(*estado.aplicar_declaracion(buena, T));
  // `pol` refers to the policy held by `estado`, so it is read before version 3 is applied; the
  // last check asks `estado` again.
  const auto& pol = *estado.politica();
  EXPECT_EQ(pol.reglas.size(), 256u);
  EXPECT_TRUE(pol.solo_cerrar_local);
  EXPECT_EQ(pol.ajustes.relay, ModoRelay::propios({"https://r1.internal", "https://r2.internal:8443"}));
  EXPECT_EQ(pol.ajustes.descubrimiento, false);
  EXPECT_EQ(pol.ajustes.control, control.publica);
  EXPECT_TRUE(pol.ajustes.gestionada);
  // Sin ajustes no hay nada puesto; una versión menor no sustituye.
  EXPECT_FALSE(*estado.aplicar_declaracion(firmar(TipoDeclaracion::politica, red.politica(1), red.raiz), T));
  ASSERT_TRUE(*estado.aplicar_declaracion(firmar(TipoDeclaracion::politica, red.politica(3), red.raiz), T));
  // The settings from version 2 are gone: a newer policy replaces the whole, it does not merge.
  EXPECT_EQ(estado.politica()->ajustes, AjustesRed{});
}

}  // namespace
}  // namespace tavro::identidad
