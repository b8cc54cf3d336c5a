// La pasarela: qué recursos sirve este equipo, el apunte de las interfaces
// encendidas y su vuelta atrás, con un interruptor en memoria.

#include <gtest/gtest.h>

#include <map>

#include "identidad/pruebas/red_de_prueba.hpp"
#include "pasarela/pasarela.hpp"
#include "registro/pruebas/captura.hpp"
#include "tavro_pruebas/carpeta_temporal.hpp"
#include "tavro_windows/escritura.hpp"

namespace tavro::pasarela {
namespace {

using namespace identidad::prueba;
using tavro::pruebas::leer_todo;

// Un interruptor en memoria. Al encender, mira si el apunte ya lista la
// interfaz: el apunte debe ir antes que el cambio.
class ConmutadorDePrueba final : public ConmutadorReenvio {
 public:
  explicit ConmutadorDePrueba(std::filesystem::path apunte) : apunte_(std::move(apunte)) {}
  Resultado<bool> activado(const std::string& i) override {
    if (negar) return Error::mensaje(SIN_PASARELA);
    return estado[i];
  }
  Hecho poner(const std::string& i, bool a) override {
    llamadas.push_back((a ? "+" : "-") + i);
    if (a)
      apuntada_antes[i] =
          std::filesystem::is_regular_file(apunte_) && leer_todo(apunte_).find(i + "\n") != std::string::npos;
    if (negar) return Error::mensaje(SIN_PASARELA);
    estado[i] = a;
    return {};
  }
  std::map<std::string, bool> estado;
  std::map<std::string, bool> apuntada_antes;
  std::vector<std::string> llamadas;
  bool negar = false;

 private:
  std::filesystem::path apunte_;
};

class Pasarelas : public ::testing::Test {
 protected:
  void SetUp() override {
    aplicar(red.doc());
    for (const auto* l : {&pc, &nas}) {
      auto m = red.miembro(*l, l == &pc ? "pc" : "nas");
      m.ipv4 = l == &pc ? ip(10, 8, 0, 10) : ip(10, 8, 0, 11);
      aplicar(firmar(identidad::TipoDeclaracion::miembro, m, red.raiz));
    }
  }
  void aplicar(const proto::Firmado& f) {
    const auto r = estado.aplicar_declaracion(f, T);
    ASSERT_TRUE(r.ok()) << r.error().texto();
  }
  void recurso(std::uint8_t n, const Llaves& via) {
    aplicar(firmar(identidad::TipoDeclaracion::recurso, red.recurso(n, via, ip(10, 8, 0, 100 + n)), red.raiz));
  }
  // Interfaces por recurso, para probar lo que el sistema no pide nunca.
  InterfacesDeRecurso interfaces_por_id(std::map<std::uint8_t, std::vector<std::string>> mapa) {
    return [mapa](const identidad::RecursoVigente& r) {
      const auto it = mapa.find(r.id[0]);
      return it == mapa.end() ? std::vector<std::string>{} : it->second;
    };
  }

