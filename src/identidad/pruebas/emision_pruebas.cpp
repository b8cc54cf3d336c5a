#include <gtest/gtest.h>

#include "identidad/emision.hpp"
#include "identidad/pruebas/red_de_prueba.hpp"
#include "tavro/id_corto.hpp"

namespace tavro::identidad {
namespace {

using namespace prueba;

constexpr std::uint64_t DIA = 86400;
constexpr std::uint64_t T_US = T * 1'000'000;

// Una red con documento (rango 10.8.0.0/24), un administrador delegado
// (alcance 1 y 2, solo «miembros», hasta dentro de diez días) y su catálogo.
class Emision : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(estado.aplicar_declaracion(r.doc(), T).ok());
    auto a = r.admin(admin, {1, 2}, {ACCION_MIEMBROS});
    a.caduca = T + 10 * DIA;
    ASSERT_TRUE(*estado.aplicar_declaracion(firmar(TipoDeclaracion::admin, a, r.raiz), T));
  }
  PeticionMiembro peticion(const Llaves& equipo, std::string nombre, std::vector<std::uint32_t> etiquetas = {}) {
    return {equipo.publica, std::move(nombre), std::move(etiquetas), std::nullopt, T + 365 * DIA};
  }
  // Un fallo deja el estado byte a byte como estaba.
  void falla_sin_cambiar(const Llaves& firmante, const PeticionMiembro& p, const std::string& texto,
                         std::uint32_t codigo = 0) {
    const auto antes = estado.codificar();
    auto e = emitir_miembro(estado, firmante.semilla, p, T_US);
    ASSERT_FALSE(e.ok());
    EXPECT_EQ(e.error().texto(), texto);
    EXPECT_EQ(estado_de_salida(e.error(), true), codigo);
    EXPECT_EQ(estado.codificar(), antes);
  }

  RedDePrueba r;
  Llaves admin = llaves(2);
  Llaves pc = llaves(10);
  Llaves otro = llaves(11);
  EstadoRed estado = r.vacio();
};

TEST_F(Emision, LaRaizEmiteConLaCaducidadPedida) {
  auto p = peticion(pc, "pc", {1});
  p.ipv4 = ip(10, 8, 0, 5);
  auto e = emitir_miembro(estado, r.raiz.semilla, p, T_US + 7);
  ASSERT_TRUE(e.ok()) << e.error().texto();
  const auto* c = estado.miembro_vigente(pc.publica, T);
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->nombre, "pc");
  EXPECT_EQ(c->etiquetas, std::vector<std::uint32_t>{1});
  EXPECT_EQ(c->ipv4, ip(10, 8, 0, 5));
  EXPECT_EQ(c->emitido, T);
  EXPECT_EQ(c->caduca, T + 365 * DIA);
  EXPECT_EQ(c->serie, T_US + 7);
  EXPECT_EQ(c->emisor, r.raiz.publica);
  EXPECT_EQ(e->firmante, r.raiz.bytes());
  // 0.0.0.0 es ninguna dirección.
  auto sin = peticion(otro, "otro");
  sin.ipv4 = 0;
  ASSERT_TRUE(emitir_miembro(estado, r.raiz.semilla, sin, T_US).ok());
  EXPECT_FALSE(estado.miembro_vigente(otro.publica, T)->ipv4.has_value());
}

TEST_F(Emision, UnAdminDelegadoNoPasaDeSuPropioFin) {
  // Pide un año; su delegación acaba en diez días.
  ASSERT_TRUE(emitir_miembro(estado, admin.semilla, peticion(pc, "pc", {2}), T_US).ok());
  const auto* c = estado.miembro_vigente(pc.publica, T);
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->caduca, T + 10 * DIA);
  EXPECT_EQ(c->emisor, admin.publica);
  // Pedir menos que su fin se respeta.
  auto corta = peticion(otro, "otro", {1});
  corta.caduca = T + DIA;
  ASSERT_TRUE(emitir_miembro(estado, admin.semilla, corta, T_US).ok());
  EXPECT_EQ(estado.miembro_vigente(otro.publica, T)->caduca, T + DIA);
}

