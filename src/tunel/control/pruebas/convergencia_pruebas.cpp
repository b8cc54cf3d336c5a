// Miembros que empiezan con estados distintos acaban con el mismo estado
// reconciliando entre ellos, sea cual sea el orden en que les llegaron las
// declaraciones; también en los dos casos que dependían del orden.

#include <algorithm>
#include <string>

#include "comun.hpp"
#include "kit/splitmix.hpp"
#include "tunel/control/reconciliar.hpp"

namespace tavro::control::pruebas {
namespace {

using identidad::ACCION_MIEMBROS;
using identidad::ACCION_REVOCAR;
using identidad::prueba::firmar;

class Convergencia : public ConRuntime {
 protected:
  // Todo lo que hay en la red, con los dos casos: una revocación de ana
  // firmada con su delegación ancha, que otra estrecha reemplaza, y un miembro
  // de beto, que luego pierde la acción «miembros».
  std::vector<proto::Firmado> declaraciones() const {
    std::vector<proto::Firmado> d;
    d.push_back(politica_con_control(red, llaves(20).publica));
    d.push_back(firmar(TipoDeclaracion::admin, red.admin(ana, {}, {ACCION_MIEMBROS, ACCION_REVOCAR}, 1), red.raiz));
    auto estrecha = red.admin(ana, {1}, {ACCION_MIEMBROS, ACCION_REVOCAR}, 2);
    estrecha.emitido = T - 100;
    d.push_back(firmar(TipoDeclaracion::admin, estrecha, red.raiz));
    auto pc = red.miembro(llaves(10), "pc");
    pc.etiquetas = {5};
    d.push_back(firmar(TipoDeclaracion::miembro, pc, red.raiz));
    d.push_back(firmar(TipoDeclaracion::revocacion, red.revocacion(llaves(10), T - 500), ana));
    d.push_back(firmar(TipoDeclaracion::admin, red.admin(beto, {2}, {ACCION_MIEMBROS}, 1), red.raiz));
    auto nas = red.miembro(llaves(11), "nas");
    nas.etiquetas = {2};
    d.push_back(firmar(TipoDeclaracion::miembro, nas, beto));
    d.push_back(firmar(TipoDeclaracion::admin, red.admin(beto, {2}, {ACCION_REVOCAR}, 2), red.raiz));
    for (std::uint16_t i = 0; i < 40; ++i)
      d.push_back(certificado(red, llaves(static_cast<std::uint16_t>(100 + i)), "equipo" + std::to_string(i)));
    return d;
  }

  RedDePrueba red;
  Llaves ana = llaves(2), beto = llaves(3);
};

TEST_F(Convergencia, CincoMiembrosConvergenReconciliandoEnCualquierOrden) {
  const auto todas = declaraciones();
  for (std::uint64_t semilla = 1; semilla <= 12; ++semilla) {
    SCOPED_TRACE(semilla);
    kit::SplitMix64 azar(semilla);
    const std::size_t n = 3 + semilla % 3;  // de 3 a 5 miembros
    std::vector<Miembro> miembros;
    for (std::size_t i = 0; i < n; ++i) miembros.push_back(miembro(llaves(static_cast<std::uint16_t>(20 + i)), estado_con(red, {})));
    // El primero es el equipo de quien lo firmó todo y lo tiene entero; a
    // los demás les llega una parte, cada uno en su orden y una por lote, así
    // que lo que depende de otra cosa a veces se rechaza al llegar.
    std::vector<std::vector<proto::Firmado>> llegan(n);
    (void)miembros[0].entorno->aplicar_lote(todas, Procedencia{Procedencia::Tipo::de_equipo, llaves(99).publica});
    for (const auto& f : todas)
      for (std::size_t i = 1; i < n; ++i)
        if (azar.siguiente() % 2 == 0) llegan[i].push_back(f);
    for (std::size_t i = 1; i < n; ++i) {
      auto& l = llegan[i];
      for (std::size_t k = l.size(); k > 1; --k) std::swap(l[k - 1], l[azar.siguiente() % k]);
      for (auto& f : l) (void)miembros[i].entorno->aplicar_lote({f}, Procedencia{Procedencia::Tipo::de_equipo, llaves(99).publica});
    }
    // Empiezan distintos.
    EXPECT_NE(miembros[1].entorno->hojas_merkle()->raiz(), miembros[0].entorno->hojas_merkle()->raiz());
    std::vector<std::vector<std::shared_ptr<ConexionModelo>>> hacia(n, std::vector<std::shared_ptr<ConexionModelo>>(n));
    for (std::size_t i = 0; i < n; ++i)
      for (std::size_t j = i + 1; j < n; ++j) {
        hacia[i][j] = unir(miembros[i], miembros[j]);
        hacia[j][i] = std::static_pointer_cast<ConexionModelo>(miembros[j].entorno->conexiones.at(miembros[i].id()));
      }
    const auto iguales = [&] {
      for (const auto& m : miembros)
        if (m.entorno->estado.codificar() != miembros[0].entorno->estado.codificar()) return false;
      return true;
    };
    // Rondas: cada miembro reconcilia con otro al azar.
    std::size_t rondas = 0;
    while (!iguales() && rondas < 20) {
      for (std::size_t i = 0; i < n; ++i) {
        const std::size_t j = (i + 1 + azar.siguiente() % (n - 1)) % n;
        correr(reconciliar(miembros[i].plano, miembros[j].id(), hacia[i][j]));
      }
      ++rondas;
    }
    ASSERT_TRUE(iguales()) << "tras " << rondas << " rondas";
    const auto& e = miembros[0].entorno->estado;
    EXPECT_EQ(miembros[0].entorno->hojas_merkle()->raiz(), miembros[n - 1].entorno->hojas_merkle()->raiz());
    // La revocación de ana sigue, el miembro de beto se guarda sin vigencia.
    EXPECT_TRUE(e.revocados().count(llaves(10).publica));
    EXPECT_TRUE(e.miembros().count(llaves(11).publica));
    EXPECT_EQ(e.miembro_vigente(llaves(11).publica, T), nullptr);
    EXPECT_EQ(e.miembros().size(), 42u);
    // Y el estado reconstruido desde su archivo es el mismo.
    auto rehecho = identidad::EstadoRed::desde_mensaje(e.a_mensaje(), T);
    ASSERT_TRUE(rehecho.ok());
    EXPECT_EQ(rehecho->codificar(), e.codificar());
  }
}

}  // namespace
}  // namespace tavro::control::pruebas
