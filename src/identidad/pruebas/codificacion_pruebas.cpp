// El estado en bytes y en archivo: ida y vuelta, hashes estables, marcas en
// orden, estados cerrados y los errores de lectura.

#include <gtest/gtest.h>

#include "identidad/codificacion.hpp"
#include "identidad/pruebas/red_de_prueba.hpp"

namespace tavro::identidad {
namespace {

using namespace prueba;

// The shared state holds one declaration of most kinds plus a second member, corto, which is
// revoked in the same batch. Two marks are added by hand, as nothing here has been pruned that
// would leave one.
class Codificacion : public ::testing::Test {
 protected:
  void SetUp() override {
    auto m = red.miembro(pc, "pc", 3);
    m.ipv4 = ip(10, 8, 0, 2);
    m.etiquetas = {2};
    auto corto = red.miembro(llaves(12), "corto", 4);
    corto.caduca = T + 100;
    auto pol = red.politica(3);
    pol.etiquetas = {proto::EtiquetaRed{2, "casa"}};
    pol.ajustes = proto::Ajustes{};
    pol.ajustes->relay_modo = proto::ModoRelayRed::Ninguno;
    const auto r = estado.aplicar_lote(
        {red.doc(), firmar(TipoDeclaracion::politica, pol, red.raiz),
         firmar(TipoDeclaracion::admin, red.admin(ana), red.raiz), firmar(TipoDeclaracion::miembro, m, ana),
         firmar(TipoDeclaracion::miembro, corto, red.raiz),
         firmar(TipoDeclaracion::revocacion, red.revocacion(llaves(12)), red.raiz),
         firmar(TipoDeclaracion::recurso, red.recurso(7, pc, ip(10, 8, 0, 70)), red.raiz)},
        T);
    // All seven must be accepted; a silent rejection would make the later comparisons pass on a
    // poorer state.
    ASSERT_EQ(r.aceptadas.size(), 7u);
    estado.poner_marca(llaves(30).publica, 9);
    estado.poner_marca(llaves(20).publica, 8);
  }
  RedDePrueba red;
  EstadoRed estado = red.vacio();
  Llaves ana = llaves(2), pc = llaves(10);
};

TEST_F(Codificacion, IdaYVueltaConLasMismasConsultas) {
  const auto bytes = estado.codificar();
  // The length computed beforehand has to match the bytes really written.
  EXPECT_EQ(bytes.size(), estado.a_mensaje().largo());
  auto vuelta = decodificar_estado(bytes, T);
  ASSERT_TRUE(vuelta.ok()) << vuelta.error().texto();
  EXPECT_EQ(vuelta->codificar(), bytes);
  EXPECT_EQ(vuelta->tabla_ipv4(T), estado.tabla_ipv4(T));
  EXPECT_EQ(vuelta->recursos_vigentes(T).size(), 1u);
  EXPECT_EQ(vuelta->politica()->ajustes.relay, ModoRelay::ninguno());
  EXPECT_NE(vuelta->miembro_vigente(pc.publica, T), nullptr);
  // Las marcas salen ordenadas por equipo, las pusiera quien las pusiera.
  const auto m = estado.a_mensaje();
  ASSERT_EQ(m.marcas.size(), 2u);
  EXPECT_LT(comparar_bytes(m.marcas[0].equipo, m.marcas[1].equipo), 0);
  // Orden canónico de las declaraciones.
  std::vector<std::uint32_t> tipos;
  for (const auto& f : m.declaraciones) tipos.push_back(f.tipo);
  // The order is not numeric: 4 and 3 come before 2. The 2 appears twice, for pc and corto, so a
  // revoked member is still written out.
  EXPECT_EQ(tipos, (std::vector<std::uint32_t>{1, 4, 3, 2, 2, 5, 8}));
}

TEST_F(Codificacion, ElHashNoCambiaAlRecodificar) {
  // The id is a hash, so decoding and encoding again must give the same bytes, or one declaration
  // would end up with two ids.
  for (const auto* f : estado.declaraciones_vigentes()) {
    const auto bytes = f->a_bytes();
    auto otra = proto::Firmado::decodificar(bytes);
    ASSERT_TRUE(otra.ok());
    EXPECT_EQ(hash_de_declaracion(*otra), hash_de_declaracion(*f));
    EXPECT_EQ(otra->a_bytes(), bytes);
  }
  // Un campo desconocido no entra en la recodificación, así que no cambia el id.
  auto con_extra = estado.declaraciones_vigentes()[0]->a_bytes();
  // The key byte is the field number times 8 plus the wire type: 15 * 8 + 0 = 120, which is 0x78.
  con_extra.insert(con_extra.end(), {0x78, 0x05});  // campo 15, varint 5
  auto leida = proto::Firmado::decodificar(con_extra);
  ASSERT_TRUE(leida.ok());
  EXPECT_EQ(hash_de_declaracion(*leida), hash_de_declaracion(*estado.declaraciones_vigentes()[0]));
}

TEST_F(Codificacion, LeidoMuchoDespuesFaltanLosCaducados) {
  // Thirty-one days later pc has expired and is not loaded, yet the resource that names it stays
  // stored: resources are not dropped along with their machine.
  auto tarde = decodificar_estado(estado.codificar(), T + 86400 * 31);
  ASSERT_TRUE(tarde.ok());
  EXPECT_FALSE(tarde->miembros().count(pc.publica));
  EXPECT_TRUE(tarde->recursos().size() == 1u);
}

TEST_F(Codificacion, ErroresDeConstruccion) {
  struct Caso { proto::Bytes bytes; const char* texto; };
  proto::Estado marca_mala;
  marca_mala.raiz = red.raiz.bytes();
  marca_mala.marcas = {proto::Marca{proto::Bytes(32, 0), 1}};
  // The key has the right length, 32 bytes, so the length check lets it through and the error has
  // to come from the key itself. The root is good here, so that reading gets as far as the marks.
  marca_mala.marcas[0].equipo[0] = 2;
  proto::Estado raiz_mala;
  raiz_mala.raiz.assign(32, 0);
  raiz_mala.raiz[0] = 2;
  const Caso casos[] = {
      {{}, "llave raíz: llave de largo inválido"},
      {marca_mala.a_bytes(), "marca: llave inválida"},
      {raiz_mala.a_bytes(), "llave raíz: llave inválida"},
  };
  for (const auto& c : casos) {
    const auto r = decodificar_estado(c.bytes, T);
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error().texto(), c.texto);
  }
  // 0x0a opens field 1 with a length, and 0xff announces that the length goes on in a next byte
  // that is not there.
  const proto::Bytes basura{0x0a, 0xff};
  const auto r = decodificar_estado(basura, T);
  ASSERT_FALSE(r.ok());
  // rfind from position 0 tests for a prefix: the detail after it is left free.
  EXPECT_EQ(r.error().texto().rfind("estado mal codificado: failed to decode Protobuf message: ", 0), 0u)
      << r.error().texto();
}

TEST_F(Codificacion, LeerEstadoDesdeElLectorProtegido) {
  const auto bytes = estado.codificar();
  // The four readers stand for the outcomes a caller must tell apart: content, no file, a failed
  // read, and a file that is there but holds no valid state.
  const LectorProtegido bien = [&](const std::filesystem::path&) -> Resultado<std::optional<Secreto>> {
    return std::optional<Secreto>(Secreto(std::span<const std::uint8_t>(bytes)));
  };
  const LectorProtegido falta = [](const std::filesystem::path&) -> Resultado<std::optional<Secreto>> {
    return std::optional<Secreto>{};
  };
  const LectorProtegido falla = [](const std::filesystem::path&) -> Resultado<std::optional<Secreto>> {
    return Error::mensaje("el dueño no es el protegido");
  };
  // Empty content is not the same as no file: the optional has a value, so it is decoded and ends
  // in an error.
  const LectorProtegido roto = [](const std::filesystem::path&) -> Resultado<std::optional<Secreto>> {
    return std::optional<Secreto>(Secreto(std::vector<std::uint8_t>{}));
  };
  const std::filesystem::path ruta = "/datos/red/estado";
  auto leido = leer_estado(ruta, T, bien);
  ASSERT_TRUE(leido.ok() && leido->has_value());
  EXPECT_EQ((*leido)->codificar(), bytes);
  auto nada = leer_estado(ruta, T, falta);
  ASSERT_TRUE(nada.ok());
  EXPECT_FALSE(nada->has_value());
  const auto e1 = leer_estado(ruta, T, falla);
  ASSERT_FALSE(e1.ok());
  EXPECT_EQ(e1.error().texto(), "no se pudo leer /datos/red/estado: el dueño no es el protegido");
  const auto e2 = leer_estado(ruta, T, roto);
  ASSERT_FALSE(e2.ok());
  // The opening words separate the two failures: the previous one could not read the file, this
  // one read it and found it invalid. Both name the path.
  EXPECT_EQ(e2.error().texto(), "estado inválido en /datos/red/estado: llave raíz: llave de largo inválido");
}

TEST_F(Codificacion, EstadoCerradoYOrigen) {
  const auto rotacion = red.rotacion(llaves(50));
  ASSERT_TRUE(*estado.aplicar_declaracion(rotacion, T));
  const auto m = estado.a_mensaje();
  // The rotation goes last, after the declarations of the network it closes.
  EXPECT_EQ(m.declaraciones.back(), rotacion);
  auto vuelta = EstadoRed::desde_mensaje(m, T);
  ASSERT_TRUE(vuelta.ok());
  EXPECT_TRUE(vuelta->cerrada());
  // La red nueva guarda su origen, y vuelve al leerla; con otra raíz se ignora.
  const auto nueva_red = estado.rotada()->nueva->a_mensaje();
  ASSERT_TRUE(nueva_red.origen.has_value());
  auto hija = EstadoRed::desde_mensaje(nueva_red, T);
  ASSERT_TRUE(hija.ok());
  EXPECT_EQ(hija->rotacion(), rotacion);
  auto ajena = nueva_red;
  // The origin names root 50, so under root 51 it does not belong. It is dropped without an error
  // and the state still loads.
  ajena.raiz = llaves(51).bytes();
  auto sin_origen = EstadoRed::desde_mensaje(ajena, T);
  ASSERT_TRUE(sin_origen.ok());
  EXPECT_FALSE(sin_origen->rotacion().has_value());
}

}  // namespace
}  // namespace tavro::identidad

namespace tavro::identidad {
namespace {

// Con el lector de la plataforma: un archivo que no existe no es un error.
TEST(LeerEstado, ArchivoQueNoExiste) {
  // The folder is missing too, not just the file, and both count as an absent state. No reader is
  // passed, so the default one is used.
  const auto r = leer_estado(std::filesystem::path(::testing::TempDir()) / "no-existe" / "estado", prueba::T);
  ASSERT_TRUE(r.ok()) << r.error().texto();
  EXPECT_FALSE(r->has_value());
}

}  // namespace
}  // namespace tavro::identidad