TEST_F(Emision, AutoridadDelFirmante) {
  // Sin certificado, o con uno que acabó hace más de 300 s.
  falla_sin_cambiar(llaves(3), peticion(pc, "pc"), "tu certificado de admin no es vigente");
  auto vencido = r.admin(llaves(4));
  vencido.caduca = T - 301;
  ASSERT_TRUE(*estado.aplicar_declaracion(firmar(TipoDeclaracion::admin, vencido, r.raiz), T));
  falla_sin_cambiar(llaves(4), peticion(pc, "pc"), "tu certificado de admin no es vigente");
  // Las negativas de autoridad del estado conservan el código 2.
  falla_sin_cambiar(admin, peticion(pc, "pc", {3}),
                    "el certificado no es válido: etiquetas fuera del alcance del emisor", 2);
  auto solo_revocar = r.admin(llaves(5), {}, {ACCION_REVOCAR});
  ASSERT_TRUE(*estado.aplicar_declaracion(firmar(TipoDeclaracion::admin, solo_revocar, r.raiz), T));
  falla_sin_cambiar(llaves(5), peticion(pc, "pc"), "el certificado no es válido: el admin no puede emitir miembros", 2);
  // Los demás rechazos del estado son mensajes.
  auto fuera = peticion(pc, "pc");
  fuera.ipv4 = ip(10, 9, 0, 1);
  falla_sin_cambiar(r.raiz, fuera, "el certificado no es válido: IPv4 10.9.0.1 fuera del rango de la red");
}

TEST_F(Emision, NombresInvalidosYOcupados) {
  for (const std::string& nombre : {std::string(64, 'a'), std::string("Pc"), std::string("-pc"), std::string("")}) {
    SCOPED_TRACE(nombre);
    falla_sin_cambiar(r.raiz, peticion(pc, nombre), "nombre inválido: usa a-z, 0-9 y guiones");
  }
  ASSERT_TRUE(emitir_miembro(estado, r.raiz.semilla, peticion(pc, "pc", {1}), T_US).ok());
  // El mismo equipo con su nombre y etiquetas nuevas: se reemite.
  ASSERT_TRUE(emitir_miembro(estado, r.raiz.semilla, peticion(pc, "pc", {1, 2}), T_US + 1).ok());
  EXPECT_EQ(estado.miembro_vigente(pc.publica, T)->etiquetas, (std::vector<std::uint32_t>{1, 2}));
  falla_sin_cambiar(r.raiz, peticion(otro, "pc"), "el nombre «pc» ya lo usa el equipo " + id_corto(pc.publica));
}

TEST_F(Emision, LaSerieSiempreSuperaLaAnterior) {
  // El reloj vuelve atrás, o dos emisiones caen en el mismo microsegundo: el
  // certificado nuevo tiene que sustituir al anterior de verdad.
  ASSERT_TRUE(emitir_miembro(estado, r.raiz.semilla, peticion(pc, "pc", {1}), T_US + 500).ok());
  ASSERT_TRUE(emitir_miembro(estado, r.raiz.semilla, peticion(pc, "pc", {2}), T_US + 500).ok());
  EXPECT_EQ(estado.miembro_vigente(pc.publica, T)->etiquetas, std::vector<std::uint32_t>{2});
  EXPECT_EQ(estado.miembro_vigente(pc.publica, T)->serie, T_US + 501);
  ASSERT_TRUE(emitir_miembro(estado, r.raiz.semilla, peticion(pc, "pc", {1, 2}), T_US - 1'000'000).ok());
  EXPECT_EQ(estado.miembro_vigente(pc.publica, T - 1)->etiquetas, (std::vector<std::uint32_t>{1, 2}));
  EXPECT_EQ(estado.miembro_vigente(pc.publica, T)->serie, T_US + 502);
  // La marca de un certificado podado también cuenta.
  estado.poner_marca(otro.publica, T_US * 2);
  ASSERT_TRUE(emitir_miembro(estado, r.raiz.semilla, peticion(otro, "otro"), T_US).ok());
  EXPECT_EQ(estado.miembro_vigente(otro.publica, T)->serie, T_US * 2 + 1);
  EXPECT_EQ(serie_de_emision(estado, llaves(12).publica, 42), 42u);
}

TEST_F(Emision, EnUnaRedCerradaNoSeDaPorEmitido) {
  // El estado acepta sin cambio cualquier declaración de una red rotada: la
  // emisión no puede contarse como hecha.
  auto rotada = estado.aplicar_declaracion(r.rotacion(llaves(50)), T);
  ASSERT_TRUE(rotada.ok()) << rotada.error().texto();
  ASSERT_TRUE(estado.cerrada());
  falla_sin_cambiar(r.raiz, peticion(pc, "pc"), "el certificado no es válido: el estado no cambió");
}

}  // namespace
}  // namespace tavro::identidad
