#include <gtest/gtest.h>

#include "ayuda.hpp"
#include "proto/documentos.hpp"

namespace proto {
namespace {

using prueba::hex;
using prueba::operator+;

// El texto del error al decodificar `datos` como `M`.
template <class M>
std::string fallo(const Bytes& datos) {
  auto r = M::decodificar(datos);
  if (r.ok()) return "(decodificó)";
  return r.error().texto();
}

TEST(Errores, TipoDeCableEquivocadoDentroDePoliticaReglaSelector) {
  // Politica.reglas[0] = Regla{desde = Selector con la etiqueta 2 en 32 bits}.
  const Bytes datos = hex("1a 07 22 05 15 02 00 00 00");
  auto r = Politica::decodificar(datos);
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error().descripcion(), "invalid wire type: ThirtyTwoBit (expected Varint)");
  const std::vector<ParContexto> esperado = {{"Selector", "lado"}, {"Regla", "desde"}, {"Politica", "reglas"}};
  EXPECT_EQ(r.error().contexto(), esperado);
  EXPECT_EQ(r.error().texto(),
            "failed to decode Protobuf message: Selector.lado: Regla.desde: Politica.reglas: "
            "invalid wire type: ThirtyTwoBit (expected Varint)");
  auto envuelto = Politica::decodificar(datos).contexto("estado mal codificado");
  ASSERT_FALSE(envuelto.ok());
  EXPECT_EQ(envuelto.error().texto(),
            "estado mal codificado: failed to decode Protobuf message: Selector.lado: Regla.desde: "
            "Politica.reglas: invalid wire type: ThirtyTwoBit (expected Varint)");
  EXPECT_TRUE(envuelto.error().tiene_categoria(tavro::Categoria::datos_invalidos));
}

}  // namespace
}  // namespace proto
