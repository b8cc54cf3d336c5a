/*
 * Exercises both sides of the control messages: what a member answers to each kind of message, and
 * how pedir treats good, altered and absent replies. con_miembros prepares yo, which answers, and
 * otro, which asks, and must run before the helpers unless a test builds both itself.
 * atender_mensaje passes a message to yo as if otro had sent it, and ramas and pide build on it to
 * encode a request and decode its reply. Effects other than the reply are read from the records of
 * yo's model entorno.
 */
#include <string>

#include "comun.hpp"
#include "merkle/arbol.hpp"
#include "tunel/control/mensajes.hpp"
#include "tunel/control/pedir.hpp"

namespace tavro::control::pruebas {
namespace {

using TM = proto::TipoMensaje;

// Un miembro con `n` certificados además del documento, atendido desde otro.
class Mensajes : public ConRuntime {
 protected:
  // yo ends up with n + 1 leaves, the certificates plus the document, while otro has no
  // certificates. Certificate keys start at 100 to stay clear of the members' keys 2 and 3 and of
  // key 50, used in a later test.
  void con_miembros(std::size_t n) {
    std::vector<proto::Firmado> certs;
    for (std::size_t i = 0; i < n; ++i)
      certs.push_back(certificado(red, llaves(static_cast<std::uint16_t>(100 + i)), "pc" + std::to_string(i)));
    yo.emplace(miembro(llaves(2), estado_con(red, certs)));
    otro.emplace(miembro(llaves(3), estado_con(red, {})));
    conexion = unir(*otro, *yo);
  }

  // Has three outcomes that callers must tell apart: an error, success with an empty optional when
  // there is nothing to answer, and success with the encoded reply. The connection passed is yo's
  // end towards otro, not the fixture's conexion, which is the opposite end.
  Resultado<std::optional<proto::Bytes>> atender_mensaje(proto::Mensaje m) {
    return correr(atender(yo->plano, otro->id(), yo->entorno->conexiones.at(otro->id()), std::move(m)));
  }
  // The reply is decoded directly as Nodos, with no Mensaje around it. A refused request comes
  // back as the error itself, so tests can compare its text.
  Resultado<proto::Nodos> ramas(std::vector<proto::Bytes> prefijos) {
    proto::Mensaje m;
    m.mensaje.poner<TM::Ramas>().prefijos = std::move(prefijos);
    auto r = atender_mensaje(std::move(m));
    if (!r.ok()) return std::move(r).error();
    EXPECT_TRUE(r->has_value());
    return proto::Nodos::decodificar(r->value()).a_resultado();
  }
  // huellas is one run of bytes with 32 for each id, with no count or separators.
  Resultado<proto::Lote> pide(proto::Bytes huellas) {
    proto::Mensaje m;
    m.mensaje.poner<TM::PideDeclaraciones>(std::move(huellas));
    auto r = atender_mensaje(std::move(m));
    if (!r.ok()) return std::move(r).error();
    EXPECT_TRUE(r->has_value());
    return proto::Lote::decodificar(r->value()).a_resultado();
  }

