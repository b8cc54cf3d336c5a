// Los cambios de `red politica` sobre la copia de trabajo, sin firmar nada.

#include <gtest/gtest.h>

#include "identidad/id_equipo.hpp"
#include "ordenes/cambio_de_politica.hpp"
#include "red_viva.hpp"

namespace tavro::ordenes {
namespace {

using prueba::RedViva;

// Builds a change from the words as typed after `red politica`. The words must parse, so that a
// later failure comes from aplicar_cambio and not from the parser. EXPECT is used because ASSERT
// returns without a value, which a function with a result does not allow.
proto::CambioPolitica cambio(std::vector<std::string> palabras) {
  auto c = proto::CambioPolitica::analizar(palabras);
  EXPECT_TRUE(c.ok());
  return std::move(c).valor();
}

// A network with no signed policy yields a working copy at version 0, with no rules and the four
// default tags, numbered up to 4.
TEST(PoliticaDeTrabajo, SinPoliticaEmpiezaVaciaConElCatalogoPorOmision) {
  RedViva red;
  auto p = politica_de_trabajo(red.estado);
  EXPECT_EQ(p.version, 0u);
  EXPECT_TRUE(p.reglas.empty());
  ASSERT_EQ(p.etiquetas.size(), 4u);
  EXPECT_EQ(p.etiquetas[0].nombre, "servidores");
  EXPECT_EQ(p.etiquetas[3].id, 4u);
  // aplicar_cambio edits the working copy in place and returns a description of the change. The
  // new tag takes the number after the highest one in use: 4 gives 5.
  const auto d = aplicar_cambio(p, cambio({"etiquetas-red", "cocina"}), red.estado, identidad::ahora_unix());
  ASSERT_TRUE(d.ok());
  EXPECT_EQ(*d, "etiquetas añadidas: cocina");
  EXPECT_EQ(p.etiquetas.back().id, 5u);
}

TEST(AplicarCambio, AbiertaDejaUnaSolaReglaAunqueHubieraDiez) {
  RedViva red;
  auto p = politica_de_trabajo(red.estado);
  // The ten rules differ in port, 1000 to 1009, so ending with one rule proves replacement and not
  // the merging of duplicates.
  for (int i = 0; i < 10; ++i)
    p.reglas.push_back({proto::Extremo::todos(), proto::Extremo::de_etiqueta(1),
                        proto::ServicioRegla::tcp({proto::RangoPuertos{static_cast<std::uint16_t>(1000 + i),
                                                                       static_cast<std::uint16_t>(1000 + i)}})});
  const auto d = aplicar_cambio(p, cambio({"abierta"}), red.estado, identidad::ahora_unix());
  ASSERT_TRUE(d.ok());
  EXPECT_EQ(*d, "abierta");
  ASSERT_EQ(p.reglas.size(), 1u);
  EXPECT_EQ(p.reglas[0], (proto::ReglaAcceso{proto::Extremo::todos(), proto::Extremo::todos(),
                                             proto::ServicioRegla::todo()}));
}

TEST(AplicarCambio, CatalogoLlenoYVersionMinimaQuitadaSinExcluir) {
  RedViva red;
  auto p = politica_de_trabajo(red.estado);
  // Occupies the largest 32-bit id. The next number would wrap round to 0, so adding a tag has to
  // be refused.
  p.etiquetas.push_back({UINT32_MAX, "ultima"});
  auto d = aplicar_cambio(p, cambio({"etiquetas-red", "otra"}), red.estado, identidad::ahora_unix());
  ASSERT_FALSE(d.ok());
  EXPECT_EQ(d.error().texto(), "catálogo lleno");
  // One command sets both the minimum version and the exclusion flag, which is why removing the
  // minimum below has to clear both.
  d = aplicar_cambio(p, cambio({"version-minima", "1.0.0", "excluir"}), red.estado, identidad::ahora_unix());
  ASSERT_TRUE(d.ok());
  EXPECT_TRUE(p.ajustes.excluir_viejas);
  d = aplicar_cambio(p, cambio({"version-minima", "no"}), red.estado, identidad::ahora_unix());
  ASSERT_TRUE(d.ok());
  EXPECT_FALSE(p.ajustes.version_minima);
  // Sin mínima no queda nada que excluir: la red no firmaría ajustes vacíos de sentido.
  EXPECT_FALSE(p.ajustes.excluir_viejas);
}

// The first address is good and the second is not. The change is refused as a whole: the relay
// setting stays unset instead of keeping the good half.
TEST(AplicarCambio, UnaUrlDeRelayMalaFallaConSuMotivo) {
  RedViva red;
  auto p = politica_de_trabajo(red.estado);
  const auto d = aplicar_cambio(p, cambio({"relay", "https://bien.example", "no-es-url"}), red.estado,
                                identidad::ahora_unix());
  ASSERT_FALSE(d.ok());
  EXPECT_FALSE(p.ajustes.relay);
}

// Withdrawing a resource does not free its id for use as a device. It is still recognised when
// written as the source of a rule, and stays valid as a destination.
TEST(AplicarCambio, UnRecursoQuitadoTampocoVaEnDesde) {
  RedViva red;
  const auto pc = red.alta("pc", 2, 0x0a080001);
  // Un id de recurso que también es un punto de la curva: se puede escribir
  // como id de equipo.
  const auto id = prueba::llave(7);
  proto::Recurso r;
  r.id_red.assign(red.estado.id_red().begin(), red.estado.id_red().end());
  r.id.assign(id.begin(), id.end());
  r.nombre = "impresora";
  r.pasarela.assign(pc.begin(), pc.end());
  r.direccion = 0xc0a80114;
  r.ipv4 = 0x0a080002;
  r.serie = 1;
  r.quitado = true;
  ASSERT_TRUE(red.estado
                  .aplicar_declaracion(identidad::firmar_declaracion(identidad::TipoDeclaracion::recurso, r.a_bytes(),
                                                                     red.semilla_raiz),
                                       identidad::ahora_unix())
                  .ok());
  auto p = politica_de_trabajo(red.estado);
  // The id is written in the form used for devices, so syntax alone cannot reject it; the refusal
  // has to come from comparing it with the resources in the state.
  const auto d = aplicar_cambio(p, cambio({"permitir", "@" + identidad::id_completo(id), "*", "todo"}), red.estado,
                                identidad::ahora_unix());
  ASSERT_FALSE(d.ok());
  EXPECT_EQ(d.error().texto(), "un recurso no inicia conexiones por la red: solo puede ir en «hacia»");
  // Como destino sí vale.
  EXPECT_TRUE(aplicar_cambio(p, cambio({"permitir", "*", "@" + identidad::id_completo(id), "todo"}), red.estado,
                             identidad::ahora_unix())
                  .ok());
}

}  // namespace
}  // namespace tavro::ordenes