  RedDePrueba red;
  identidad::EstadoRed estado = red.vacio();
  Llaves pc = llaves(10), nas = llaves(11);
  tavro::pruebas::CarpetaTemporal carpeta;
  std::filesystem::path apunte = carpeta / NOMBRE_APUNTE;
  ConmutadorDePrueba conmutador{apunte};
  registro::pruebas::Captura captura;
};

TEST_F(Pasarelas, LosRecursosQueSirveEsteEquipoSinNadaQueEncender) {
  recurso(1, nas);
  recurso(2, nas);
  recurso(3, pc);
  {
    Pasarela p("tavro0", apunte, conmutador);
    const auto plan_pc = p.calcular(estado, pc.publica, T);
    EXPECT_EQ(plan_pc, PlanPasarela{});
    ASSERT_EQ(p.entradas().size(), 1u);
    EXPECT_EQ(p.entradas()[0].id[0], 3);
    const auto plan_nas = p.calcular(estado, nas.publica, T);
    EXPECT_EQ(plan_nas, PlanPasarela{});
    ASSERT_EQ(p.entradas().size(), 2u);
    EXPECT_TRUE(p.entradas()[0].interfaces.empty() && p.entradas()[1].interfaces.empty());
    EXPECT_TRUE(p.deseadas().empty());
    p.activar_reenvio();
    const auto nadie = p.calcular(estado, llaves(99).publica, T);
    EXPECT_TRUE(p.entradas().empty());
    EXPECT_EQ(nadie, PlanPasarela{});
  }
  EXPECT_TRUE(conmutador.llamadas.empty());
  EXPECT_FALSE(std::filesystem::exists(apunte));
  // Sin nada encendido, cada cálculo borra un apunte que no existe, sin avisar.
  EXPECT_TRUE(captura.lineas().empty());
}

TEST_F(Pasarelas, ApunteAntesDeEncenderYVueltaAtrasAlParar) {
  recurso(1, nas);
  recurso(2, nas);
  conmutador.estado["wlan0"] = true;  // ya reenviaba: no es de este programa
  {
    Pasarela p("tavro0", apunte, conmutador, interfaces_por_id({{1, {"eth0", "tavro0"}}, {2, {"wlan0", "eth0"}}}));
    const auto plan = p.calcular(estado, nas.publica, T);
    EXPECT_EQ(plan.interfaces, (std::vector<std::string>{"eth0", "wlan0"}));  // sin la del túnel
    EXPECT_TRUE(plan.reenvios.empty());
    p.activar_reenvio();
    EXPECT_EQ(conmutador.llamadas, (std::vector<std::string>{"+eth0", "+tavro0"}));
    EXPECT_TRUE(conmutador.apuntada_antes["eth0"] && conmutador.apuntada_antes["tavro0"]);
    EXPECT_EQ(leer_todo(apunte), "eth0\ntavro0\n");
    // Otra vez: nada nuevo que encender.
    p.activar_reenvio();
    EXPECT_EQ(conmutador.llamadas.size(), 2u);
    // El recurso 1 deja de servirse: se apaga lo que solo él pedía.
    auto quitado = red.recurso(1, nas, ip(10, 8, 0, 101), 2);
    quitado.quitado = true;
    aplicar(firmar(identidad::TipoDeclaracion::recurso, quitado, red.raiz));
    EXPECT_EQ(p.calcular(estado, nas.publica, T).interfaces, (std::vector<std::string>{"eth0", "wlan0"}));
    EXPECT_EQ(conmutador.llamadas.back(), "-tavro0");
    EXPECT_EQ(leer_todo(apunte), "eth0\n");
  }
  // Al parar: eth0 vuelve a como estaba y el apunte se borra; wlan0 ni se tocó.
  EXPECT_EQ(conmutador.llamadas, (std::vector<std::string>{"+eth0", "+tavro0", "-tavro0", "-eth0"}));
  EXPECT_FALSE(conmutador.estado["eth0"]);
  EXPECT_TRUE(conmutador.estado["wlan0"]);
  EXPECT_FALSE(std::filesystem::exists(apunte));
  EXPECT_TRUE(captura.lineas().empty());
}

TEST_F(Pasarelas, DondeNoHayPasarelaSeNiegaYSeApuntaIgual) {
  recurso(1, nas);
  conmutador.negar = true;
  {
    Pasarela p("tavro0", apunte, conmutador, interfaces_por_id({{1, {"eth0", "eth1"}}}));
    p.calcular(estado, nas.publica, T);
    p.activar_reenvio();
    EXPECT_EQ(captura.lineas(),
              (std::vector<std::string>{"orden WARN tavro::pasarela: no se pudo activar el reenvío IPv4: sin pasarela en "
                                        "este sistema interfaz=eth0\n",
                                        "orden WARN tavro::pasarela: no se pudo activar el reenvío IPv4: sin pasarela en "
                                        "este sistema interfaz=eth1\n"}));
    // Siguen apuntadas: no se sabe qué quedó a medias.
    EXPECT_EQ(p.activadas(), (std::set<std::string>{"eth0", "eth1"}));
    EXPECT_EQ(leer_todo(apunte), "eth0\neth1\n");
    captura.vaciar();
  }
  // Al parar, volver atrás también se niega: solo DEBUG, y el apunte se borra igual.
  EXPECT_EQ(captura.lineas(),
            (std::vector<std::string>{"orden DEBUG tavro::pasarela: no se pudo dejar el reenvío como estaba: sin pasarela "
                                      "en este sistema interfaz=eth0\n",
                                      "orden DEBUG tavro::pasarela: no se pudo dejar el reenvío como estaba: sin pasarela "
                                      "en este sistema interfaz=eth1\n"}));
  EXPECT_FALSE(std::filesystem::exists(apunte));
}

TEST_F(Pasarelas, ElApunteDeUnaEjecucionAnteriorSeRestauraAlArrancar) {
  const auto texto = std::string("eth0\n\nwifi\n");
  ASSERT_TRUE(windows::guardar_archivo(apunte, std::span(reinterpret_cast<const std::uint8_t*>(texto.data()), texto.size()),
                                       true)
                  .ok());
  conmutador.negar = true;
  restaurar_apunte(apunte, conmutador);
  EXPECT_EQ(conmutador.llamadas, (std::vector<std::string>{"-eth0", "-wifi"}));
  EXPECT_EQ(captura.lineas(),
            (std::vector<std::string>{"orden DEBUG tavro::pasarela: no se pudo dejar el reenvío como estaba: sin pasarela "
                                      "en este sistema interfaz=eth0\n",
                                      "orden DEBUG tavro::pasarela: no se pudo dejar el reenvío como estaba: sin pasarela "
                                      "en este sistema interfaz=wifi\n"}));
  EXPECT_FALSE(std::filesystem::exists(apunte));
  // Sin apunte no hay nada que hacer.
  conmutador.llamadas.clear();
  restaurar_apunte(apunte, conmutador);
  EXPECT_TRUE(conmutador.llamadas.empty());
}

TEST_F(Pasarelas, UnApunteQueNoSePuedeEscribirSeAvisa) {
  recurso(1, nas);
  // En el sitio del apunte hay una carpeta: ni se escribe ni se borra.
  const auto ocupado = carpeta / "ocupado";
  std::filesystem::create_directory(ocupado);
  ConmutadorDePrueba otro{ocupado};
  {
    Pasarela p("tavro0", ocupado, otro, interfaces_por_id({{1, {"eth0"}}}));
    p.calcular(estado, nas.publica, T);
    captura.vaciar();
    p.activar_reenvio();
    const auto avisos = captura.con("WARN");
    ASSERT_EQ(avisos.size(), 1u);
    EXPECT_TRUE(avisos[0].starts_with("orden WARN tavro::pasarela: no se pudo apuntar el reenvío activado en " +
                                      ocupado.string() + ": "))
        << avisos[0];
    // El interruptor se intenta igual.
    EXPECT_EQ(otro.llamadas, std::vector<std::string>{"+eth0"});
    captura.vaciar();
  }
  // Al parar se vuelve atrás aunque el apunte no se pueda borrar.
  EXPECT_EQ(otro.llamadas, (std::vector<std::string>{"+eth0", "-eth0"}));
  EXPECT_EQ(captura.con("no se pudo apuntar").size(), 1u);
}

TEST(NombresDeInterfaz, LosQuePuedenIrEnUnaRuta) {
  for (const char* bueno : {"eth0", "tavro0", "wlp2s0", "br-lan.10", "a"}) EXPECT_TRUE(nombre_de_interfaz_valido(bueno)) << bueno;
  for (const char* malo : {"", ".", "..", "../../etc", "a/b", "con espacio", "dieciseis-bytes!", "tab\t"})
    EXPECT_FALSE(nombre_de_interfaz_valido(malo)) << malo;
}

}  // namespace
}  // namespace tavro::pasarela
