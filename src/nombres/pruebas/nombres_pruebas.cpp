// El aplicador de nombres: el bloque del archivo hosts según el estado, la
// regla de la NRPT contra el registro en memoria, y lo que queda al parar.

#include <gtest/gtest.h>

#include "identidad/derivaciones.hpp"
#include "nombres/nombres.hpp"
#include "nombres/pruebas/no_existe.hpp"
#include "nombres/pruebas/red_de_nombres.hpp"
#include "nombres/registro_nrpt_modelo.hpp"
#include "registro/pruebas/captura.hpp"
#include "tavro_windows/errores.hpp"
#include "tavro_windows/texto.hpp"

namespace tavro::nombres {
namespace {

using namespace prueba;

class AplicadorDeNombres : public ::testing::Test, public RedDeNombres {
 protected:
  std::unique_ptr<Nombres> nuevo(bool regla, bool con_ipv4 = true, std::optional<std::filesystem::path> ruta = {}) {
    auto destino = std::make_unique<DestinoRegistro>(registro, [this]() -> Hecho {
      ++vaciados;
      return fallo_al_vaciar;
    });
    return std::make_unique<Nombres>(ruta ? ruta : std::optional(hosts), con_ipv4, regla,
                                     DireccionIp::v6(identidad::servidor_de_nombres(red.id)), std::move(destino));
  }
  std::vector<std::string> lineas_pc_y_nas() const {
    std::vector<std::string> l{v6(nas) + "\tnas.casa.internal\n", v6(pc) + "\tpc.casa.internal\n"};
    std::sort(l.begin(), l.end());
    return l;
  }
  std::string nombres_al_dia(std::size_t n) const {
    return "orden INFO tavro::nombres: nombres al día nombres=" + std::to_string(n) + " archivo=" + hosts.string() + "\n";
  }
  std::string servidor() const { return DireccionIp::v6(identidad::servidor_de_nombres(red.id)).texto(); }

