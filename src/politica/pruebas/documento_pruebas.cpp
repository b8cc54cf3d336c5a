// La política validada vuelve a su mensaje, y los lados de una regla a texto.

#include <gtest/gtest.h>

#include "identidad/pruebas/red_de_prueba.hpp"
#include "politica/documento.hpp"
#include "politica/textos.hpp"
#include "tavro/hex.hpp"

namespace tavro::politica {
namespace {

using namespace identidad::prueba;
using proto::Extremo;

// Checks that a validated policy turns back into its message through a_documento, and that one
// side of a rule becomes text through texto_de_extremo. The small policy built here, with two
// rules and one label, is the base for the message tests, which work on their own copy and set
// only the settings they need. The round trip goes from policy to bytes, to a signed declaration,
// into the network state and back to bytes. Where a test uses a state, the network's own document
// is applied to it before the other declarations.
identidad::PoliticaRed con_reglas() {
  identidad::PoliticaRed p;
  p.version = 7;
  p.etiquetas = {proto::EtiquetaRed{1, "oficina"}};
  p.reglas = {{Extremo::de_etiqueta(1), Extremo::todos(),
               proto::ServicioRegla::tcp({proto::RangoPuertos{22, 22}, proto::RangoPuertos{8000, 8100}})},
              {Extremo::todos(), Extremo::de_equipo(llaves(5).publica), proto::ServicioRegla::icmp()}};
  return p;
}

TEST(ADocumento, SinAjustesPuestosElMensajeNoLosLleva) {
  const RedDePrueba red;
  const auto m = a_documento(con_reglas(), red.id);
  EXPECT_EQ(m.id_red, red.id_bytes());
  EXPECT_EQ(m.version, 7u);
  // With nothing set in ajustes, the message must omit the whole block, not carry one filled with
  // defaults.
  EXPECT_FALSE(m.ajustes);
  ASSERT_EQ(m.reglas.size(), 2u);
  const auto& tcp = m.reglas[0].servicio->tipo.de<proto::TipoServicio::Tcp>();
  ASSERT_EQ(tcp.rangos.size(), 2u);
  EXPECT_EQ(tcp.rangos[0].desde, 22u);
  EXPECT_EQ(tcp.rangos[0].hasta, 22u);
  EXPECT_EQ(tcp.rangos[1].desde, 8000u);
  EXPECT_EQ(tcp.rangos[1].hasta, 8100u);
  EXPECT_EQ(m.etiquetas.size(), 1u);
}

TEST(ADocumento, UnSoloAjustePuestoLosLlevaTodos) {
  const RedDePrueba red;
  auto p = con_reglas();
  // One setting is enough to bring in the block. The unset ones then travel as Local, as an absent
  // version or as an empty key, so they stay distinct from a chosen value.
  p.ajustes.gestionada = true;
  auto m = a_documento(p, red.id);
  ASSERT_TRUE(m.ajustes);
  EXPECT_EQ(m.ajustes->relay_modo, proto::ModoRelayRed::Local);
  EXPECT_EQ(m.ajustes->descubrimiento, proto::ModoDescubrimiento::Local);
  EXPECT_FALSE(m.ajustes->version_minima);
  EXPECT_TRUE(m.ajustes->control.empty());
  EXPECT_TRUE(m.ajustes->gestionada);

  const struct {
    std::optional<ModoRelay> relay;
    std::optional<bool> descubrimiento;
    proto::ModoRelayRed codigo_relay;
    proto::ModoDescubrimiento codigo_descubrimiento;
  } casos[] = {
      {ModoRelay::predeterminado(), true, proto::ModoRelayRed::PorOmision, proto::ModoDescubrimiento::Si},
      {ModoRelay::ninguno(), false, proto::ModoRelayRed::Ninguno, proto::ModoDescubrimiento::No},
      {ModoRelay::propios({"https://r.example"}), std::nullopt, proto::ModoRelayRed::Propios,
       proto::ModoDescubrimiento::Local},
  };
  // gestionada stays true from above, so the block is present in all three cases and can be
  // dereferenced without a new check.
  for (const auto& c : casos) {
    p.ajustes.relay = c.relay;
    p.ajustes.descubrimiento = c.descubrimiento;
    m = a_documento(p, red.id);
    EXPECT_EQ(m.ajustes->relay_modo, c.codigo_relay);
    EXPECT_EQ(m.ajustes->descubrimiento, c.codigo_descubrimiento);
    // Only Propios carries relay addresses; the other codes must leave the list empty.
    EXPECT_EQ(m.ajustes->relays, c.codigo_relay == proto::ModoRelayRed::Propios ? std::vector<std::string>{"https://r.example"}
                                                     : std::vector<std::string>{});
  }
}

TEST(ADocumento, FirmadaYAplicadaVuelveADarLosMismosBytes) {
  const RedDePrueba red;
  auto estado = red.vacio();
  ASSERT_TRUE(estado.aplicar_declaracion(red.doc(), T).ok());
  auto p = con_reglas();
  p.ajustes.version_minima = proto::Version{1, 2, 3};
  p.ajustes.excluir_viejas = true;
  p.ajustes.control = llaves(5).publica;
  p.ajustes.ocultar_equipos = true;
  p.solo_cerrar_local = true;
  const auto cuerpo = a_documento(p, red.id).a_bytes();
  ASSERT_TRUE(estado.aplicar_declaracion(identidad::firmar_declaracion(identidad::TipoDeclaracion::politica, cuerpo,
                                                                       red.raiz.semilla),
                                         T)
                  .ok());
  // Comparing bytes also catches a field lost on the way in or out that no other test checks by
  // name.
  EXPECT_EQ(a_documento(*estado.politica(), red.id).a_bytes(), cuerpo);
}

TEST(TextoDeExtremo, NombresOLoQueQuedaDeLaLlave) {
  const RedDePrueba red;
  auto estado = red.vacio();
  ASSERT_TRUE(estado.aplicar_declaracion(red.doc(), T).ok());
  const auto pc = llaves(5), viejo = llaves(6);
  ASSERT_TRUE(estado.aplicar_declaracion(firmar(identidad::TipoDeclaracion::miembro, red.miembro(pc, "pc"), red.raiz), T)
                  .ok());
  auto caducado = red.miembro(viejo, "viejo");
  // Valid from T - 100000 to T - 50000 and applied at T - 60000, so it enters while still valid
  // but has lapsed at T, the time used for the texts.
  caducado.emitido = T - 100000;
  caducado.caduca = T - 50000;
  ASSERT_TRUE(estado.aplicar_declaracion(firmar(identidad::TipoDeclaracion::miembro, caducado, red.raiz), T - 60000)
                  .ok());
  auto rec = red.recurso(3, pc, ip(10, 8, 0, 3));
  ASSERT_TRUE(estado.aplicar_declaracion(firmar(identidad::TipoDeclaracion::recurso, rec, red.raiz), T).ok());
  auto quitado = red.recurso(4, pc, ip(10, 8, 0, 4));
  quitado.quitado = true;
  ASSERT_TRUE(estado.aplicar_declaracion(firmar(identidad::TipoDeclaracion::recurso, quitado, red.raiz), T).ok());

  const std::vector<proto::EtiquetaRed> catalogo{{1, "oficina"}};
  identidad::Bytes32 id3, id4;
  // The id is the resource number repeated in all 32 bytes, which is how these cases reach
  // resources 3 and 4.
  id3.fill(3);
  id4.fill(4);
  const struct {
    Extremo lado;
    std::string texto;
  } casos[] = {
      {Extremo::todos(), "*"},
      {Extremo::de_etiqueta(1), "oficina"},
      {Extremo::de_etiqueta(7), "#7"},
      {Extremo::de_equipo(pc.publica), "@pc"},
      {Extremo::de_equipo(viejo.publica), "@" + a_hex(viejo.publica).substr(0, 12)},
      {Extremo::de_equipo(id3), "@impresora3"},
      {Extremo::de_equipo(id4), "@" + a_hex(id4).substr(0, 12)},
  };
  // Without a usable name, a key keeps its first 12 hex digits: id4 gives "@040404040404". Label 7
  // is not in the catalogue, so it gives "#7".
  for (const auto& c : casos) EXPECT_EQ(texto_de_extremo(catalogo, estado, T, c.lado), c.texto);
}

}  // namespace
}  // namespace tavro::politica
