// El plano de control entre procesos de red de verdad, aislados y en sus
// espacios de red: los miembros se enlazan solos con el control y sus
// vecinos, reconcilian hasta tener el mismo estado (el que guarda cada
// monitor), siguen el latido del control y le mandan sus eventos.

#include "espacios.hpp"

#include <algorithm>
#include <map>

#include "kit/splitmix.hpp"
#include "tunel/control/eventos.hpp"

namespace tavro::red::espacios {
namespace {

using identidad::ACCION_MIEMBROS;
using identidad::ACCION_REVOCAR;
using identidad::TipoDeclaracion;
using identidad::prueba::firmar;
using identidad::prueba::ip;

class PlanoDeControl : public EnEspacios {
 protected:
  proto::Firmado admin(const Llaves& l, std::vector<std::uint32_t> alcance, std::vector<std::int32_t> acciones,
                       std::uint64_t serie, std::uint64_t emitido) const {
    auto a = red.admin(l, std::move(alcance), std::move(acciones), serie);
    a.emitido = emitido;
    a.caduca = ahora() + 86400 * 365;
    return firmar(TipoDeclaracion::admin, a, red.raiz);
  }
  proto::Firmado etiquetado(const Llaves& l, const std::string& nombre, std::uint32_t etiqueta, const Llaves& emisor) const {
    auto m = red.miembro(l, nombre);
    m.etiquetas = {etiqueta};
    m.emitido = ahora() - 1000;
    m.caduca = ahora() + 86400 * 30;
    return firmar(TipoDeclaracion::miembro, m, emisor);
  }

  // Lo que hay en la red además de los miembros que corren, con los dos casos
  // que dependían del orden: una revocación que ana firmó con su delegación
  // ancha, que luego otra estrecha reemplaza, y un miembro de beto, que
  // luego pierde la acción «miembros».
  std::vector<proto::Firmado> resto() const {
    const auto t = ahora();
    std::vector<proto::Firmado> d;
    d.push_back(admin(ana, {}, {ACCION_MIEMBROS, ACCION_REVOCAR}, 1, t - 10000));
    d.push_back(admin(ana, {1}, {ACCION_MIEMBROS, ACCION_REVOCAR}, 2, t - 100));
    d.push_back(etiquetado(revocado, "viejo", 5, red.raiz));
    d.push_back(firmar(TipoDeclaracion::revocacion, red.revocacion(revocado, t - 500), ana));
    d.push_back(admin(beto, {2}, {ACCION_MIEMBROS}, 1, t - 10000));
    d.push_back(etiquetado(de_beto, "nas", 2, beto));
    d.push_back(admin(beto, {2}, {ACCION_REVOCAR}, 2, t - 50));
    for (std::uint16_t i = 0; i < 30; ++i) {
      Miembro otro;
      otro.llaves = identidad::prueba::llaves(static_cast<std::uint16_t>(300 + i));
      otro.nombre = "equipo" + std::to_string(i);
      d.push_back(certificado(otro));
    }
    return d;
  }

  // Lo que cada monitor guarda, codificado: es lo que iría a su archivo.
  static proto::Bytes archivo(const Miembro& m) { return m.almacen->codificar(); }

