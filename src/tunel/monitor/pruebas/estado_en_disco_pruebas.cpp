// El archivo de estado desde el servicio: guardar sin pisar lo que una orden
// escribió entretanto (con el cerrojo de la red), el cambio a la red rotada
// y la red apartada cuando este equipo ya no está en ella.

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <thread>

#include "identidad/codificacion.hpp"
#include "identidad/tiempo.hpp"
#include "identidad/pruebas/red_de_prueba.hpp"
#include "redes/cerrojo.hpp"
#include "tavro_pruebas/carpeta_temporal.hpp"
#include "tavro_pruebas/reloj_de_pared.hpp"
#include "tavro_pruebas/wine.hpp"
#include "tavro_windows/escritura.hpp"
#include "tunel/monitor/estado_en_disco.hpp"

namespace tavro::monitor {
namespace {

namespace ip = identidad::prueba;
using namespace std::chrono_literals;

class EstadoEnDisco : public ::testing::Test {
 protected:
  EstadoEnDisco() : c(Configuracion::con_directorio(carpeta.ruta())) {}

  identidad::EstadoRed con(std::vector<proto::Firmado> declaraciones) {
    auto e = red.vacio();
    e.aplicar_declaraciones(std::move(declaraciones), ip::T);
    return e;
  }
  void escribir(const identidad::EstadoRed& e) {
    const auto b = e.codificar();
    ASSERT_TRUE(windows::guardar_archivo(c.estado, b, true).ok());
  }
  identidad::EstadoRed en_disco() {
    // Sin la revisión de dueño y permisos: aquí solo importa lo que quedó escrito.
    auto r = identidad::leer_estado(c.estado, ip::T, [](const std::filesystem::path& p) -> Resultado<std::optional<Secreto>> {
      const auto texto = pruebas::leer_todo(p);
      return std::optional<Secreto>(Secreto(std::span(reinterpret_cast<const std::uint8_t*>(texto.data()), texto.size())));
    });
    EXPECT_TRUE(r.ok() && *r);
    return std::move(**r);
  }
  proto::Firmado miembro(std::uint16_t n, const char* nombre) {
    return ip::firmar(identidad::TipoDeclaracion::miembro, red.miembro(ip::llaves(n), nombre), red.raiz);
  }

