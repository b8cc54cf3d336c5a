/*
 * Exercises the tree walk of recorrer and the reconciliar task built on it, against two kinds of
 * peer. ArbolFijo answers from a fixed set of leaves and counts what it is asked, so the first
 * tests can check both the ids brought and the number of round trips. The Reconciliacion tests
 * join two members with unir and look at the batches applied and the resulting state. There, the
 * connection's alterar function rewrites replies on the way, to feed the walk malformed nodes or
 * extra declarations.
 */
#include <algorithm>
#include <set>
#include <string>

#include "comun.hpp"
#include "tunel/control/pedir.hpp"
#include "tunel/control/reconciliar.hpp"
#include "tunel/control/respuestas.hpp"

namespace tavro::control::pruebas {
namespace {

using TM = proto::TipoMensaje;

// Un id cuyas primeras cifras son `cifras` y el resto sale de `n`.
merkle::Id id_de(const std::vector<std::uint8_t>& cifras, std::uint32_t n) {
  merkle::Id id{};
  // The + 1 keeps x away from zero when n is 0: from zero, the shift and the multiplication would
  // yield zero at each step, and so an id of zeros. Nothing but n feeds it, so ids repeat from run
  // to run.
  std::uint64_t x = 0x9e3779b97f4a7c15ULL * (n + 1);
  for (auto& b : id) {
    x ^= x >> 29;
    x *= 0xbf58476d1ce4e5b9ULL;
    b = static_cast<std::uint8_t>(x >> 56);
  }
  for (std::size_t d = 0; d < cifras.size(); ++d) {
    // Two digits share a byte, the even one in the high half: with {0xa, 0x5}, d = 0 sets the top
    // half of id[0] to a and d = 1 completes it as 0xa5. Digits must stay below 16, or an odd one
    // would disturb the high half.
    auto& b = id[d / 2];
    b = d % 2 == 0 ? static_cast<std::uint8_t>((cifras[d] << 4) | (b & 0x0f))
                   : static_cast<std::uint8_t>((b & 0xf0) | cifras[d]);
  }
  return id;
}

// Hojas de ids sueltos: la "declaración" de cada id lleva el id en su cuerpo.
std::shared_ptr<merkle::Hojas> hojas_de(std::set<merkle::Id> ids) {
  // Iterating a std::set yields the ids sorted and without repeats, the order that the binary
  // search in comparar_nodo depends on.
  auto h = std::make_shared<merkle::Hojas>();
  for (const auto& id : ids) {
    h->hojas.push_back(id);
    proto::Firmado f;
    f.cuerpo.assign(id.begin(), id.end());
    h->por_hash.emplace(id, std::move(f));
  }
  return h;
}

// Un par que contesta desde unas hojas fijas con los mismos manejadores que
// un miembro, y cuenta lo que se le pide.
class ArbolFijo final : public ConexionControl {
 public:
  explicit ArbolFijo(std::shared_ptr<merkle::Hojas> h) : h_(std::move(h)) {}
  kit::Tarea<Resultado<std::unique_ptr<Respuesta>>> enviar_peticion(proto::Bytes bytes) override {
    auto m = proto::Mensaje::decodificar(bytes).a_resultado();
    proto::Bytes salida;
    if (const auto* r = m->mensaje.si<TM::Ramas>()) {
      ++ramas;
      salida = nodos_de_ramas(h_->hojas, *r)->a_bytes();
    } else {
      // Whatever is not Ramas is taken as PideDeclaraciones, the only other request recorrer
      // sends. Its body is ids of 32 bytes back to back, so 8192 bytes are noted as 256 ids.
      const auto& ids = m->mensaje.de<TM::PideDeclaraciones>();
      tandas.push_back(ids.size() / 32);
      salida = declaraciones_pedidas(*h_, ids)->a_bytes();
    }
    co_return std::unique_ptr<Respuesta>(std::make_unique<Fija>(std::move(salida)));
  }
  void enviar_mensaje(proto::Mensaje) override {}
  bool por_relay() const override { return false; }
  bool viva() const override { return true; }
  void cerrar(std::uint64_t, std::string_view) override {}

  std::size_t ramas = 0;
  std::vector<std::size_t> tandas;  // ids de cada petición de declaraciones

