#include <string>
#include <vector>

#include "comun.hpp"
#include "socket_con_fallos.hpp"

namespace nexo::pruebas {
namespace {

using Recepcion = ConRuntimeDelSistema;

bool contiene(const std::string& texto, const std::string& parte) { return texto.find(parte) != std::string::npos; }

// Un fallo al recibir nunca hace girar al endpoint: cada vez que despierta
// para leer y falla, lo avisa, lo cuenta y reasocia el socket (el mismo
// objeto, en el mismo puerto). Si el fallo no se va, el endpoint se cierra
// con el error.
TEST_F(Recepcion, UnFalloAlRecibirSeAvisaSeCuentaYNoGira) {
  struct Caso {
    const char* nombre;
    std::size_t fallos;
    bool sigue_abierto;
  };
  for (const auto caso : {Caso{"pasajero", 1, true}, Caso{"dos seguidos", 2, true}, Caso{"persistente", 1000, false}}) {
    SCOPED_TRACE(caso.nombre);
    auto inyeccion = std::make_shared<Inyeccion>();
    inyeccion->fallos = caso.fallos;
    auto avisos = std::make_shared<std::vector<std::string>>();
    auto a = ajustes();
    a.abrir_socket = abrir_con_fallos(inyeccion);
    a.avisos = [avisos](std::string_view t) { avisos->emplace_back(t); };
    auto e = abrir(std::move(a));
    const auto puertos = e.puertos();

    if (caso.sigue_abierto) {
      // Reasociado en el mismo puerto, el endpoint sigue atendiendo.
      for (int i = 0; i < 1000 && e.estadisticas().reaperturas < caso.fallos; ++i) (void)rt_.bloquear(kit::dormir(1ms));
      auto cliente = abrir(ajustes());
      auto par = correr(conectar_par(cliente, e));
      ASSERT_TRUE(par.cliente.ok()) << par.cliente.error().texto();
      ASSERT_TRUE(par.servidor.ok()) << par.servidor.error().texto();
      EXPECT_EQ(e.estadisticas().fallos_recepcion, caso.fallos);
      EXPECT_EQ(e.estadisticas().reaperturas, caso.fallos);
      EXPECT_EQ(inyeccion->abiertos, 1u);
      EXPECT_EQ(inyeccion->reasociados, caso.fallos);
      EXPECT_EQ(e.puertos(), puertos);
      EXPECT_FALSE(e.fallo());
    } else {
      ASSERT_TRUE(rt_.bloquear(kit::con_plazo(10s, e.cerrado()))) << "el endpoint no se cerró: gira";
      ASSERT_TRUE(e.fallo());
      EXPECT_TRUE(contiene(e.fallo()->texto(), TEXTO_FALLO)) << e.fallo()->texto();
      EXPECT_GE(e.estadisticas().fallos_recepcion, 1u);
      // Ni un despertar sin su fallo contado: el bucle no vuelve a esperar sin más.
      EXPECT_LE(inyeccion->despertares, e.estadisticas().fallos_recepcion + 1);
      // Cerrado, ya no llama a nadie.
      std::vector<Direccion> pistas{en_loopback(e)};
      EXPECT_FALSE(correr(e.conectar(e.id(), std::move(pistas))).ok());
    }
    // Cada fallo contado se avisó con su causa.
    std::size_t avisados = 0;
    for (const auto& t : *avisos)
      if (contiene(t, "falló la recepción") && contiene(t, TEXTO_FALLO)) ++avisados;
    EXPECT_EQ(avisados, e.estadisticas().fallos_recepcion);
  }
}

}  // namespace
}  // namespace nexo::pruebas