  pruebas::CarpetaTemporal carpeta;
  ip::RedDePrueba red;
  Configuracion c;
};

TEST_F(EstadoEnDisco, GuardarFundeLoQueUnaOrdenEscribioEntretanto) {
  // Guardar relee el archivo protegido, cuyo dueño y DACL Wine no da.
  TAVRO_OMITIR_BAJO_WINE(pruebas::Facilidad::descriptores_de_archivo);
  // El servicio leyó el estado con «a»; luego una orden dio de alta a «b» en
  // el archivo, y al servicio le llegó «c» de la red.
  escribir(con({red.doc(), miembro(2, "a"), miembro(3, "b")}));
  auto del_servicio = con({red.doc(), miembro(2, "a"), miembro(4, "c")});
  guardar_estado(c, del_servicio, ip::T);
  const auto guardado = en_disco();
  EXPECT_EQ(guardado.miembros().size(), 3u) << "la orden perdió su alta";
  EXPECT_TRUE(guardado.miembros().contains(ip::llaves(3).publica));
  EXPECT_TRUE(guardado.miembros().contains(ip::llaves(4).publica));
  // Y el servicio sabe ahora lo que escribió la orden.
  EXPECT_TRUE(del_servicio.miembros().contains(ip::llaves(3).publica));
}

TEST_F(EstadoEnDisco, GuardarEsperaAlCerrojoDeLaOrden) {
  TAVRO_OMITIR_BAJO_WINE(pruebas::Facilidad::descriptores_de_archivo);
  escribir(con({red.doc(), miembro(2, "a")}));
  auto cerrojo = redes::tomar_cerrojo(c);
  ASSERT_TRUE(cerrojo.ok());
  auto del_servicio = con({red.doc(), miembro(2, "a"), miembro(4, "c")});
  auto guardado = std::async(std::launch::async, [&] { guardar_estado(c, del_servicio, ip::T); });
  EXPECT_EQ(guardado.wait_for(300ms), std::future_status::timeout) << "escribió sin el cerrojo";
  // La orden escribe su alta y suelta el cerrojo: el servicio la funde.
  escribir(con({red.doc(), miembro(2, "a"), miembro(3, "b")}));
  { auto soltar = std::move(cerrojo).valor(); }
  guardado.get();
  EXPECT_EQ(en_disco().miembros().size(), 3u);
}

TEST_F(EstadoEnDisco, GuardarNoPisaUnArchivoDeOtraRed) {
  TAVRO_OMITIR_BAJO_WINE(pruebas::Facilidad::descriptores_de_archivo);
  // El cambio a la red rotada ya escribió la red nueva: el estado viejo no la pisa.
  const auto otra_raiz = ip::llaves(50);
  const ip::RedDePrueba otra{otra_raiz, identidad::EstadoRed::nuevo(otra_raiz.publica).id_red()};
  auto nueva = otra.vacio();
  (void)nueva.aplicar_declaracion(otra.doc(), ip::T);
  escribir(nueva);
  auto vieja = con({red.doc(), miembro(2, "a")});
  EXPECT_FALSE(guardar_estado_fundido(c, vieja, ip::T).ok());
  EXPECT_EQ(en_disco().raiz(), otra_raiz.publica);
}

TEST_F(EstadoEnDisco, ApartarMueveElEstadoAFueraYQuitaLaMarca) {
  escribir(con({red.doc()}));
  c.red = "casa";
  pruebas::escribir_archivo(c.marca_activa(), "casa\n");
  apartar_red(c, SituacionEquipo::Revocado);
  EXPECT_FALSE(std::filesystem::exists(c.estado));
  EXPECT_TRUE(std::filesystem::exists(c.estado.parent_path() / "fuera"));
  EXPECT_FALSE(std::filesystem::exists(c.marca_activa()));
  const auto auditoria = pruebas::leer_todo(c.auditoria);
  EXPECT_NE(auditoria.find("este equipo fue revocado o salió de la red: el servicio se detiene (estado apartado en "),
            std::string::npos)
      << auditoria;
}

struct CasoDeRotacion {
  const char* nombre;
  bool rota;
  bool en_la_nueva;
  SituacionEquipo situacion;
};

class Rotacion : public EstadoEnDisco, public ::testing::WithParamInterface<CasoDeRotacion> {};

TEST_P(Rotacion, LaSituacionYElCambioALaRedNueva) {
  const auto& caso = GetParam();
  const auto nueva_raiz = ip::llaves(50);
  const ip::RedDePrueba nueva{nueva_raiz, identidad::EstadoRed::nuevo(nueva_raiz.publica).id_red()};
  const auto yo = ip::llaves(2);
  std::vector<proto::Firmado> decl{red.doc(), miembro(2, "a")};
  if (caso.rota) {
    proto::Rotacion r;
    r.id_red = red.id_bytes();
    r.nueva = proto::Estado{};
    r.nueva->raiz = nueva_raiz.bytes();
    r.nueva->declaraciones = {nueva.doc()};
    if (caso.en_la_nueva) {
      auto m = nueva.miembro(yo, "a");
      const auto ahora = ahora_unix();
      m.emitido = ip::T - 1000;  // vigente al adoptar la rotación y también hoy
      m.caduca = ahora + 86400;
      r.nueva->declaraciones.push_back(ip::firmar(identidad::TipoDeclaracion::miembro, m, nueva_raiz));
    }
    r.fecha = ip::T;
    decl.push_back(ip::firmar(identidad::TipoDeclaracion::rotacion, r, red.raiz));
  }
  const auto estado = con(decl);
  ASSERT_EQ(estado.rotada().has_value(), caso.rota);
  EXPECT_EQ(situacion_de_equipo(estado, yo.publica), caso.situacion);
  auto cambio = cambiar_a_red_rotada(c, yo.publica, estado);
  if (!caso.rota) {
    ASSERT_TRUE(cambio.ok());
    EXPECT_FALSE(*cambio);
    EXPECT_FALSE(std::filesystem::exists(c.estado));
  } else if (!caso.en_la_nueva) {
    ASSERT_FALSE(cambio.ok());
    EXPECT_EQ(cambio.error().texto(), "este equipo ya no está en la red");
  } else {
    ASSERT_TRUE(cambio.ok() && *cambio) << (cambio.ok() ? "" : cambio.error().texto());
    EXPECT_EQ((*cambio)->raiz(), nueva_raiz.publica);
    EXPECT_EQ(en_disco().raiz(), nueva_raiz.publica);
    EXPECT_NE(pruebas::leer_todo(c.auditoria).find("la red rotó: ahora es la red id="), std::string::npos);
  }
}

INSTANTIATE_TEST_SUITE_P(Monitor, Rotacion,
                         ::testing::Values(CasoDeRotacion{"SinRotar", false, false, SituacionEquipo::EnLaRed},
                                           CasoDeRotacion{"FueraDeLaNueva", true, false, SituacionEquipo::FueraDeLaNueva},
                                           CasoDeRotacion{"EnLaNueva", true, true, SituacionEquipo::EnLaRed}),
                         [](const auto& info) { return std::string(info.param.nombre); });

// La vigencia de los certificados se juzga en la hora del reloj de pared del
// proceso, que la prueba pone: el mismo certificado de la red nueva vale hasta
// su caducidad con el margen, y un segundo después este equipo ya no está.
TEST_F(EstadoEnDisco, LaVigenciaSeJuzgaEnElRelojDelProceso) {
  const auto nueva_raiz = ip::llaves(50);
  const ip::RedDePrueba nueva{nueva_raiz, identidad::EstadoRed::nuevo(nueva_raiz.publica).id_red()};
  const auto yo = ip::llaves(2);
  auto m = nueva.miembro(yo, "a");
  m.emitido = ip::T - 1000;
  m.caduca = ip::T + 86400;
  proto::Rotacion r;
  r.id_red = red.id_bytes();
  r.nueva = proto::Estado{};
  r.nueva->raiz = nueva_raiz.bytes();
  r.nueva->declaraciones = {nueva.doc(), ip::firmar(identidad::TipoDeclaracion::miembro, m, nueva_raiz)};
  r.fecha = ip::T;
  const auto estado = con({red.doc(), miembro(2, "a"), ip::firmar(identidad::TipoDeclaracion::rotacion, r, red.raiz)});
  ASSERT_TRUE(estado.rotada().has_value());

  pruebas::RelojDeParedDePrueba reloj;
  const pruebas::RelojDeParedPuesto puesto(reloj);
  struct Caso {
    std::uint64_t ahora;
    SituacionEquipo situacion;
  };
  const Caso casos[] = {
      {ip::T, SituacionEquipo::EnLaRed},
      {ip::T + 86400 + identidad::MARGEN_RELOJ, SituacionEquipo::EnLaRed},
      {ip::T + 86400 + identidad::MARGEN_RELOJ + 1, SituacionEquipo::FueraDeLaNueva},
  };
  for (const auto& caso : casos) {
    reloj.poner_unix(caso.ahora);
    EXPECT_EQ(situacion_de_equipo(estado, yo.publica), caso.situacion) << caso.ahora;
    EXPECT_EQ(cambiar_a_red_rotada(c, yo.publica, estado).ok(), caso.situacion == SituacionEquipo::EnLaRed)
        << caso.ahora;
  }
}

}  // namespace
}  // namespace tavro::monitor