 private:
  struct Fija final : Respuesta {
    explicit Fija(proto::Bytes b) : b(std::move(b)) {}
    kit::Tarea<Resultado<proto::Bytes>> leer(std::size_t) override { co_return b; }
    proto::Bytes b;
  };
  std::shared_ptr<merkle::Hojas> h_;
};

class Recorridos : public ConRuntime {};

TEST_F(Recorridos, ElRecorridoEncuentraJustoLasHojasQueFaltan) {
  struct Caso {
    const char* nombre;
    std::set<merkle::Id> comunes, solo_del_par, solo_propias;
    std::size_t ramas;  // peticiones de nodos esperadas
  };
  const auto tanda = [](std::vector<std::uint8_t> cifras, std::uint32_t desde, std::uint32_t n) {
    std::set<merkle::Id> s;
    for (std::uint32_t i = 0; i < n; ++i) s.insert(id_de(cifras, desde + i));
    return s;
  };
  const auto unir = [](std::set<merkle::Id> a, const std::set<merkle::Id>& b) { a.insert(b.begin(), b.end()); return a; };
  // 40 ids con las mismas 62 primeras cifras: un nodo interno a la profundidad 62.
  const std::vector<std::uint8_t> larga(62, 0x6);
  // The counts follow the depth reached. Equal trees stop at the root. The extra id under a, 5, 3
  // costs the root plus prefixes of length 1, 2 and 3, because the 40 common ids under a5 keep
  // that node from being a leaf. With 62 shared digits the walk asks for prefixes of length 0 to
  // 63, one at a time: 64 requests. A 0 leaves the count unchecked.
  const std::vector<Caso> casos = {
      {"iguales y pequeños", tanda({}, 0, 20), {}, {}, 1},
      {"iguales y grandes", tanda({}, 0, 500), {}, {}, 1},
      {"al par le sobra uno en una rama llena",
       unir(tanda({}, 0, 300), tanda({0xa, 0x5}, 1000, 40)), {id_de({0xa, 0x5, 0x3}, 5000)}, {}, 4},
      {"el par tiene menos", tanda({}, 0, 100), {}, tanda({}, 200, 30), 2},
      {"difieren a la profundidad 63", tanda(larga, 0, 39), {id_de(larga, 77)}, {}, 64},
      {"faltan 300", tanda({}, 0, 50), tanda({}, 600, 300), {}, 0},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nombre);
    auto par = std::make_shared<ArbolFijo>(hojas_de(unir(c.comunes, c.solo_del_par)));
    auto propias = hojas_de(unir(c.comunes, c.solo_propias));
    auto r = correr(recorrer(par, propias));
    ASSERT_TRUE(r.ok()) << r.error().texto();
    std::set<merkle::Id> traidas;
    for (const auto& f : r->traidas) traidas.insert(identidad::a_bytes32(std::span<const std::uint8_t>(f.cuerpo)));
    EXPECT_EQ(traidas, c.solo_del_par);
    // The set above hides repeats, so this size is what would reveal a declaration brought twice.
    EXPECT_EQ(r->traidas.size(), c.solo_del_par.size());
    if (c.ramas > 0) {
      EXPECT_EQ(par->ramas, c.ramas);
    }
    if (c.solo_del_par.empty()) {
      EXPECT_TRUE(par->tandas.empty());
    }
  }
}

TEST_F(Recorridos, TrescientasQueFaltanSePidenEnDosTandas) {
  std::set<merkle::Id> del_par;
  for (std::uint32_t i = 0; i < 300; ++i) del_par.insert(id_de({}, i));
  auto par = std::make_shared<ArbolFijo>(hojas_de(del_par));
  auto r = correr(recorrer(par, hojas_de({})));
  ASSERT_TRUE(r.ok());
  // 300 ids cut at 256 leave 44. Each batch is one request, hence the + 2 over the node requests
  // below.
  EXPECT_EQ(par->tandas, (std::vector<std::size_t>{256, 44}));
  EXPECT_EQ(r->traidas.size(), 300u);
  EXPECT_EQ(r->peticiones, par->ramas + 2);
}

// Dos miembros de verdad: el que reconcilia trae lo que le falta y lo aplica
// como lote de reconciliación.
class Reconciliacion : public ConRuntime {
 protected:
  RedDePrueba red;
};

TEST_F(Reconciliacion, TraeLoQueFaltaYNadaSiYaLoTiene) {
  std::vector<proto::Firmado> comunes;
  for (std::uint16_t i = 0; i < 60; ++i) comunes.push_back(certificado(red, llaves(100 + i), "pc" + std::to_string(i)));
  auto mas = comunes;
  mas.push_back(certificado(red, llaves(500), "nuevo"));
  auto a = miembro(llaves(2), estado_con(red, comunes));
  auto b = miembro(llaves(3), estado_con(red, mas));
  auto ab = unir(a, b);
  auto ba = std::static_pointer_cast<ConexionModelo>(b.entorno->conexiones.at(a.id()));

  // b ya tiene todo lo de a: baja por la rama que difiere, pero no pide nada.
  correr(reconciliar(b.plano, a.id(), ba));
  // One request for the root and one for the child that differs because of the extra certificate.
  // All the ids found there are already in b, so nothing is missing.
  EXPECT_EQ(ba->peticiones, 2u);
  EXPECT_TRUE(b.entorno->lotes.empty());

  correr(reconciliar(a.plano, b.id(), ab));
  ASSERT_EQ(a.entorno->lotes.size(), 1u);
  EXPECT_EQ(a.entorno->lotes[0], (Procedencia{Procedencia::Tipo::de_reconciliacion, b.id()}));
  EXPECT_EQ(a.entorno->tablas_actualizadas, 1u);
  EXPECT_EQ(a.entorno->hojas_merkle()->raiz(), b.entorno->hojas_merkle()->raiz());
  EXPECT_NE(a.entorno->estado.miembro_vigente(llaves(500).publica, T), nullptr);

  // Ya iguales: otra vez, una petición y nada que aplicar.
  const auto antes = ab->peticiones;
  correr(reconciliar(a.plano, b.id(), ab));
  EXPECT_EQ(ab->peticiones, antes + 1);
  EXPECT_EQ(a.entorno->lotes.size(), 1u);
}

TEST_F(Reconciliacion, RespuestasMalFormadasAcabanElRecorrido) {
  std::vector<proto::Firmado> certs;
  for (std::uint16_t i = 0; i < 40; ++i) certs.push_back(certificado(red, llaves(100 + i), "pc" + std::to_string(i)));
  auto a = miembro(llaves(2), estado_con(red, {}));
  auto b = miembro(llaves(3), estado_con(red, certs));
  auto ab = unir(a, b);

  const auto con_nodo = [](proto::Nodo nodo, std::size_t nodos = 1) {
    // The real reply is discarded and the same node goes out `nodos` times. The first request asks
    // only for the root, so 1 is the right count and 2 is not.
    return [nodo, nodos](proto::Bytes) {
      proto::Nodos n;
      n.nodos.assign(nodos, nodo);
      return n.a_bytes();
    };
  };
  proto::Nodo hoja33, interno480, vacio, hoja_rota;
  // These 1056 bytes are a multiple of 32, so they pass the length check and fail on the limit of
  // ids per leaf. The 480 bytes below make 15 children, one short, and 40 bytes are not a whole
  // number of ids.
  hoja33.tipo.poner<proto::TipoNodo::Hoja>(proto::Bytes(33 * 32, 1));
  interno480.tipo.poner<proto::TipoNodo::Interno>(proto::Bytes(480, 1));
  hoja_rota.tipo.poner<proto::TipoNodo::Hoja>(proto::Bytes(40, 1));
  struct Caso { const char* error; std::function<proto::Bytes(proto::Bytes)> alterar; };
  // In the last case the node count is checked before any node is compared, which is why the leaf
  // of 33 ids does not surface its own error.
  const std::vector<Caso> casos = {
      {"hoja con 33 huellas", con_nodo(hoja33)},
      {"un nodo interno tiene 16 hijos", con_nodo(interno480)},
      {"nodo vacío", con_nodo(vacio)},
      {"huellas de largo inválido", con_nodo(hoja_rota)},
      {"respuesta con otro número de nodos", con_nodo(hoja33, 2)},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.error);
    ab->alterar = c.alterar;
    auto r = correr(recorrer(ab, a.entorno->hojas_merkle()));
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error().texto(), c.error);
    // La tarea entera no aplica nada.
    correr(reconciliar(a.plano, b.id(), ab));
    EXPECT_TRUE(a.entorno->lotes.empty());
  }
  ab->alterar = [](proto::Bytes) { return proto::Bytes{0x0a, 0x05}; };
  auto mal = correr(recorrer(ab, a.entorno->hojas_merkle()));
  ASSERT_FALSE(mal.ok());
  EXPECT_EQ(mal.error().externo().texto, "respuesta mal codificada");
}

TEST_F(Reconciliacion, LoQueElParMandaDeMasSeVerificaAlAplicar) {
  auto a = miembro(llaves(2), estado_con(red, {}));
  auto b = miembro(llaves(3), estado_con(red, {certificado(red, llaves(9), "nas")}));
  auto ab = unir(a, b);
  // El par añade a su lote una declaración con la firma rota.
  ab->alterar = [&](proto::Bytes bytes) {
    auto lote = proto::Lote::decodificar(bytes).a_resultado();
    // The function runs on every reply, node replies included. Those that do not decode as a batch
    // with declarations must go through untouched, or the walk would never get as far as asking
    // for declarations.
    if (!lote.ok() || lote->declaraciones.empty()) return bytes;
    auto rota = certificado(red, llaves(10), "falsa");
    rota.firma[0] ^= 1;
    lote->declaraciones.push_back(rota);
    return lote->a_bytes();
  };
  correr(reconciliar(a.plano, b.id(), ab));
  EXPECT_NE(a.entorno->estado.miembro_vigente(llaves(9).publica, T), nullptr);
  EXPECT_EQ(a.entorno->estado.miembro_vigente(llaves(10).publica, T), nullptr);
}

}  // namespace
}  // namespace tavro::control::pruebas
