// El almacén del estado: lotes que cambian el estado y sus novedades, los
// rechazos como eventos y el saludo propio.

#include <gtest/gtest.h>

#include "identidad/pruebas/red_de_prueba.hpp"
#include "kit/runtime.hpp"
#include "tunel/red/almacen.hpp"

namespace tavro::red {
namespace {

using namespace identidad;
using namespace identidad::prueba;

// Each test starts with a store whose state already holds the network document, a clock fixed at T
// and 7 as the epoch that its greetings carry. The event receiver is taken once, in the
// constructor, so what the store offers later waits there until eventos_pendientes drains it.
class Almacen : public ::testing::Test {
 protected:
  Almacen() {
    auto e = red.vacio();
    e.aplicar_declaraciones({red.doc()}, T);
    almacen = std::make_unique<AlmacenRed>(std::move(e), 7, 9, [] { return T; });
    eventos.emplace(std::move(*almacen->tomar_eventos()));
  }
  // Drains without waiting: the loop ends when nothing is ready, and also when what was received
  // carries no event.
  std::vector<proto::Evento> eventos_pendientes() {
    std::vector<proto::Evento> v;
    while (auto e = eventos->intentar()) {
      if (!*e) break;
      v.push_back(std::move(**e));
    }
    return v;
  }
  RedDePrueba red;
  std::unique_ptr<AlmacenRed> almacen;
  std::optional<kit::Receptor<proto::Evento>> eventos;
  Llaves ana = llaves(2), pc = llaves(10), tele = llaves(11);
};

TEST_F(Almacen, UnLoteAceptadoSeAnunciaConElDocumentoQueNecesita) {
  // The subscription comes before the batch so that its novelty is there to be read with intentar,
  // with no waiting.
  auto novedades = almacen->suscribir();
  const auto cert = firmar(TipoDeclaracion::miembro, red.miembro(pc, "pc"), red.raiz);
  EXPECT_TRUE(almacen->aplicar_lote({cert}, OrigenLote::de_equipo(tele.publica)));
  auto r = novedades.intentar();
  ASSERT_TRUE(r && r->tipo == kit::Recibido<Novedad>::Tipo::valor);
  const auto& n = **r->valor;
  EXPECT_TRUE(n.propagar);
  EXPECT_EQ(n.origen, OrigenLote::de_equipo(tele.publica));
  ASSERT_EQ(n.lotes.size(), 1u);
  ASSERT_EQ(n.lotes[0].size(), 2u);
  EXPECT_EQ(n.lotes[0][0], cert);
  EXPECT_EQ(n.lotes[0][1], red.doc()) << "un certificado viaja con el documento de la red";
  // Si el documento viene en el mismo lote, no se repite.
  auto otro = AlmacenRed(red.vacio(), 1, 1, [] { return T; });
  auto s2 = otro.suscribir();
  EXPECT_TRUE(otro.aplicar_lote({red.doc(), cert}, OrigenLote::del_monitor()));
  auto r2 = s2.intentar();
  ASSERT_TRUE(r2 && r2->valor);
  EXPECT_EQ((*r2->valor)->lotes.at(0).size(), 2u);
}

TEST_F(Almacen, UnCertificadoDeUnDelegadoViajaConLaDelegacion) {
  const auto delegacion = firmar(TipoDeclaracion::admin, red.admin(ana), red.raiz);
  ASSERT_TRUE(almacen->aplicar_lote({delegacion}, OrigenLote::del_monitor()));
  // Subscribed once the delegation is applied, so the first novelty read is the one for cert and
  // not the one for the delegation.
  auto novedades = almacen->suscribir();
  const auto cert = firmar(TipoDeclaracion::miembro, red.miembro(pc, "pc"), ana);
  ASSERT_TRUE(almacen->aplicar_lote({cert}, OrigenLote::del_monitor()));
  auto r = novedades.intentar();
  ASSERT_TRUE(r && r->valor);
  const auto& lote = (*r->valor)->lotes.at(0);
  // Three declarations travel: the certificate, the delegation that lets ana sign it and the
  // network document. Without the delegation, a receiver that did not know ana could not tell
  // where her authority comes from.
  ASSERT_EQ(lote.size(), 3u);
  EXPECT_EQ(lote[1], delegacion);
  EXPECT_EQ(lote[2], red.doc());
  // Y el saludo de ese equipo lleva su certificado y la delegación.
  const auto s = almacen->preparar_saludo(pc.publica, 3);
  EXPECT_EQ(s.raiz, red.raiz.bytes());
  // Two and not three: the greeting's chain leaves out the network document, and the root key goes
  // in its own field.
  ASSERT_EQ(s.cadena.size(), 2u);
  EXPECT_EQ(s.cadena[0], cert);
  EXPECT_EQ(s.cadena[1], delegacion);
  EXPECT_EQ(s.epoca, 7u);
  EXPECT_EQ(s.conexion, 3u);
  // The state holds no certificate for tele, so its chain is empty rather than an error.
  EXPECT_TRUE(almacen->preparar_saludo(tele.publica, 0).cadena.empty());
}

TEST_F(Almacen, LosRechazosSonEventosYNoHayNovedad) {
  auto novedades = almacen->suscribir();
  // The leaves are kept from before the batch to compare them after the rejection.
  const auto hojas = almacen->hojas_merkle();
  auto malo = firmar(TipoDeclaracion::miembro, red.miembro(pc, "pc"), tele);  // firmante sin autoridad
  EXPECT_FALSE(almacen->aplicar_lote({malo}, OrigenLote::del_monitor()));
  EXPECT_FALSE(novedades.intentar());
  EXPECT_EQ(almacen->hojas_merkle(), hojas) << "sin cambios, las hojas se quedan";
  auto ev = eventos_pendientes();
  ASSERT_EQ(ev.size(), 1u);
  EXPECT_EQ(ev[0].tipo, proto::TipoEvento::DeclaracionRechazada);
  EXPECT_TRUE(ev[0].equipo.empty()) << "un lote del monitor no tiene equipo de origen";
  EXPECT_EQ(ev[0].firmante, tele.bytes());
  EXPECT_EQ(ev[0].declaracion, identidad::numero(TipoDeclaracion::miembro));
  EXPECT_FALSE(ev[0].detalle.empty());
  // El mismo rechazo otra vez no se ofrece de nuevo.
  EXPECT_FALSE(almacen->aplicar_lote({malo}, OrigenLote::del_monitor()));
  EXPECT_TRUE(eventos_pendientes().empty());
}

TEST_F(Almacen, UnaReconciliacionGrandeNoSePropaga) {
  auto estado_con = [&](int n) {
    std::vector<proto::Firmado> lote;
    // Each member gets its own key, from 100 up, and its own name, so n declarations are n
    // different members and none replaces another.
    for (int i = 0; i < n; ++i)
      lote.push_back(firmar(TipoDeclaracion::miembro, red.miembro(llaves(static_cast<std::uint16_t>(100 + i)),
                                                                  "e" + std::to_string(i)),
                            red.raiz));
    return lote;
  };
  // The first two cases fix the limit: a reconciliation with 256 declarations is still propagated
  // and one with 257 is not. The third shows that size alone does not decide, since 300 that come
  // from a peer are propagated.
  for (const auto& [n, origen, propaga] :
       {std::tuple{256, OrigenLote::de_reconciliacion(pc.publica), true},
        std::tuple{257, OrigenLote::de_reconciliacion(pc.publica), false},
        std::tuple{300, OrigenLote::de_equipo(pc.publica), true}}) {
    // A new store for each case, so that the whole batch is new to it and the counts of one case
    // do not depend on the one before.
    auto e = red.vacio();
    e.aplicar_declaraciones({red.doc()}, T);
    AlmacenRed a(std::move(e), 1, 1, [] { return T; });
    auto s = a.suscribir();
    ASSERT_TRUE(a.aplicar_lote(estado_con(n), origen));
    auto r = s.intentar();
    ASSERT_TRUE(r && r->valor);
    EXPECT_EQ((*r->valor)->propagar, propaga) << n;
  }
}

TEST_F(Almacen, EventosUnaVezHastaQueSeVaciaElConjunto) {
  // perdidos only serves to make events differ: the same i gives an equal event and another i a
  // different one.
  auto evento = [](int i) {
    proto::Evento e;
    e.tipo = proto::TipoEvento::CambioDeCamino;
    e.perdidos = static_cast<std::uint64_t>(i);
    return e;
  };
  almacen->anotar_evento(evento(0));
  almacen->anotar_evento(evento(0));
  EXPECT_EQ(eventos_pendientes().size(), 1u);
  // Event 0 and events 1 to 1022 make 1023 different ones, one short of the 1024 that fill the
  // set.
  for (int i = 1; i < 1023; ++i) {
    almacen->anotar_evento(evento(i));
    // Drained on each turn so that the counts below see only what is offered after this loop.
    eventos_pendientes();
  }
  almacen->anotar_evento(evento(5));
  EXPECT_TRUE(eventos_pendientes().empty()) << "aún en el conjunto";
  // The event that fills the set is still offered itself; what is lost is the memory of the
  // earlier ones, which is why event 0 counts as new just below.
  almacen->anotar_evento(evento(2000));  // el evento 1024: el conjunto se llena
  EXPECT_EQ(eventos_pendientes().size(), 1u);
  almacen->anotar_evento(evento(0));
  EXPECT_EQ(eventos_pendientes().size(), 1u) << "uno visto hace mucho vuelve a ofrecerse";
}

TEST_F(Almacen, InfoYAjustesSinPolitica) {
  const auto info = almacen->info_propia();
  ASSERT_TRUE(info.version);
  EXPECT_EQ(*info.version, version_propia());
  EXPECT_EQ(info.version->menor, 1u);
  EXPECT_EQ(info.politica, 0u);
  // This test never calls poner_ipv4, and even so the information carries an ipv4 entry, with
  // instalada false, instead of leaving it out.
  ASSERT_TRUE(info.ipv4);
  EXPECT_FALSE(info.ipv4->instalada);
  const auto d = almacen->datos_de_control();
  EXPECT_EQ(d.descubrimiento, DatosDeControl::Descubrimiento::cada_equipo);
  EXPECT_FALSE(d.control);
  EXPECT_FALSE(d.version_minima);
}

TEST_F(Almacen, LasLlamadasSeNumeranDesdeUno) {
  // Asking for the number uses it up: there is no reading it without moving the counter on.
  EXPECT_EQ(almacen->siguiente_conexion(), 1u);
  EXPECT_EQ(almacen->siguiente_conexion(), 2u);
}

}  // namespace
}  // namespace tavro::red
