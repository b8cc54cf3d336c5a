// La vida de un enlace: nace con el primer paquete (que no se pierde), se
// cierra por falta de uso, se despide de un miembro que sale de la tabla y
// deja una sola conexión cuando los dos lados llaman a la vez.

#include "tunel/red/pruebas/paquetes.hpp"
#include "tunel/red/pruebas/red_en_memoria.hpp"

namespace tavro::red {
namespace {

using namespace prueba;
using identidad::TipoDeclaracion;

class Enlaces : public RedEnMemoria {
 protected:
  void SetUp() override {
    tiempos.tic_enlace = 200ms;
    tiempos.inactividad = 300ms;
    a = &nuevo(10, "pc", ip(10, 8, 0, 1));
    b = &nuevo(11, "tele", ip(10, 8, 0, 2));
  }
  void arrancar_los_dos(GanchosControl ganchos_b = {}) {
    const auto s = [&] { return estado({certificado(*a), certificado(*b)}); };
    arrancar(*a, s());
    arrancar(*b, s(), true, std::move(ganchos_b));
  }
  std::optional<ConexionEnlace> conexion_en(Equipo& de, const Equipo& con) {
    std::lock_guard cerrojo(de.ctx->m_vistas);
    const auto v = de.ctx->vistas.find(con.id());
    if (v == de.ctx->vistas.end()) return std::nullopt;
    return v->second.conexion;
  }
  bool enlace_vivo(Equipo& de, const Equipo& con) {
    std::lock_guard cerrojo(de.ctx->enlaces.m);
    const auto& t = de.ctx->enlaces.tabla.equipos;
    const auto e = t.find(con.id());
    return e != t.end() && e->second.enlace && !e->second.enlace->cerrado();
  }
  std::uint64_t abiertas(Equipo& de, const Equipo& con) {
    std::lock_guard cerrojo(de.ctx->m_conexiones_abiertas);
    const auto i = de.ctx->conexiones_abiertas.find(con.id());
    return i == de.ctx->conexiones_abiertas.end() ? 0 : i->second;
  }
  Equipo *a = nullptr, *b = nullptr;
};

TEST_F(Enlaces, ElPrimerPaqueteDeCadaEnlaceLlegaYElEnlaceSinUsoSeCierra) {
  arrancar_los_dos();
  // Cada vuelta crea un enlace nuevo con un paquete y lo deja morir de
  // inactividad. Si el primer tic venciera al nacer, la mitad de estos
  // paquetes se perderían.
  for (int vuelta = 0; vuelta < 6; ++vuelta) {
    SCOPED_TRACE(vuelta);
    const auto p = paquete_v6(ipv6_de(*a), ipv6_de(*b), 100, 17, static_cast<std::uint8_t>(vuelta));
    escribir(*a, p);
    ASSERT_TRUE(llega(*b, p, nullptr, 5s));
    ASSERT_TRUE(esperar([&] { return !enlace_vivo(*a, *b); }, 5s)) << "el enlace sin uso no terminó";
    // b aceptó la conexión: la cierra a, con el código 7.
    const auto c = conexion_en(*b, *a);
    ASSERT_TRUE(c);
    ASSERT_TRUE(esperar([&] { return c->conexion.motivo_cierre().has_value(); }, 5s));
    const auto m = *c->conexion.motivo_cierre();
    EXPECT_EQ(m.tipo, nexo::MotivoCierre::Tipo::aplicacion_remota);
    EXPECT_EQ(m.codigo, 7u);
    EXPECT_EQ(m.motivo, "sin uso");
  }
}

TEST_F(Enlaces, UnMiembroQueSaleDeLaTablaRecibeSuRevocacionYElCierre) {
  std::vector<proto::Firmado> recibidas;
  GanchosControl g;
  g.mensajes[static_cast<std::size_t>(proto::TipoMensaje::Lote)] = [&recibidas](Contexto,
                                                                              MensajeRecibido& m) -> kit::Tarea<Hecho> {
    for (const auto& f : m.mensaje.mensaje.de<proto::TipoMensaje::Lote>().declaraciones) recibidas.push_back(f);
    co_return Hecho{};
  };
  tiempos.inactividad = 60s;  // que no se cierre antes por falta de uso
  arrancar_los_dos(std::move(g));
  const auto p = paquete_v6(ipv6_de(*a), ipv6_de(*b));
  escribir(*a, p);
  ASSERT_TRUE(llega(*b, p));
  const auto c = conexion_en(*b, *a);
  ASSERT_TRUE(c);
  const auto revocacion = firmar(TipoDeclaracion::revocacion, red.revocacion(b->llaves), red.raiz);
  proto::Orden o;
  o.orden.poner<proto::TipoOrden::Lote>().declaraciones = {revocacion};
  ASSERT_EQ(a->ordenes.intentar_enviar(std::move(o)), kit::Envio::enviado);
  ASSERT_TRUE(esperar([&] { return c->conexion.motivo_cierre().has_value(); }));
  const auto m = *c->conexion.motivo_cierre();
  EXPECT_EQ(m.codigo, 3u);
  EXPECT_EQ(m.motivo, "fuera de la red");
  EXPECT_TRUE(esperar([&] { return !recibidas.empty(); }, 2s));
  // El lote del monitor llega primero (con el certificado que revoca); la
  // despedida, al final, trae solo la revocación.
  ASSERT_FALSE(recibidas.empty());
  EXPECT_EQ(recibidas.back(), revocacion) << "la despedida lleva la revocación";
  std::lock_guard cerrojo(a->ctx->enlaces.m);
  EXPECT_EQ(a->ctx->enlaces.tabla.equipos.count(b->id()), 0u);
}

TEST_F(Enlaces, DosLlamadasALaVezDejanUnaConexionEnCadaLado) {
  tiempos.inactividad = 60s;
  arrancar_los_dos();
  // Los dos paquetes salen en la misma vuelta: cada lado llama al otro.
  const auto pa = paquete_v6(ipv6_de(*a), ipv6_de(*b), 90, 17, 1);
  const auto pb = paquete_v6(ipv6_de(*b), ipv6_de(*a), 90, 17, 2);
  escribir(*a, pa);
  escribir(*b, pb);
  bool dos = false;
  EXPECT_TRUE(llega(*b, pa));
  EXPECT_TRUE(llega(*a, pb));
  esperar([&] {
    dos |= abiertas(*a, *b) == 2 || abiertas(*b, *a) == 2;
    return false;
  }, 300ms);
  EXPECT_TRUE(dos) << "no hubo llamadas cruzadas";
  ASSERT_TRUE(esperar([&] { return abiertas(*a, *b) == 1 && abiertas(*b, *a) == 1; }, 5s))
      << "la duplicada no se cerró";
  // Las dos se quedan con la que llamó el de id menor.
  const bool a_menor = a->id() < b->id();
  const auto ca = conexion_en(*a, *b), cb = conexion_en(*b, *a);
  ASSERT_TRUE(ca && cb);
  EXPECT_TRUE(ca->viva() && cb->viva());
  EXPECT_EQ(ca->saliente, a_menor);
  EXPECT_EQ(cb->saliente, !a_menor);
  const auto otra = paquete_v6(ipv6_de(*a), ipv6_de(*b), 90, 17, 3);
  escribir(*a, otra);
  EXPECT_TRUE(llega(*b, otra));
}

}  // namespace
}  // namespace tavro::red