  Llaves ana = identidad::prueba::llaves(2), beto = identidad::prueba::llaves(3);
  Llaves revocado = identidad::prueba::llaves(90), de_beto = identidad::prueba::llaves(91);
};

// De tres a cinco miembros que arrancan con estados distintos: el control lo
// tiene todo y a cada uno de los demás le llegó una parte, una declaración
// tras otra en su propio orden (así que lo que depende de otra a veces se
// rechazó). Reconciliando entre ellos acaban todos con el mismo estado, con la
// revocación de ana en vigor y el miembro de beto guardado sin vigencia.
TEST_F(PlanoDeControl, DeTresACincoMiembrosConvergenEnCualquierOrden) {
  struct Vuelta {
    std::uint64_t semilla;
    std::size_t miembros;
  };
  const std::vector<Vuelta> vueltas{{1, 3}, {2, 4}, {3, 5}};
  std::uint16_t siguiente = 20;
  for (const auto& vuelta : vueltas) {
    SCOPED_TRACE("semilla " + std::to_string(vuelta.semilla));
    kit::SplitMix64 azar(vuelta.semilla);
    std::vector<Miembro*> ms;
    for (std::size_t i = 0; i < vuelta.miembros; ++i) {
      const auto n = siguiente++;
      ms.push_back(&nuevo(n, "m" + std::to_string(n), ip(10, 8, 0, static_cast<std::uint8_t>(n))));
    }
    std::vector<proto::Firmado> base{politica(1, ms[0])};
    for (const auto* m : ms) base.push_back(certificado(*m));
    const auto todo = resto();
    std::vector<identidad::EstadoRed> iniciales;
    {
      auto completo = base;
      completo.insert(completo.end(), todo.begin(), todo.end());
      iniciales.push_back(estado(completo));
    }
    for (std::size_t i = 1; i < ms.size(); ++i) {
      std::vector<proto::Firmado> parte;
      for (const auto& f : todo)
        if (azar.siguiente() % 2 == 0) parte.push_back(f);
      for (std::size_t k = parte.size(); k > 1; --k) std::swap(parte[k - 1], parte[azar.siguiente() % k]);
      auto s = estado(base);
      for (auto& f : parte) s.aplicar_declaraciones({f}, ahora());
      iniciales.push_back(std::move(s));
    }
    // Arrancan en un orden al azar.
    std::vector<std::size_t> orden(ms.size());
    for (std::size_t i = 0; i < orden.size(); ++i) orden[i] = i;
    for (std::size_t k = orden.size(); k > 1; --k) std::swap(orden[k - 1], orden[azar.siguiente() % k]);
    for (const auto i : orden) {
      std::vector<const Miembro*> pistas;
      for (const auto* m : ms)
        if (m != ms[i]) pistas.push_back(m);
      lanzar(*ms[i], iniciales[i], Programa::tavro, pistas);
      ASSERT_FALSE(HasFatalFailure());
    }
    ASSERT_NE(archivo(*ms[1]), archivo(*ms[0])) << "empiezan iguales";
    const auto inicio = std::chrono::steady_clock::now();
    std::map<const Miembro*, long long> igual_a_los;
    const auto iguales = [&] {
      bool todos = true;
      for (const auto* m : ms) {
        if (archivo(*m) != archivo(*ms[0])) {
          todos = false;
        } else if (!igual_a_los.count(m)) {
          igual_a_los[m] = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - inicio)
                               .count();
        }
      }
      return todos;
    };
    ASSERT_TRUE(esperar(iguales, 90s)) << "los almacenes de los monitores no convergen";
    std::printf("[ figura ] %zu miembros: mismo estado en %lld ms tras arrancar el último\n", ms.size(),
                static_cast<long long>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                           std::chrono::steady_clock::now() - inicio)
                                           .count()));
    for (const auto& [m, ms_] : igual_a_los)
      std::printf("[ figura ]   %s (%zu lotes avisados): igual a los %lld ms\n", m->nombre.c_str(),
                  static_cast<std::size_t>(std::count_if(m->avisos.begin(), m->avisos.end(), [](const proto::Aviso& a) {
                    return a.aviso.es<proto::TipoAviso::Lote>();
                  })),
                  ms_);
    for (const auto* m : ms) {
      SCOPED_TRACE(m->nombre);
      const auto& e = *m->almacen;
      EXPECT_EQ(e.codificar(), iniciales[0].codificar()) << "no es el estado del control";
      EXPECT_TRUE(e.revocados().count(revocado.publica)) << "la revocación de ana se deshizo";
      EXPECT_TRUE(e.miembros().count(de_beto.publica));
      EXPECT_EQ(e.miembro_vigente(de_beto.publica, ahora()), nullptr) << "el miembro de beto sigue vigente";
      // Y lo que el monitor guarda se lee igual desde su archivo.
      auto rehecho = identidad::EstadoRed::desde_mensaje(e.a_mensaje(), ahora());
      ASSERT_TRUE(rehecho.ok()) << rehecho.error().texto();
      EXPECT_EQ(rehecho->codificar(), e.codificar());
    }
    for (auto* m : ms) parar(*m);
  }
}

