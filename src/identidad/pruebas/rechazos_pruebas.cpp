// Cada rechazo de cada tipo de declaración, con su texto exacto y su tipo de
// error, sobre un estado que ya tiene documento, un administrador y un miembro.

#include <gtest/gtest.h>

#include <functional>

#include "identidad/pruebas/red_de_prueba.hpp"
#include "tavro/id_corto.hpp"

namespace tavro::identidad {
namespace {

using namespace prueba;

struct Caso {
  // Not owned: a text built at run time must outlive the case that points to it.
  const char* texto;
  // A function rather than a finished declaration, so the body is changed and signed when the case
  // runs.
  std::function<proto::Firmado()> declaracion;
  bool no_autorizado = false;
};

// The test framework builds a new fixture for each test, so what one test applies is not seen by
// another. Within a test, `estado` does accumulate.
class Rechazos : public ::testing::Test {
 protected:
  // The order of the cast matters to the cases: ana is limited to labels 1 and 2, beto has no
  // label limit but holds only action 3, and the member carries label 5, which ana's scope does
  // not cover.
  void SetUp() override {
    ASSERT_TRUE(*estado.aplicar_declaracion(red.doc(), T));
    ASSERT_TRUE(*estado.aplicar_declaracion(
        firmar(TipoDeclaracion::admin, red.admin(ana, {1, 2}), red.raiz), T));
    ASSERT_TRUE(*estado.aplicar_declaracion(
        firmar(TipoDeclaracion::admin, red.admin(beto, {}, {3}), red.raiz), T));
    auto m = red.miembro(equipo, "pc");
    m.etiquetas = {5};
    ASSERT_TRUE(*estado.aplicar_declaracion(firmar(TipoDeclaracion::miembro, m, red.raiz), T));
  }

  // Applies the cases one after another to the same state. That works because each rejection must
  // leave the encoded state byte for byte as it was, so a later case starts from the same point as
  // the first.
  void comprobar(const std::vector<Caso>& casos) {
    for (const auto& c : casos) {
      const auto antes = estado.codificar();
      const auto r = estado.aplicar_declaracion(c.declaracion(), T);
      // Stops here if the declaration was accepted, because the lines below read an error that
      // would not exist.
      ASSERT_FALSE(r.ok()) << c.texto;
      EXPECT_EQ(r.error().texto(), c.texto);
      EXPECT_EQ(r.error().externo().tipo == TipoEslabon::no_autorizado, c.no_autorizado) << c.texto;
      EXPECT_EQ(estado.codificar(), antes) << "un rechazo no cambia nada: " << c.texto;
    }
  }