  RedDePrueba red;
  std::optional<Miembro> yo, otro;
  std::shared_ptr<ConexionModelo> conexion;
};

TEST_F(Mensajes, RamasConSusLimites) {
  con_miembros(40);  // 41 declaraciones: la raíz es un nodo interno
  const auto hojas = yo->entorno->hojas_merkle();

  // The argument is a list with one empty prefix, which stands for the root, and so one node is
  // expected back.
  auto raiz = ramas({{}});
  ASSERT_TRUE(raiz.ok()) << raiz.error().texto();
  ASSERT_EQ(raiz->nodos.size(), 1u);
  const auto* interno = raiz->nodos[0].tipo.si<proto::TipoNodo::Interno>();
  ASSERT_NE(interno, nullptr);
  const auto hijos = merkle::hijos(hojas->hojas, 0);
  // An internal node carries its sixteen child hashes one after another, 16 * 32 = 512 bytes. The
  // range from the first child to the end of the last relies on the ids lying contiguously in
  // memory.
  EXPECT_EQ(*interno, proto::Bytes(hijos[0].begin(), hijos[15].end()));

  // 64 prefijos dan 64 nodos, en su orden; una rama sin declaraciones es una hoja vacía.
  std::vector<proto::Bytes> sesenta_y_cuatro;
  // Each prefix has two digits from 0 to 15, low digit first, and none repeats: 0 gives {0, 0}, 17
  // gives {1, 1} and 63 gives {15, 3}.
  for (std::uint8_t i = 0; i < 64; ++i) sesenta_y_cuatro.push_back({static_cast<std::uint8_t>(i % 16), static_cast<std::uint8_t>(i / 16)});
  auto muchos = ramas(sesenta_y_cuatro);
  ASSERT_TRUE(muchos.ok()) << muchos.error().texto();
  ASSERT_EQ(muchos->nodos.size(), 64u);
  for (std::size_t i = 0; i < 64; ++i) {
    // The expected size is computed from yo's own leaves, 32 bytes for each one under the prefix.
    // Comparing index by index also ties each node to its prefix.
    const auto tanda = merkle::rango_de_prefijo(hojas->hojas, sesenta_y_cuatro[i]);
    const auto* hoja = muchos->nodos[i].tipo.si<proto::TipoNodo::Hoja>();
    ASSERT_NE(hoja, nullptr) << i;
    EXPECT_EQ(hoja->size(), tanda.size() * 32) << i;
  }

  struct Caso { const char* nombre; std::vector<proto::Bytes> prefijos; const char* error; };
  // Each row sits just past a limit: 64 prefixes pass but 65 do not, and digits end at 15. In "64
  // cifras" the first prefix is valid, so one bad prefix refuses the whole request.
  const std::vector<Caso> malos = {
      {"65 prefijos", std::vector<proto::Bytes>(65, proto::Bytes{}), "demasiados prefijos"},
      {"64 cifras", {proto::Bytes{}, proto::Bytes(64, 1)}, "prefijo inválido"},
      {"una cifra 16", {proto::Bytes{3, 16}}, "prefijo inválido"},
  };
  for (const auto& c : malos) {
    SCOPED_TRACE(c.nombre);
    auto r = ramas(c.prefijos);
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error().texto(), c.error);
  }
  // 63 digits is the longest prefix accepted, and it is answered with a leaf.
  auto sesenta_y_tres = ramas({proto::Bytes(63, 1)});
  ASSERT_TRUE(sesenta_y_tres.ok());
  EXPECT_TRUE(sesenta_y_tres->nodos[0].tipo.es<proto::TipoNodo::Hoja>());
}

TEST_F(Mensajes, LaRaizDeUnaRedPequenaEsUnaHojaConTodo) {
  con_miembros(3);
  auto raiz = ramas({{}});
  ASSERT_TRUE(raiz.ok());
  const auto* hoja = raiz->nodos.at(0).tipo.si<proto::TipoNodo::Hoja>();
  ASSERT_NE(hoja, nullptr);
  const auto hojas = yo->entorno->hojas_merkle();
  proto::Bytes todas;
  // Four leaves are few enough for the root to list them instead of hashing children, so the reply
  // is 4 * 32 = 128 bytes in the order of hojas.
  for (const auto& id : hojas->hojas) todas.insert(todas.end(), id.begin(), id.end());
  EXPECT_EQ(*hoja, todas);
  EXPECT_EQ(hojas->hojas.size(), 4u);
}

TEST_F(Mensajes, PideDeclaracionesConSusLimites) {
  con_miembros(2);
  const auto hojas = yo->entorno->hojas_merkle();
  // 256 ids, casi todos desconocidos: solo vuelven los que se tienen, en su orden.
  proto::Bytes huellas(8192, 0xee);
  // Leaf 2 goes in slot 10 and leaf 0 in slot 200, the reverse of their order in the tree. The
  // reply must follow the request, so leaf 2 comes first.
  std::copy(hojas->hojas[2].begin(), hojas->hojas[2].end(), huellas.begin() + 32 * 10);
  std::copy(hojas->hojas[0].begin(), hojas->hojas[0].end(), huellas.begin() + 32 * 200);
  auto lote = pide(huellas);
  ASSERT_TRUE(lote.ok()) << lote.error().texto();
  ASSERT_EQ(lote->declaraciones.size(), 2u);
  EXPECT_EQ(lote->declaraciones[0], hojas->por_hash.at(hojas->hojas[2]));
  EXPECT_EQ(lote->declaraciones[1], hojas->por_hash.at(hojas->hojas[0]));

  // Asking for nothing is valid and gets an empty batch, not an error or a missing reply.
  auto vacio = pide({});
  ASSERT_TRUE(vacio.ok());
  EXPECT_TRUE(vacio->declaraciones.empty());

  struct Caso { std::size_t largo; const char* error; };
  // 8224 is 257 * 32, a whole number of ids but one over the limit of 256. 33 is within the limit
  // but not a multiple of 32.
  for (const auto c : {Caso{8224, "demasiadas huellas"}, Caso{33, "huellas de largo inválido"}}) {
    SCOPED_TRACE(c.largo);
    auto r = pide(proto::Bytes(c.largo, 1));
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error().texto(), c.error);
  }
}

