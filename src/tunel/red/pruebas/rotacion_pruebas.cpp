// Un equipo que sigue en la red de antes de una rotación llama a uno que ya
// está en la nueva: recibe la rotación si la red nueva lo cuenta como
// miembro; si la rotación lo dejó fuera, no recibe nada.

#include "tunel/red/pruebas/paquetes.hpp"
#include "tunel/red/pruebas/red_en_memoria.hpp"

namespace tavro::red {
namespace {

using namespace prueba;
using identidad::TipoDeclaracion;

class Rotacion : public RedEnMemoria {
 protected:
  void SetUp() override {
    a = &nuevo(10, "pc", ip(10, 8, 0, 1));
    b = &nuevo(11, "tele", ip(10, 8, 0, 2));
    x = &nuevo(12, "excluido", ip(10, 8, 0, 3));
    const auto vieja = [&] { return estado({certificado(*a), certificado(*b), certificado(*x)}); };

    // La red nueva lleva a `a` y a `b`; `x` se quedó fuera a propósito.
    const RedDePrueba nueva{llaves(4), identidad::EstadoRed::nuevo(llaves(4).publica).id_red()};
    auto miembro_nuevo = [&](const Equipo& e) {
      auto m = nueva.miembro(e.llaves, e.nombre);
      m.ipv4 = e.ipv4;
      return firmar(TipoDeclaracion::miembro, m, nueva.raiz);
    };
    proto::Rotacion r;
    r.id_red = red.id_bytes();
    r.nueva = proto::Estado{};
    r.nueva->raiz = nueva.raiz.bytes();
    r.nueva->declaraciones = {nueva.doc(), miembro_nuevo(*a), miembro_nuevo(*b)};
    r.fecha = T;
    rotacion = firmar(TipoDeclaracion::rotacion, r, red.raiz);
    auto cerrada = vieja();
    ASSERT_EQ(cerrada.aplicar_declaraciones({rotacion}, T), 1u);
    ASSERT_TRUE(cerrada.rotada() && cerrada.rotada()->nueva);
    auto en_la_nueva = *cerrada.rotada()->nueva;
    ASSERT_TRUE(en_la_nueva.rotacion());

    arrancar(*a, std::move(en_la_nueva));
    arrancar(*b, vieja());
    arrancar(*x, vieja());
  }

  bool rotado(Equipo& e) {
    return e.ctx->almacen->con_estado([](const identidad::EstadoRed& s) { return s.rotada().has_value(); });
  }
  bool aviso_con_la_rotacion(Equipo& e) {
    bool visto = false;
    for (const auto& av : avisos(e))
      if (auto* l = av.aviso.si<proto::TipoAviso::Lote>())
        for (const auto& f : l->declaraciones) visto |= f == rotacion;
    return visto;
  }
  // El equipo `e`, aún en la red vieja, manda un paquete a `a`: eso lo llama.
  void llamar_a_a(Equipo& e) { escribir(e, paquete_v6(ipv6_de(e), ipv6_de(*a))); }

  Equipo *a = nullptr, *b = nullptr, *x = nullptr;
  proto::Firmado rotacion;
};

TEST_F(Rotacion, UnMiembroDeLaRedNuevaRecibeLaRotacion) {
  llamar_a_a(*b);
  ASSERT_TRUE(esperar([&] { return rotado(*b); })) << "la rotación no llegó";
  bool aviso = false;
  EXPECT_TRUE(esperar([&] { return aviso |= aviso_con_la_rotacion(*b); })) << "el monitor de b la recibe";
}

TEST_F(Rotacion, UnExcluidoNoRecibeLaRedNueva) {
  llamar_a_a(*x);
  // b sirve de reloj: cuando a b ya le llegó, a x le habría llegado también.
  llamar_a_a(*b);
  ASSERT_TRUE(esperar([&] { return rotado(*b); }));
  dormir(300ms);
  EXPECT_FALSE(rotado(*x)) << "un equipo excluido por la rotación no la recibe";
  EXPECT_FALSE(aviso_con_la_rotacion(*x));
}

}  // namespace
}  // namespace tavro::red