  RedDePrueba red;
  EstadoRed estado = red.vacio();
  Llaves ana = llaves(2), beto = llaves(3), equipo = llaves(10), otro = llaves(11);
};

template <class M, class F>
std::function<proto::Firmado()> con(TipoDeclaracion tipo, M cuerpo, const Llaves& firmante, F cambio) {
  // Captures by value, so body and signer survive after `con` returns, even when temporaries were
  // passed. The change acts on the closure's own copy and stays there: a second call would apply
  // it again on top of the first. Callers here invoke each closure once.
  return [=]() mutable {
    cambio(cuerpo);
    return firmar(tipo, cuerpo, firmante);
  };
}

TEST_F(Rechazos, Comunes) {
  auto malo = red.doc(2);
  // Flips one bit of a finished signature, leaving its length and the body intact. This counts as
  // unauthorised, whereas the 31-byte signer below is a plain format error.
  malo.firma[3] ^= 0x10;
  auto corto = red.doc(2);
  corto.firmante.resize(31);
  // Number 99 goes straight to `firmar_declaracion`, which takes a raw type number. The two wrong
  // network ids, one of full length and one empty, are signed by the root, so the signature is not
  // what fails.
  comprobar({
      {"tipo de declaración desconocido: 7",
       [&] { return firmar(TipoDeclaracion::latido, proto::Latido{}, red.raiz); }},
      {"tipo de declaración desconocido: 99", [&] { return firmar_declaracion(99, {}, red.raiz.semilla); }},
      {"es de otra red", con(TipoDeclaracion::documento, red.red(2), red.raiz, [](auto& r) { r.id_red.assign(32, 7); })},
      {"es de otra red", con(TipoDeclaracion::documento, red.red(2), red.raiz, [](auto& r) { r.id_red.clear(); })},
      {"firma inválida", [=] { return malo; }, true},
      {"firmante: llave de largo inválido", [=] { return corto; }},
  });
}

TEST_F(Rechazos, Documento) {
  // Version 2 is newer than the document applied in `SetUp`, so a refusal cannot be put down to an
  // old version.
  const auto r2 = red.red(2);
  comprobar({
      {"el documento de la red solo lo firma la raíz", con(TipoDeclaracion::documento, r2, ana, [](auto&) {}), true},
      {"nombre de red inválido", con(TipoDeclaracion::documento, r2, red.raiz, [](auto& r) { r.nombre = "-casa"; })},
      {"dominio inválido", con(TipoDeclaracion::documento, r2, red.raiz, [](auto& r) { r.dominio = ""; })},
      {"dominio inválido", con(TipoDeclaracion::documento, r2, red.raiz, [](auto& r) { r.dominio = "casa.local"; })},
      {"prefijo IPv4 fuera de rango", con(TipoDeclaracion::documento, r2, red.raiz, [](auto& r) { r.ipv4_prefijo = 31; })},
      {"prefijo IPv4 fuera de rango", con(TipoDeclaracion::documento, r2, red.raiz, [](auto& r) { r.ipv4_prefijo = 7; })},
      {"rango IPv4 mal alineado", con(TipoDeclaracion::documento, r2, red.raiz, [](auto& r) { r.ipv4_red = ip(10, 8, 0, 1); })},
  });
}

TEST_F(Rechazos, Miembro) {
  const auto m = red.miembro(otro, "nuevo");
  const auto por_ana = [&](auto cambio) { return con(TipoDeclaracion::miembro, m, ana, cambio); };
  const auto por_raiz = [&](auto cambio) { return con(TipoDeclaracion::miembro, m, red.raiz, cambio); };
  // Holds only action 2, which allows revoking but not issuing members.
  const Llaves sin_derecho = llaves(4);
  ASSERT_TRUE(*estado.aplicar_declaracion(
      firmar(TipoDeclaracion::admin, red.admin(sin_derecho, {}, {2}), red.raiz), T));
  // Key 12 is revoked before any certificate for it arrives, which sets up the inert certificate
  // checked after the cases.
  ASSERT_TRUE(*estado.aplicar_declaracion(firmar(TipoDeclaracion::revocacion, red.revocacion(llaves(12)), red.raiz), T));
  // An expiry equal to the issue time is already too early. Validity is tried 301 s off on either
  // side of T. In a /24 both ends, .0 and .255, are refused as addresses. In the last case the new
  // label 1 lies within ana's scope, but the certificate already stored for that key has label 5,
  // and that one decides.
  comprobar({
      {"llave de largo inválido", por_raiz([](auto& x) { x.equipo.resize(31); })},
      {"llave inválida", por_raiz([](auto& x) { x.equipo.assign(32, 0); x.equipo[0] = 2; })},
      {"nombre inválido", por_raiz([](auto& x) { x.nombre = "PC"; })},
      {"etiquetas inválidas", por_raiz([](auto& x) { x.etiquetas = {1, 1}; })},
      {"caducidad anterior a la emisión", por_raiz([](auto& x) { x.caduca = x.emitido; })},
      {"fuera de su vigencia", por_raiz([](auto& x) { x.emitido = T + 301; x.caduca = T + 5000; })},
      {"fuera de su vigencia", por_raiz([](auto& x) { x.emitido = 1; x.caduca = T - 301; })},
      {"IPv4 10.8.0.255 fuera del rango de la red", por_raiz([](auto& x) { x.ipv4 = ip(10, 8, 0, 255); })},
      {"IPv4 10.8.0.0 fuera del rango de la red", por_raiz([](auto& x) { x.ipv4 = RED_10_8; })},
      {"IPv4 10.9.0.1 fuera del rango de la red", por_raiz([](auto& x) { x.ipv4 = ip(10, 9, 0, 1); })},
      {"el emisor no es un administrador vigente", con(TipoDeclaracion::miembro, m, otro, [](auto&) {}), true},
      {"el equipo está fuera del alcance del emisor",
       con(TipoDeclaracion::miembro, red.miembro(equipo, "pc", 2), ana, [](auto& x) { x.etiquetas = {1}; }), true},
  });
  // El certificado de un equipo revocado se guarda inerte, llegue antes o
  // después que la revocación.
  EXPECT_TRUE(*estado.aplicar_declaracion(firmar(TipoDeclaracion::miembro, red.miembro(llaves(12), "ido"), red.raiz), T));
  EXPECT_TRUE(estado.miembros().count(llaves(12).publica));
  // Being stored and being in force are separate questions: the entry exists, yet the revocation
  // keeps it from being returned.
  EXPECT_EQ(estado.miembro_vigente(llaves(12).publica, T), nullptr);
  // Taken before `otro` gets an accepted certificate, so each inert case below starts from a state
  // where that key is still unknown.
  const EstadoRed sin_otro = estado;
  // Un alcance que cubre las etiquetas del equipo sí lo acepta.
  auto bien = m;
  // Label 2 is within ana's scope of 1 and 2, so her signature is enough.
  bien.etiquetas = {2};
  EXPECT_TRUE(*estado.aplicar_declaracion(firmar(TipoDeclaracion::miembro, bien, ana), T));

  // Lo que la delegación del emisor no permite no se rechaza al aplicar: el
  // certificado se guarda sin vigencia (se juzga en cada uso), y así el
  // estado no depende de si llegó antes o después de un cambio de la delegación.
  struct Inerte {
    const char* nombre;
    std::function<proto::Firmado()> declaracion;
    // Carries series 2 so that it supersedes the delegation of series 1 already stored for the
    // same issuer.
    proto::Admin delegacion_que_lo_cubre;
  };
  // A certificate without labels is outside a limited scope, and only an empty scope, meaning no
  // limit, covers it. Labels 2 and 3 fail on the 3 alone. A member lasting 366 days outlives ana's
  // 365-day delegation, so the covering one runs for 400 days.
  const std::vector<Inerte> inertes = {
      {"el admin no puede emitir miembros", con(TipoDeclaracion::miembro, m, sin_derecho, [](auto&) {}),
       red.admin(sin_derecho, {}, {1, 2}, 2)},
      {"etiquetas fuera del alcance del emisor", por_ana([](auto& x) { x.etiquetas = {}; }), red.admin(ana, {}, {1, 2, 3}, 2)},
      {"etiquetas fuera del alcance del emisor", por_ana([](auto& x) { x.etiquetas = {2, 3}; }),
       red.admin(ana, {1, 2, 3}, {1, 2, 3}, 2)},
      {"dura más que el certificado del emisor", por_ana([](auto& x) { x.etiquetas = {2}; x.caduca = T + 86400 * 366; }),
       [&] { auto a = red.admin(ana, {1, 2}, {1, 2, 3}, 2); a.caduca = T + 86400 * 400; return a; }()},
  };
  for (const auto& c : inertes) {
    SCOPED_TRACE(c.nombre);
    // A copy per case, since both the certificate and the new delegation would otherwise carry
    // over to the next one.
    auto copia = sin_otro;
    const auto r = copia.aplicar_declaracion(c.declaracion(), T);
    ASSERT_TRUE(r.ok()) << r.error().texto();
    EXPECT_TRUE(*r);
    EXPECT_TRUE(copia.miembros().count(otro.publica));
    EXPECT_EQ(copia.miembro_vigente(otro.publica, T), nullptr);
    // Una delegación más nueva que lo cubre le da vigencia.
    ASSERT_TRUE(*copia.aplicar_declaracion(firmar(TipoDeclaracion::admin, c.delegacion_que_lo_cubre, red.raiz), T));
    // The certificate is not applied again; replacing the delegation alone is enough to bring it
    // into force.
    EXPECT_NE(copia.miembro_vigente(otro.publica, T), nullptr);
  }
}

TEST_F(Rechazos, Admin) {
  const auto a = red.admin(otro);
  const auto por_raiz = [&](auto cambio) { return con(TipoDeclaracion::admin, a, red.raiz, cambio); };
  ASSERT_TRUE(*estado.aplicar_declaracion(firmar(TipoDeclaracion::revocacion, red.revocacion(llaves(13)), red.raiz), T));
  // The list of 17 labels holds distinct values from 0 to 16, so duplicates are not the reason for
  // the refusal. In `{1, 4}` the first action is valid, which shows that one unknown action spoils
  // the whole list.
  comprobar({
      {"un administrador solo lo nombra la raíz", con(TipoDeclaracion::admin, a, ana, [](auto&) {}), true},
      {"llave de largo inválido", por_raiz([](auto& x) { x.llave.clear(); })},
      {"llave inválida", por_raiz([](auto& x) { x.llave.assign(32, 0); x.llave[0] = 2; })},
      {"la raíz no necesita certificado de admin", por_raiz([&](auto& x) { x.llave = red.raiz.bytes(); })},
      {"nombre inválido", por_raiz([](auto& x) { x.nombre = ""; })},
      {"etiquetas inválidas", por_raiz([](auto& x) { x.etiquetas.assign(17, 0); for (std::uint32_t i = 0; i < 17; ++i) x.etiquetas[i] = i; })},
      {"caducidad anterior a la emisión", por_raiz([](auto& x) { x.caduca = x.emitido - 1; })},
      {"acción desconocida", por_raiz([](auto& x) { x.acciones = {1, 4}; })},
      {"acción desconocida", por_raiz([](auto& x) { x.acciones = {0}; })},
  });
  // Una delegación caducada o futura se guarda igual; `admin_vigente` decide.
  auto futura = a;
  // At T this delegation is still 100000 s away and gives no rights; the lookup at T + 100000, its
  // very issue instant, already finds it.
  futura.emitido = T + 100000;
  futura.caduca = T + 200000;
  EXPECT_TRUE(*estado.aplicar_declaracion(firmar(TipoDeclaracion::admin, futura, red.raiz), T));
  EXPECT_EQ(estado.admin_vigente(otro.publica, T), nullptr);
  EXPECT_NE(estado.admin_vigente(otro.publica, T + 100000), nullptr);
}

TEST_F(Rechazos, Revocacion) {
  const auto r = red.revocacion(equipo);
  const Llaves carla = llaves(6);
  // With no label limit and with action 2, carla can revoke ordinary equipment, so her failing
  // cases come down to the date or to the target.
  ASSERT_TRUE(*estado.aplicar_declaracion(firmar(TipoDeclaracion::admin, red.admin(carla, {}, {2}), red.raiz), T));
  const auto sin_permiso = "sin permiso para revocar " + id_corto(equipo.publica);
  const auto por = [&](const Llaves& firmante, auto cambio) { return con(TipoDeclaracion::revocacion, r, firmante, cambio); };
  const auto nada = [](auto&) {};
  std::vector<Caso> casos = {
      {"llave de largo inválido", por(red.raiz, [](auto& x) { x.llave.resize(33); })},
      {"llave inválida", por(red.raiz, [](auto& x) { x.llave.assign(32, 0); x.llave[0] = 2; })},
      {"la raíz no se revoca: se rota la red", por(ana, [&](auto& x) { x.llave = red.raiz.bytes(); }), true},
  };
  // Owns the texts built at run time. The cases below keep `c_str()` pointers into this array, so
  // it must stay alive and unmodified until `comprobar` returns.
  const std::string textos[] = {
      sin_permiso,                                                      // un desconocido
      "sin permiso para revocar " + id_corto(otro.publica),          // se revoca a sí mismo sin ser conocido
      sin_permiso,                                                      // beto no tiene la acción revocar
      sin_permiso,                                                      // el alcance de ana no cubre la etiqueta 5
      sin_permiso,                                                      // fecha anterior a la delegación de carla
      sin_permiso,                                                      // fecha posterior a su caducidad
      "sin permiso para revocar " + id_corto(beto.publica),          // un admin no revoca a otro admin
  };
  casos.push_back({textos[0].c_str(), por(otro, nada), true});
  casos.push_back({textos[1].c_str(), por(otro, [&](auto& x) { x.llave = otro.bytes(); }), true});
  casos.push_back({textos[2].c_str(), por(beto, nada), true});
  casos.push_back({textos[3].c_str(), por(ana, nada), true});
  // The date written in the revocation is compared with carla's delegation, not the current time,
  // which is T in every case. Her delegation starts at T - 10000 and ends at T + 365 days, so
  // these two dates miss it by one second at each end.
  casos.push_back({textos[4].c_str(), por(carla, [](auto& x) { x.fecha = T - 10001; }), true});
  casos.push_back({textos[5].c_str(), por(carla, [](auto& x) { x.fecha = T + 86400 * 365 + 1; }), true});
  casos.push_back({textos[6].c_str(), por(carla, [&](auto& x) { x.llave = beto.bytes(); }), true});
  comprobar(casos);
  // Lo que sí vale: carla dentro de su certificado, y el propio equipo.
  EXPECT_TRUE(*estado.aplicar_declaracion(firmar(TipoDeclaracion::revocacion, red.revocacion(equipo, T - 10000), carla), T));
  // A separate state, because in `estado` the key `otro` is not a member and its own revocation
  // was just refused. Here it is a member first, and the same kind of revocation is accepted.
  auto yo = red.vacio();
  ASSERT_TRUE(*yo.aplicar_declaracion(firmar(TipoDeclaracion::miembro, red.miembro(otro, "yo"), red.raiz), T));
  EXPECT_TRUE(*yo.aplicar_declaracion(firmar(TipoDeclaracion::revocacion, red.revocacion(otro), otro), T));
  EXPECT_EQ(yo.miembro_vigente(otro.publica, T), nullptr);
}

TEST_F(Rechazos, Recurso) {
  const auto rec = red.recurso(1, equipo, ip(10, 8, 0, 50));
  const auto por_raiz = [&](auto cambio) { return con(TipoDeclaracion::recurso, rec, red.raiz, cambio); };
  // Holds action 1 alone, which does not extend to declaring resources.
  const Llaves sin_recursos = llaves(5);
  ASSERT_TRUE(*estado.aplicar_declaracion(
      firmar(TipoDeclaracion::admin, red.admin(sin_recursos, {}, {1}), red.raiz), T));
  // The two addresses have opposite rules: `ipv4` must lie inside the network range and
  // `direccion` outside it. Unlike member certificates, a resource whose issuer lacks the action
  // or the scope is refused at once, not stored inert.
  comprobar({
      {"id de recurso de largo inválido", por_raiz([](auto& x) { x.id.resize(31); })},
      {"pasarela: llave de largo inválido", por_raiz([](auto& x) { x.pasarela.clear(); })},
      {"pasarela: llave inválida", por_raiz([](auto& x) { x.pasarela.assign(32, 0); x.pasarela[0] = 2; })},
      {"nombre inválido", por_raiz([](auto& x) { x.nombre = "a_b"; })},
      {"etiquetas inválidas", por_raiz([](auto& x) { x.etiquetas = {4, 4}; })},
      {"127.0.0.1 no puede ser la dirección de un recurso", por_raiz([](auto& x) { x.direccion = ip(127, 0, 0, 1); })},
      {"0.0.0.0 no puede ser la dirección de un recurso", por_raiz([](auto& x) { x.direccion = 0; })},
      {"255.255.255.255 no puede ser la dirección de un recurso", por_raiz([](auto& x) { x.direccion = 0xffffffff; })},
      {"224.0.0.5 no puede ser la dirección de un recurso", por_raiz([](auto& x) { x.direccion = ip(224, 0, 0, 5); })},
      {"IPv4 10.8.0.255 fuera del rango de la red", por_raiz([](auto& x) { x.ipv4 = ip(10, 8, 0, 255); })},
      {"IPv4 0.0.0.0 fuera del rango de la red", por_raiz([](auto& x) { x.ipv4 = 0; })},
      {"la dirección real 10.8.0.9 está dentro del rango de la red", por_raiz([](auto& x) { x.direccion = ip(10, 8, 0, 9); })},
      {"el emisor no es un administrador vigente", con(TipoDeclaracion::recurso, rec, otro, [](auto&) {}), true},
      {"el admin no puede declarar recursos", con(TipoDeclaracion::recurso, rec, sin_recursos, [](auto&) {}), true},
      {"etiquetas fuera del alcance del emisor", con(TipoDeclaracion::recurso, rec, ana, [](auto& x) { x.etiquetas = {9}; }), true},
  });
  // 169.254.1.1 y 240.0.0.1 sí valen como dirección real.
  for (auto direccion : {ip(169, 254, 1, 1), ip(240, 0, 0, 1)}) {
    auto bien = rec;
    bien.direccion = direccion;
    bien.serie = direccion;
    EXPECT_TRUE(*estado.aplicar_declaracion(firmar(TipoDeclaracion::recurso, bien, red.raiz), T));
  }
  // Un administrador no toca un recurso guardado que su alcance no cubre.
  ASSERT_TRUE(*estado.aplicar_declaracion(firmar(TipoDeclaracion::admin, red.admin(ana, {1, 2}, {3}, 2), red.raiz), T));
  auto ajeno = rec;
  // Label 1 fits ana's scope, but the stored resource has no labels and a limited scope does not
  // cover that. The highest possible series rules out a refusal for age.
  ajeno.etiquetas = {1};
  ajeno.serie = UINT64_MAX;
  comprobar({{"el recurso está fuera del alcance del emisor", con(TipoDeclaracion::recurso, ajeno, ana, [](auto&) {}), true}});
  // Sin documento no hay recursos.
  auto vacio = red.vacio();
  // Signed by the root, so permission is not in question; the missing document is what stops it.
  const auto sin_doc = vacio.aplicar_declaracion(firmar(TipoDeclaracion::recurso, rec, red.raiz), T);
  ASSERT_FALSE(sin_doc.ok());
  EXPECT_EQ(sin_doc.error().texto(), "sin documento de la red");
}

}  // namespace
}  // namespace tavro::identidad