TEST_F(Mensajes, InfoBajoLaMinimaSeAnotaYSoloSeCortaSiLaPoliticaLoDice) {
  struct Caso { bool excluir; proto::TipoEvento tipo; bool cortada; };
  for (const auto c : {Caso{true, proto::TipoEvento::VersionCortada, true},
                       Caso{false, proto::TipoEvento::VersionBaja, false}}) {
    SCOPED_TRACE(c.excluir);
    // Both members are rebuilt on each turn because the policy changes, which also empties
    // anotados, so exactly one event is expected each time.
    yo.emplace(miembro(llaves(2), estado_con(red, {politica_con_control(red, Id{}, 1, proto::Version{0, 0, 1}, c.excluir)})));
    otro.emplace(miembro(llaves(3), estado_con(red, {})));
    unir(*otro, *yo);
    // The version keeps its default value, which is below the minimum 0.0.1. The 7 makes this Info
    // recognisable when it is read back from vistas.
    proto::Info sin_version;
    sin_version.politica = 7;
    proto::Mensaje m;
    m.mensaje.poner<TM::Info>(sin_version);
    auto r = atender_mensaje(m);
    ASSERT_TRUE(r.ok());
    EXPECT_FALSE(r->has_value());
    ASSERT_EQ(yo->entorno->anotados.size(), 1u);
    const auto& e = yo->entorno->anotados[0];
    EXPECT_EQ(e.tipo, c.tipo);
    EXPECT_EQ(e.equipo, otro->llaves.bytes());
    EXPECT_EQ(e.version, proto::Version{});
    EXPECT_EQ(e.minima, (proto::Version{0, 0, 1}));
    // The cut is looked for on yo's end, since yo is the one that applies the policy.
    const auto& conexion_vista = *static_cast<ConexionModelo*>(yo->entorno->conexiones.at(otro->id()).get());
    EXPECT_EQ(conexion_vista.cierre.has_value(), c.cortada);
    if (c.cortada) {
      EXPECT_EQ(conexion_vista.cierre->first, 5u);
      EXPECT_EQ(conexion_vista.cierre->second, "version anterior a la minima");
    }
    // La Info se guarda en la vista del par en los dos casos.
    EXPECT_EQ(yo->entorno->vistas.at(otro->id()), sin_version);
  }
}