  ModeloRegistroMaquina registro;
  int vaciados = 0;
  Hecho fallo_al_vaciar;
  registro::pruebas::Captura captura;
};

TEST_F(AplicadorDeNombres, ElBloqueSigueAlEstadoYSeVaAlParar) {
  auto n = nuevo(false, false);
  n->actualizar(estado, T);
  EXPECT_EQ(contenido(), propias + bloque(lineas_pc_y_nas()));
  EXPECT_EQ(captura.lineas(), std::vector<std::string>{nombres_al_dia(2)});

  // Sin cambios: ni se escribe ni se registra nada.
  captura.vaciar();
  // La fecha que se compara es la que el sistema guardó, con su precisión.
  std::filesystem::last_write_time(hosts, std::filesystem::file_time_type::clock::now() - std::chrono::hours(48));
  const auto fecha = std::filesystem::last_write_time(hosts);
  n->actualizar(estado, T);
  EXPECT_TRUE(captura.lineas().empty());
  EXPECT_EQ(std::filesystem::last_write_time(hosts), fecha);

  // Un miembro más: el bloque cambia.
  const auto tablet = llaves(12);
  miembro(tablet, "tablet", 0);
  n->actualizar(estado, T);
  auto l = lineas_pc_y_nas();
  l.push_back(v6(tablet) + "\ttablet.casa.internal\n");
  std::sort(l.begin(), l.end());
  EXPECT_EQ(contenido(), propias + bloque(l));
  EXPECT_EQ(captura.lineas(), std::vector<std::string>{nombres_al_dia(3)});

  // Al parar se quita, y las líneas de otros quedan con sus bytes.
  n.reset();
  EXPECT_EQ(contenido(), propias);
  EXPECT_EQ(registro.creaciones, 0u);
}

TEST_F(AplicadorDeNombres, LaPrimeraActualizacionReemplazaElBloqueDeOtraEjecucion) {
  // Una ejecución anterior acabó sin quitar su bloque, que quedó en medio.
  tavro::pruebas::escribir_archivo(hosts, "a\n" + bloque({"fd00::1\tviejo.casa.internal\n"}) + propias);
  auto n = nuevo(false, true);
  n->actualizar(estado, T);
  auto l = lineas_pc_y_nas();
  l.insert(l.begin(), {"10.8.0.10\tpc.casa.internal\n", "10.8.0.70\timpresora7.casa.internal\n"});
  EXPECT_EQ(contenido(), "a\n" + propias + bloque(l));
  EXPECT_EQ(captura.lineas(), std::vector<std::string>{nombres_al_dia(4)});
  // Sin documento de red no hay dominio: el bloque se va.
  captura.vaciar();
  n->actualizar(red.vacio(), T);
  EXPECT_EQ(contenido(), "a\n" + propias);
  EXPECT_EQ(captura.lineas(), std::vector<std::string>{nombres_al_dia(0)});
}

TEST_F(AplicadorDeNombres, LosFallosDelArchivoSeAvisanYSeReintentan) {
  const auto falta = carpeta / "falta";
  const std::string no_existe = pruebas::texto_no_existe();
  {
    auto n = nuevo(false, false, falta);
    n->actualizar(estado, T);
    const std::string error = "no se pudo abrir " + falta.string() + ": " + no_existe;
    EXPECT_EQ(captura.lineas(), std::vector<std::string>{"orden WARN tavro::nombres: no se pudieron escribir los nombres: " +
                                                         error + "\n"});
    EXPECT_FALSE(n->ultimo_bloque().has_value());
    // El archivo aparece: la siguiente actualización, con el mismo estado, escribe.
    tavro::pruebas::escribir_archivo(falta, propias);
    captura.vaciar();
    n->actualizar(estado, T);
    EXPECT_EQ(tavro::pruebas::leer_todo(falta), propias + bloque(lineas_pc_y_nas()));
    // Y si al parar ya no está, se avisa.
    std::filesystem::remove(falta);
    captura.vaciar();
  }
  EXPECT_EQ(captura.lineas(), std::vector<std::string>{"orden WARN tavro::nombres: no se pudo quitar el bloque de nombres: "
                                                       "no se pudo abrir " + falta.string() +
                                                       ": " + no_existe + "\n"});
}

TEST_F(AplicadorDeNombres, SinArchivoHostsNoSeAbreNunca) {
  {
    Nombres n(std::nullopt, true, false, DireccionIp::v6(identidad::servidor_de_nombres(red.id)), nullptr);
    n.actualizar(estado, T);
  }
  EXPECT_TRUE(captura.lineas().empty());
  EXPECT_EQ(contenido(), propias);
}

TEST_F(AplicadorDeNombres, ConLaReglaLosNombresNoVanAlArchivo) {
  // Un bloque de una ejecución anterior, que la regla hace sobrar.
  tavro::pruebas::escribir_archivo(hosts, propias + bloque({"fd00::1\tviejo.casa.internal\n"}));
  auto n = nuevo(true);
  n->actualizar(estado, T);
  ASSERT_EQ(n->regla().estado(), EstadoRegla::Instalada);
  const auto& clave = registro.claves.at(std::string(RUTA_REGLA_NRPT));
  EXPECT_TRUE(clave.volatil);
  EXPECT_EQ(clave.valores, valores_de_regla("casa.internal", DireccionIp::v6(identidad::servidor_de_nombres(red.id))));
  EXPECT_EQ(registro.abiertas, 0);
  EXPECT_EQ(vaciados, 1);
  EXPECT_EQ(contenido(), propias);
  EXPECT_EQ(captura.lineas(), (std::vector<std::string>{"orden INFO tavro::nombres: nombres por DNS dividido (NRPT) "
                                                        "dominio=casa.internal servidor=" + servidor() + "\n",
                                                        nombres_al_dia(0)}));

  // El mismo dominio: nada que escribir.
  captura.vaciar();
  n->actualizar(estado, T);
  EXPECT_EQ(registro.creaciones, 1u);
  EXPECT_EQ(vaciados, 1);
  EXPECT_TRUE(captura.lineas().empty());

  // Otro dominio: la misma clave, reescrita.
  dominio("otra.internal", 2);
  n->actualizar(estado, T);
  EXPECT_EQ(registro.creaciones, 2u);
  EXPECT_EQ(registro.claves.size(), 1u);
  EXPECT_EQ(registro.claves.at(std::string(RUTA_REGLA_NRPT)).valores,
            valores_de_regla("otra.internal", DireccionIp::v6(identidad::servidor_de_nombres(red.id))));
  EXPECT_EQ(captura.con("nombres por DNS dividido").size(), 1u);

  // Un estado sin dominio deja la regla como está.
  n->actualizar(red.vacio(), T);
  EXPECT_EQ(n->regla().dominio(), "otra.internal");
  EXPECT_EQ(registro.creaciones, 2u);

  // Al parar se borra la clave y se vacía la caché.
  n.reset();
  EXPECT_TRUE(registro.claves.empty());
  EXPECT_EQ(vaciados, 3);
  EXPECT_EQ(contenido(), propias);
}

TEST_F(AplicadorDeNombres, UnFalloDeLaReglaLlevaLosNombresAlArchivo) {
  struct Caso {
    const char* que;
    std::function<void()> preparar;
    std::string causa;
    std::vector<std::string> al_quitar;  // lo que avisa el borrado de lo escrito
  };
  // El texto del sistema para el código 5 (acceso denegado en Windows).
  const std::string denegado = tavro::windows::descripcion_del_sistema(5) + " (os error 5)";
  const Caso casos[] = {
      {"la clave", [&] { registro.fallo_crear = 5; }, denegado, {}},
      {"el tercer valor", [&] { registro.fallar_valor(3, 5); }, denegado, {}},
      // La clave sí se escribió: se borra, y el vaciado de después vuelve a fallar.
      {"el vaciado de la caché", [&] { fallo_al_vaciar = Error::mensaje("la caché no responde"); }, "la caché no responde",
       {"orden WARN tavro::sistema: no se pudo quitar la regla de la NRPT: la caché no responde\n"}},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.que);
    registro = ModeloRegistroMaquina();
    fallo_al_vaciar = {};
    vaciados = 0;
    tavro::pruebas::escribir_archivo(hosts, propias);
    c.preparar();
    captura.vaciar();
    auto n = nuevo(true, false);
    n->actualizar(estado, T);
    EXPECT_EQ(n->regla().estado(), EstadoRegla::Desactivada);
    // Lo que se llegó a escribir se borró (la clave de este intento también).
    EXPECT_TRUE(registro.claves.empty());
    EXPECT_EQ(registro.abiertas, 0);
    std::vector<std::string> lineas{"orden WARN tavro::nombres: no se pudo registrar el DNS de la red en NRPT: no se "
                                    "pudo escribir la regla de la NRPT: " + c.causa + "; los nombres van en el archivo hosts\n"};
    lineas.insert(lineas.end(), c.al_quitar.begin(), c.al_quitar.end());
    lineas.push_back(nombres_al_dia(2));
    EXPECT_EQ(captura.lineas(), lineas);
    EXPECT_EQ(contenido(), propias + bloque(lineas_pc_y_nas()));
    // No se vuelve a intentar en esta ejecución.
    const auto creaciones = registro.creaciones;
    dominio("otra.internal", 2);
    n->actualizar(estado, T);
    EXPECT_EQ(registro.creaciones, creaciones);
    estado = red.vacio();
    aplicar(red.doc());
    miembro(pc, "pc", ip(10, 8, 0, 10));
    miembro(nas, "nas", 0);
  }
}

TEST_F(AplicadorDeNombres, QuitarLaRegla) {
  {
    // La clave ya no está (la borró otro): ni se vacía la caché ni se avisa.
    auto n = nuevo(true);
    n->actualizar(estado, T);
    registro.claves.clear();
    vaciados = 0;
    captura.vaciar();
  }
  EXPECT_EQ(vaciados, 0);
  EXPECT_TRUE(captura.con("WARN").empty());
  {
    auto n = nuevo(true);
    n->actualizar(estado, T);
    registro.fallo_borrar = 5;
    captura.vaciar();
  }
  EXPECT_EQ(captura.con("WARN"), std::vector<std::string>{"orden WARN tavro::sistema: no se pudo quitar la regla de la "
                                                          "NRPT: " + tavro::windows::descripcion_del_sistema(5) + " (os error 5)\n"});
  // Una regla no permitida no toca el registro, ni al parar.
  registro = ModeloRegistroMaquina();
  {
    auto n = nuevo(false);
    n->actualizar(estado, T);
  }
  EXPECT_EQ(registro.creaciones + registro.borrados, 0u);
}

TEST(ReglaNrpt, ValoresDeLaRegla) {
  const auto servidor = *DireccionIp::de_texto("fd12:3456:789a::53");
  const auto u16 = [](std::string_view t, std::size_t nuls) {
    std::vector<std::uint8_t> b;
    for (const char c : t) b.insert(b.end(), {static_cast<std::uint8_t>(c), 0});
    b.insert(b.end(), 2 * nuls, 0);
    return b;
  };
  const std::vector<ValorRegistro> esperado = {
      {"Name", 7, u16(".casa.internal", 2)},
      {"GenericDNSServers", 1, u16("fd12:3456:789a::53", 1)},
      {"ConfigOptions", 4, {8, 0, 0, 0}},
      {"Version", 4, {2, 0, 0, 0}},
      {"IPSECCARestriction", 1, {0, 0}},
  };
  EXPECT_EQ(valores_de_regla("casa.internal", servidor), esperado);
  // Un REG_SZ de "abc" y su NUL ocupa 8 bytes.
  EXPECT_EQ(u16("abc", 1).size(), 8u);
  EXPECT_EQ(windows::copiar_utf16(u"abc\0").size() + 2, 8u);
}

TEST(ReglaNrpt, DirectivasDeGrupo) {
  registro::pruebas::Captura captura;
  ModeloRegistroMaquina r;
  EXPECT_TRUE(nrpt_por_directiva(r)) << "sin la clave";
  r.claves[std::string(RUTA_DIRECTIVA_NRPT)];
  EXPECT_TRUE(nrpt_por_directiva(r)) << "sin subclaves";
  r.claves[std::string(RUTA_DIRECTIVA_NRPT) + "\\{regla}"];
  r.fallo_subclaves = 5;
  EXPECT_TRUE(nrpt_por_directiva(r)) << "la consulta falla";
  EXPECT_TRUE(captura.lineas().empty());
  EXPECT_FALSE(nrpt_por_directiva(r)) << "con una regla de la directiva";
  EXPECT_EQ(captura.lineas(), std::vector<std::string>{"orden WARN tavro::sistema: una directiva de grupo define la NRPT: "
                                                       "Windows ignora la de Tavro; los nombres van en el archivo hosts\n"});
}

}  // namespace
}  // namespace tavro::nombres