// El control firma su latido al arrancar y los demás lo aceptan; el evento de
// un miembro (su primera conexión con otro) llega al monitor del control,
// marcado con el miembro.
TEST_F(PlanoDeControl, ElLatidoDelControlSeAceptaYLosEventosLleganASuMonitor) {
  auto& c = nuevo(20, "control", ip(10, 8, 0, 20));
  auto& b = nuevo(21, "b", ip(10, 8, 0, 21));
  auto& d = nuevo(22, "d", ip(10, 8, 0, 22));
  const auto s = estado({politica(1, &c), certificado(c), certificado(b), certificado(d)});
  lanzar(c, s);
  lanzar(b, s);
  lanzar(d, s);
  const auto antes = ahora();
  for (auto* m : {&b, &d}) {
    SCOPED_TRACE(m->nombre);
    std::optional<proto::Situacion> vista;
    ASSERT_TRUE(esperar([&] {
      vista = situacion(*m);
      return vista && vista->latido != 0;
    }, 60s)) << "no llegó el latido del control";
    EXPECT_FALSE(vista->sin_latido);
    EXPECT_LE(vista->latido, ahora());
    EXPECT_GE(vista->latido + 60, antes) << "un latido viejo";
  }
  for (auto* m : {&b, &d}) {
    SCOPED_TRACE(m->nombre);
    EXPECT_TRUE(esperar([&] {
      for (const auto& a : c.avisos)
        if (const auto* e = a.aviso.si<proto::TipoAviso::Evento>(); e && e->origen == m->llaves.bytes()) return true;
      return false;
    }, 30s)) << "ningún evento de " << m->nombre << " llegó al monitor del control";
  }
}

// Con plazos cortos (un latido por segundo, aviso a los 4 s): mientras el
// control corre, sus latidos llegan y no hay aviso; cuando se para, el
// miembro avisa `sin_latido` y su monitor recibe el evento.
TEST_F(PlanoDeControl, SinLatidoCuandoElControlCalla) {
  auto& c = nuevo(20, "control", ip(10, 8, 0, 20));
  auto& b = nuevo(21, "b", ip(10, 8, 0, 21));
  const auto s = estado({politica(1, &c), certificado(c), certificado(b)});
  lanzar(c, s, Programa::con_plazos);
  lanzar(b, s, Programa::con_plazos);
  std::optional<proto::Situacion> primera;
  ASSERT_TRUE(esperar([&] {
    primera = situacion(b);
    return primera && primera->latido != 0;
  }, 60s)) << "no llegó el latido del control";
  std::optional<proto::Situacion> otra;
  ASSERT_TRUE(esperar([&] {
    otra = situacion(b);
    return otra && otra->latido > primera->latido;
  }, 30s)) << "no llegó un latido más nuevo";
  EXPECT_FALSE(otra->sin_latido);
  const auto sin_latido = [&] {
    for (const auto& a : b.avisos)
      if (const auto* e = a.aviso.si<proto::TipoAviso::Evento>(); e && e->tipo == proto::TipoEvento::SinLatido)
        return true;
    return false;
  };
  EXPECT_FALSE(sin_latido());
  parar(c);
  ASSERT_TRUE(esperar([&] {
    const auto v = situacion(b);
    return v && v->sin_latido;
  }, 30s)) << "b no avisó de que falta el latido";
  EXPECT_TRUE(esperar(sin_latido, 10s)) << "el evento de la falta de latido no llegó al monitor";
}

}  // namespace
}  // namespace tavro::red::espacios