TEST_F(Mensajes, EcoYPeticionesSinRespuesta) {
  con_miembros(1);
  yo->entorno->info.politica = 42;

  proto::Mensaje pide_info;
  // The number sent in PideInfo must come back as ping in the Eco, next to yo's current Info.
  // Unlike the replies to Ramas and PideDeclaraciones, this one is a full Mensaje.
  pide_info.mensaje.poner<TM::PideInfo>(77);
  auto r = atender_mensaje(pide_info);
  ASSERT_TRUE(r.ok());
  ASSERT_TRUE(r->has_value());
  auto eco = proto::Mensaje::decodificar(r->value()).a_resultado();
  ASSERT_TRUE(eco.ok());
  ASSERT_TRUE(eco->mensaje.es<TM::Eco>());
  EXPECT_EQ(eco->mensaje.de<TM::Eco>().ping, 77u);
  EXPECT_EQ(eco->mensaje.de<TM::Eco>().info->politica, 42u);

  // Un eco que llega solo no se contesta; un mensaje sin variante falla.
  proto::Mensaje suelto;
  suelto.mensaje.poner<TM::Eco>().ping = 3;
  auto sin = atender_mensaje(suelto);
  ASSERT_TRUE(sin.ok());
  EXPECT_FALSE(sin->has_value());
  // No bytes at all decode to a message with no variant set, so the refusal comes from atending it
  // and not from decoding.
  auto vacio = correr(atender_bytes(yo->plano, otro->id(), conexion, {}));
  ASSERT_FALSE(vacio.ok());
  EXPECT_EQ(vacio.error().texto(), "mensaje vacío");
}

TEST_F(Mensajes, PedirYSusFallos) {
  con_miembros(1);
  conexion->relay = true;
  auto bien = correr(pedir(conexion, 123));
  ASSERT_TRUE(bien.ok()) << bien.error().texto();
  EXPECT_TRUE(bien->relay);
  EXPECT_EQ(bien->info->version, (proto::Version{0, 1, 0}));

  // El otro contesta con otro número.
  conexion->alterar = [](proto::Bytes b) {
    auto m = proto::Mensaje::decodificar(b).a_resultado();
    m->mensaje.de<TM::Eco>().ping += 1;
    return m->a_bytes();
  };
  auto otro_numero = correr(pedir(conexion, 5));
  ASSERT_FALSE(otro_numero.ok());
  EXPECT_EQ(otro_numero.error().texto(), "respuesta equivocada");

  conexion->alterar = [](proto::Bytes) { return proto::Bytes{0xff}; };
  auto mal = correr(pedir(conexion, 5));
  ASSERT_FALSE(mal.ok());
  // The outer text says what failed for pedir, and the chain must also keep the decoding error
  // beneath it, hence more than one link.
  EXPECT_EQ(mal.error().externo().texto, "respuesta mal codificada");
  EXPECT_GT(mal.error().cadena().size(), 1u);

  conexion->alterar = nullptr;
  conexion->muda = true;
  const auto antes = kit::ahora(rt_.ejecutor());
  auto callado = correr(pedir(conexion, 5));
  ASSERT_FALSE(callado.ok());
  EXPECT_EQ(callado.error().texto(), "tiempo agotado");
  // The wait can be compared exactly because the test executor runs on a virtual clock. It is
  // measured from just before the call, so earlier requests do not count.
  EXPECT_EQ(kit::ahora(rt_.ejecutor()) - antes, 10s);
}

TEST_F(Mensajes, UnLoteDeUnParSeAplicaComoSuyo) {
  con_miembros(0);
  proto::Mensaje m;
  m.mensaje.poner<TM::Lote>().declaraciones = {certificado(red, llaves(50), "nas")};
  auto r = atender_mensaje(m);
  ASSERT_TRUE(r.ok());
  EXPECT_FALSE(r->has_value());
  ASSERT_EQ(yo->entorno->lotes.size(), 1u);
  // The batch is attributed to the peer that delivered it, even though its certificate is about
  // llaves(50). Applying it updates the tables once and makes that member current at T.
  EXPECT_EQ(yo->entorno->lotes[0], (Procedencia{Procedencia::Tipo::de_equipo, otro->id()}));
  EXPECT_EQ(yo->entorno->tablas_actualizadas, 1u);
  EXPECT_NE(yo->entorno->estado.miembro_vigente(llaves(50).publica, T), nullptr);
}

}  // namespace
}  // namespace tavro::control::pruebas
