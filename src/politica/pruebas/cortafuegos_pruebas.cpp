// El cortafuegos contra el motor de filtrado en memoria: qué filtros quedan
// instalados, cuándo basta con añadir y quitar, qué pasa cuando algo falla y
// qué rechazos cuentan.

#include <gtest/gtest.h>

#include <cerrno>
#include <set>

#include "politica/cortafuegos.hpp"
#include "politica/pruebas/describir.hpp"
#include "politica/pruebas/red_de_politica.hpp"
#include "registro/pruebas/captura.hpp"
#include "tavro_windows/wfp_modelo.hpp"

namespace tavro::politica {
namespace {

using namespace prueba;
using windows::ModeloWfp;

// The id that the resolver in nuevo() gives for "tavro0" and that entrante() puts in its packets.
// Both must agree, or the filters conditioned on the tunnel interface would not match and the
// packets would come out as sin_coincidencia.
constexpr std::uint64_t LUID = 7;

// El texto de un fallo inyectado en el modelo.
std::string inyectado(const char* op) { return fmt::format("fallo inyectado en {} (os error 2147500037)", op); }

// Each test changes the network state inherited from RedDePolitica with politica(), miembro() or
// revocar(), calls aplicar(), and then looks at what is left in modelo and at the lines in
// captura. The Cortafuegos is a local of the test, so it is destroyed before modelo.
class CortafuegosEnModelo : public ::testing::Test, public RedDePolitica {
 protected:
  // With the default nullopt there is no local policy. The resolver knows a single name, so an
  // alias other than "tavro0" gets ENODEV.
  std::unique_ptr<Cortafuegos> nuevo(PoliticaLocal local = std::nullopt, std::string alias = "tavro0") {
    return std::make_unique<Cortafuegos>(std::move(alias), std::move(local), modelo,
                                         [](std::string_view a) -> Resultado<std::uint64_t> {
                                           if (a == "tavro0") return LUID;
                                           return Error::de_errno(ENODEV);
                                         });
  }
  // Takes estado as it stands at the time of the call, so a change to the network has no effect on
  // the filters until this is called again. The instant T is the same in each call, so differences
  // between two applications come from the state or from the gateway plan.
  Hecho aplicar(Cortafuegos& c, const Llaves& equipo, const pasarela::PlanPasarela& p = {}) {
    return c.aplicar_politica(estado, equipo.publica, T, p);
  }
  // The ids tell a filter that was left alone from one that was deleted and added again with the
  // same content, which descritos() cannot do. The set is ordered, as std::includes requires of
  // both its ranges.
  std::set<std::uint64_t> ids() const {
    std::set<std::uint64_t> r;
    for (const auto& f : modelo.filtros()) r.insert(f.id);
    return r;
  }
  // Un intento de conexión entrante por la interfaz del túnel.
  windows::Clasificacion entrante(const DireccionIp& de, std::uint8_t protocolo, std::uint16_t puerto) {
    windows::PaqueteModelo p;
    p.capa = de.es_v6() ? windows::CapaWfp::EntradaV6 : windows::CapaWfp::EntradaV4;
    p.interfaz_local = LUID;
    p.remota = de;
    p.protocolo = protocolo;
    p.puerto_local = puerto;
    // An arbitrary port: no condition a plan can hold looks at the remote one.
    p.puerto_remoto = 40000;
    return modelo.clasificar(p);
  }

  ModeloWfp modelo;
  registro::pruebas::Captura captura;
};

// Lo que cada uno de los tres equipos instala con las mismas reglas.
TEST_F(CortafuegosEnModelo, TablaDeTresEquipos) {
  politica(reglas_de_oficina());
  // Two ranges in one filter are alternatives, so tcp/22 and tcp/80 cost one filter per source
  // address and not two.
  const std::string t2280 = " proto=6 puerto=22-22 puerto=80-80";
  const std::string t8000 = " proto=6 puerto=8000-8100";
  struct Caso {
    const char* que;
    Llaves equipo;
    // The number expected in the log line, which counts rules and not filters: nas has 3 rules but
    // 8 permits, since each rule gives one permit per source address.
    std::size_t reglas;
    std::vector<std::string> permisos;
  };
  // ICMP depends on the family of the source: protocol 1 from an IPv4 address, 58 from an IPv6
  // one. movil appears with IPv6 alone because it has no IPv4 address in these tests until one is
  // given to it.
  const Caso casos[] = {
      {"nas", nas, 3,
       {permiso(LUID, v4(10), t2280), permiso(LUID, v6(pc), t2280), permiso(LUID, v6(movil), t2280),
        permiso(LUID, v4(10), " proto=17 puerto=53-53"), permiso(LUID, v6(pc), " proto=17 puerto=53-53"),
        permiso(LUID, v4(10), " proto=1"), permiso(LUID, v6(pc), " proto=58"), permiso(LUID, v6(movil), " proto=58")}},
      {"pc", pc, 2,
       {permiso(LUID, v4(11), t8000), permiso(LUID, v6(nas), t8000), permiso(LUID, v4(11)), permiso(LUID, v6(nas)),
        permiso(LUID, v6(movil))}},
      {"movil", movil, 1, {permiso(LUID, v4(11), t8000), permiso(LUID, v6(nas), t8000)}},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.que);
    // Replaced while no Cortafuegos is alive, so that neither filters nor sessions pass from one
    // device to the next.
    modelo = ModeloWfp();
    captura.vaciar();
    {
      // The inner block ends the life of cf before the checks on closed sessions that follow it.
      auto cf = nuevo();
      const auto r = aplicar(*cf, c.equipo);
      ASSERT_TRUE(r.ok()) << r.error().texto();
      // The whole sorted lists are compared, so a filter that is missing, left over or repeated
      // makes the case fail.
      EXPECT_EQ(descritos(modelo), con_base(LUID, c.permisos));
      EXPECT_EQ(captura.lineas(), std::vector<std::string>{fmt::format(
                                      "orden INFO tavro::politica: cortafuegos aplicado reglas={} version=1\n", c.reglas)});
    }
    // La sesión se lleva sus filtros al cerrarse.
    EXPECT_TRUE(modelo.filtros().empty());
    EXPECT_EQ(modelo.sesiones_abiertas(), 0u);
  }
}

TEST_F(CortafuegosEnModelo, SinCambiosNoHayNingunaLlamada) {
  politica(reglas_de_oficina());
  auto cf = nuevo();
  ASSERT_TRUE(aplicar(*cf, nas).ok());
  const auto antes = ids();
  captura.vaciar();
  // Si se empezara una transacción, fallaría.
  modelo.inyectar_fallo(ModeloWfp::Operacion::empezar, 1);
  // Success alone would prove little, because a failed incremental change falls back to a rewrite
  // that can succeed. The absence of log lines and the unchanged ids are what show that nothing
  // was attempted.
  ASSERT_TRUE(aplicar(*cf, nas).ok());
  EXPECT_TRUE(captura.lineas().empty());
  EXPECT_EQ(ids(), antes);
}

TEST_F(CortafuegosEnModelo, SoloLasDireccionesQueCambianEnUnaTransaccion) {
  politica(reglas_de_oficina());
  auto cf = nuevo();
  ASSERT_TRUE(aplicar(*cf, nas).ok());
  auto antes = ids();
  captura.vaciar();

  // movil gana una IPv4: una alta en cada grupo en que está (0 y 2), con un
  // filtro por servicio efectivo; nada de lo demás se toca.
  miembro(movil, "movil", {OFICINA}, ip(10, 8, 0, 12), 2);
  ASSERT_TRUE(aplicar(*cf, nas).ok());
  // The count is of (group, address) pairs, not of filters. It matches the two new filters below
  // because each of the two groups has one effective service.
  EXPECT_EQ(captura.lineas(), std::vector<std::string>{"orden DEBUG tavro::politica: cortafuegos al día altas=2 bajas=0\n"});
  auto despues = ids();
  // All the old ids are still there, so the table was extended and not rewritten.
  EXPECT_TRUE(std::includes(despues.begin(), despues.end(), antes.begin(), antes.end()));
  EXPECT_EQ(despues.size(), antes.size() + 2);
  const auto movil4 = v4(12);
  const auto d = descritos(modelo);
  // Exactly one, to catch a duplicate as well as an absence.
  EXPECT_EQ(std::count(d.begin(), d.end(), permiso(LUID, movil4, " proto=6 puerto=22-22 puerto=80-80")), 1);
  EXPECT_EQ(std::count(d.begin(), d.end(), permiso(LUID, movil4, " proto=1")), 1);

  // movil revocado: sus cuatro direcciones (dos grupos, dos familias) se van por id.
  antes = ids();
  captura.vaciar();
  revocar(movil);
  ASSERT_TRUE(aplicar(*cf, nas).ok());
  EXPECT_EQ(captura.lineas(), std::vector<std::string>{"orden DEBUG tavro::politica: cortafuegos al día altas=0 bajas=4\n"});
  despues = ids();
  // The inclusion is the reverse of the one above: what remains was already there before, so the
  // removal created no filters.
  EXPECT_TRUE(std::includes(antes.begin(), antes.end(), despues.begin(), despues.end()));
  EXPECT_EQ(despues.size(), antes.size() - 4);
  for (const auto& l : descritos(modelo)) {
    EXPECT_EQ(l.find(movil4.texto() + " "), std::string::npos) << l;
    EXPECT_EQ(l.find(v6(movil).texto()), std::string::npos) << l;
  }
}

TEST_F(CortafuegosEnModelo, LoQueNoSonDireccionesReescribeLaTabla) {
  politica(reglas_de_oficina(), true);
  auto cf = nuevo(std::vector{ServicioRegla::todo()});
  ASSERT_TRUE(aplicar(*cf, nas).ok());
  struct Caso {
    const char* que;
    std::function<void()> cambio;
    pasarela::PlanPasarela pasarela;
  };
  // The cases run in this order over the same Cortafuegos, and each one starts from the state and
  // the table left by the one before. The last leaves estado alone and differs just in the gateway
  // plan passed to aplicar().
  const Caso casos[] = {
      {"otro servicio en una regla",
       [&] {
         auto r = reglas_de_oficina();
         r[1].servicio = udp({{53, 53}, {5353, 5353}});
         politica(r, true);
       },
       {}},
      {"solo_cerrar_local deja de permitir la política local", [&] { politica(reglas_de_oficina(), false); }, {}},
      {"otro cálculo de la pasarela", [] {}, {{}, {"eth1"}}},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.que);
    // Unos rechazos contados, que la reescritura pone a cero.
    ASSERT_EQ(entrante(DireccionIp::v4(10, 8, 0, 99), 6, 25).veredicto, windows::Veredicto::bloquear);
    c.cambio();
    captura.vaciar();
    // Taken after estado has changed but before it is applied, so these are still the ids of the
    // previous table.
    const auto antes = ids();
    ASSERT_TRUE(aplicar(*cf, nas, c.pasarela).ok());
    EXPECT_EQ(captura.con("cortafuegos aplicado").size(), 1u);
    EXPECT_TRUE(captura.con("cortafuegos al día").empty());
    // Ningún id viejo sigue: la tabla es nueva entera.
    for (const auto id : ids()) EXPECT_FALSE(antes.count(id));
    EXPECT_EQ(cf->rechazos()->rechazados(), 0u);
  }
}

TEST_F(CortafuegosEnModelo, UnFalloEnLosCambiosReescribeLaTabla) {
  politica(reglas_de_oficina());
  auto cf = nuevo();
  ASSERT_TRUE(aplicar(*cf, nas).ok());
  miembro(movil, "movil", {OFICINA}, ip(10, 8, 0, 12), 2);
  captura.vaciar();
  // The new IPv4 of movil would normally be a change of two additions. The first one fails, and
  // the rewrite within the same call succeeds, so the caller sees success and the log is the trace
  // of the failure.
  modelo.inyectar_fallo(ModeloWfp::Operacion::anadir, 1);
  ASSERT_TRUE(aplicar(*cf, nas).ok());
  const auto l = captura.lineas();
  ASSERT_EQ(l.size(), 2u);
  EXPECT_EQ(l[0],
            "orden WARN tavro::politica: no se pudieron aplicar solo los cambios (" + inyectado("anadir") +
                "): se reescribe la tabla\n");
  EXPECT_EQ(l[1], "orden INFO tavro::politica: cortafuegos aplicado reglas=3 version=1\n");
  // El resultado es el mismo que el de una aplicación desde cero.
  const auto reescrita = descritos(modelo);
  ModeloWfp otro;
  // The resolver returns the same LUID, so the interface conditions have the same text in both
  // models. The comparison is by description, since ids are not expected to agree between a
  // rewritten table and a new one.
  Cortafuegos limpio("tavro0", std::nullopt, otro, [](std::string_view) -> Resultado<std::uint64_t> { return LUID; });
  ASSERT_TRUE(limpio.aplicar_politica(estado, nas.publica, T, {}).ok());
  EXPECT_EQ(reescrita, descritos(otro));
}

TEST_F(CortafuegosEnModelo, UnaReescrituraFallidaDejaLosFiltrosDeAntes) {
  // With false the network does not let the local policy close anything: the tcp/22 passed to
  // nuevo() is ignored and a warning is logged.
  politica(reglas_de_oficina(), false);
  auto cf = nuevo(std::vector{tcp({{22, 22}})});
  ASSERT_TRUE(aplicar(*cf, nas).ok());
  const std::string aviso_local =
      "orden WARN tavro::politica: la política de la red no permite cerrar más localmente: «politica_local» se ignora\n";
  EXPECT_EQ(captura.con("se ignora"), std::vector<std::string>{aviso_local});
  const auto antes = descritos(modelo);
  auto ids_antes = ids();

  // The steps of a rewrite, from opening the transaction to confirming it. A failure in any of
  // these four must leave the previous table whole.
  const std::pair<ModeloWfp::Operacion, const char*> fallos[] = {{ModeloWfp::Operacion::empezar, "empezar"},
                                                                 {ModeloWfp::Operacion::borrar, "borrar"},
                                                                 {ModeloWfp::Operacion::anadir, "anadir"},
                                                                 {ModeloWfp::Operacion::confirmar, "confirmar"}};
  for (const auto& [op, nombre] : fallos) {
    SCOPED_TRACE(nombre);
    auto r = reglas_de_oficina();
    // A change of service cannot be handled by adding and removing addresses, so it forces the
    // rewrite in which the failure is to occur.
    r[0].servicio = tcp({{22, 22}});
    politica(r, false);
    captura.vaciar();
    modelo.inyectar_fallo(op, 1);
    const auto fallo = aplicar(*cf, nas);
    ASSERT_FALSE(fallo.ok());
    EXPECT_EQ(fallo.error().texto(), inyectado(nombre));
    EXPECT_EQ(descritos(modelo), antes);
    // Equal ids, besides equal text, show that the old filters survived and were not deleted and
    // created again.
    EXPECT_EQ(ids(), ids_antes);
    // The plan is dropped although the filters stay, so the next call has nothing to compare with
    // and must rewrite, even if the policy is the one already installed.
    EXPECT_FALSE(cf->plan().has_value());
    EXPECT_EQ(modelo.sesiones_abiertas(), 1u);
    // Sin plan, la siguiente vuelve a avisar y reescribe; aquí la política
    // vuelve a ser la de antes para que la tabla siga siendo la misma.
    politica(reglas_de_oficina(), false);
    captura.vaciar();
    ASSERT_TRUE(aplicar(*cf, nas).ok());
    EXPECT_EQ(captura.con("se ignora"), std::vector<std::string>{aviso_local});
    EXPECT_EQ(descritos(modelo), antes);
    ASSERT_TRUE(cf->plan().has_value());
    const auto ahora = ids();
    EXPECT_TRUE(std::none_of(ahora.begin(), ahora.end(), [&](auto id) { return ids_antes.count(id) > 0; }));
    // The recovery has just given the table new ids, and these are the ones the next failure must
    // preserve.
    ids_antes = ahora;
  }
}

TEST_F(CortafuegosEnModelo, SinPoliticaSoloLaBaseYSinInterfazNoArranca) {
  // politica() has not been called, so estado carries no policy. That is not an error: the six
  // base blocks are installed and the application succeeds.
  auto cf = nuevo();
  ASSERT_TRUE(aplicar(*cf, nas).ok());
  EXPECT_EQ(descritos(modelo), con_base(LUID, {}));
  EXPECT_EQ(captura.lineas(),
            (std::vector<std::string>{
                "orden WARN tavro::politica: la red no tiene política: no se acepta nada entrante (ver «tavro red "
                "politica»)\n",
                "orden INFO tavro::politica: cortafuegos aplicado reglas=0\n"}));

  // Con una interfaz que no existe, cada llamada vuelve a intentarlo entera.
  ModeloWfp otro;
  Cortafuegos sin_interfaz("tavro9", std::nullopt, otro, [](std::string_view) -> Resultado<std::uint64_t> {
    return Error::de_errno(ENODEV);
  });
  // The second round checks that the first failure left nothing behind that would make the next
  // call skip the lookup or report something else.
  for (int vez = 0; vez < 2; ++vez) {
    const auto r = sin_interfaz.aplicar_politica(estado, nas.publica, T, {});
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error().texto(), "no se encontró la interfaz tavro9: No such device (os error 19)");
    EXPECT_FALSE(sin_interfaz.plan().has_value());
    EXPECT_TRUE(otro.filtros().empty());
  }
}

TEST_F(CortafuegosEnModelo, UnaPoliticaQueDesapareceDejaSoloLaBaseSinAviso) {
  // Kept before politica() alters estado, to be able to return to a network without a policy. The
  // aplicar() helper reads estado, which is why the later call goes directly to
  // aplicar_politica().
  const auto sin_politica = estado;
  politica(reglas_de_oficina());
  auto cf = nuevo();
  ASSERT_TRUE(aplicar(*cf, nas).ok());
  captura.vaciar();
  ASSERT_TRUE(cf->aplicar_politica(sin_politica, nas.publica, T, {}).ok());
  EXPECT_EQ(descritos(modelo), con_base(LUID, {}));
  // A first application without a policy also logs a warning; going from a policy to none logs
  // this line alone.
  EXPECT_EQ(captura.lineas(), std::vector<std::string>{"orden INFO tavro::politica: cortafuegos aplicado reglas=0\n"});
}

TEST_F(CortafuegosEnModelo, LaPoliticaLocalEnVigorCierraLosPermisos) {
  politica(reglas_de_oficina(), true);
  // Each rule is intersected with these services, and what has nothing in common disappears: the 8
  // permits of nas become 6, as the two for udp/53 go.
  auto cf = nuevo(std::vector{tcp({{22, 22}}), ServicioRegla::icmp()});
  ASSERT_TRUE(aplicar(*cf, nas).ok());
  EXPECT_TRUE(captura.con("WARN").empty());
  // tcp/22,80 queda en tcp/22; udp/53 desaparece; icmp sigue.
  EXPECT_EQ(descritos(modelo),
            con_base(LUID, {permiso(LUID, v4(10), " proto=6 puerto=22-22"), permiso(LUID, v6(pc), " proto=6 puerto=22-22"),
                            permiso(LUID, v6(movil), " proto=6 puerto=22-22"), permiso(LUID, v4(10), " proto=1"),
                            permiso(LUID, v6(pc), " proto=58"), permiso(LUID, v6(movil), " proto=58")}));
  // Y con ella una alta añade un filtro por servicio efectivo.
  miembro(movil, "movil", {OFICINA}, ip(10, 8, 0, 12), 2);
  captura.vaciar();
  ASSERT_TRUE(aplicar(*cf, nas).ok());
  EXPECT_EQ(captura.lineas(), std::vector<std::string>{"orden DEBUG tavro::politica: cortafuegos al día altas=2 bajas=0\n"});
}

TEST_F(CortafuegosEnModelo, SoloCuentanLosBloqueosDeEntradaDelTunel) {
  politica(reglas_de_oficina());
  auto cf = nuevo();
  // Subscribing does not need installed filters, so it can come before the first application.
  cf->suscribir_rechazos();
  ASSERT_TRUE(cf->con_suscripcion());
  // Antes de la primera aplicación no hay filtros que cuenten.
  EXPECT_EQ(entrante(v4(10), 6, 22).veredicto, windows::Veredicto::sin_coincidencia);
  ASSERT_TRUE(aplicar(*cf, nas).ok());
  captura.vaciar();

  // Otra subcapa que bloquea lo suyo (como la de salidas del proceso de red).
  auto otra = windows::SesionWfp::abrir(modelo, windows::TipoSesion::salidas);
  ASSERT_TRUE(otra.ok());
  ASSERT_TRUE(otra->anadir_filtro({windows::CapaWfp::EntradaV4, {windows::condicion::Protocolo{17}}, true, 0}).ok());

  struct Caso {
    const char* que;
    std::function<windows::Clasificacion()> paquete;
    windows::Veredicto veredicto;
    bool cuenta;
    // Null when the packet must leave no line in the log.
    const char* linea;
  };
  const Caso casos[] = {
      {"permitido por la política", [&] { return entrante(v4(10), 6, 22); }, windows::Veredicto::permitir, false, nullptr},
      {"puerto que la política no abre", [&] { return entrante(v4(10), 6, 25); }, windows::Veredicto::bloquear, true,
       "orden INFO tavro::politica::wfp: tavro rechazado origen=Some(10.8.0.10) protocolo=Some(6) puerto=Some(25)\n"},
      {"IPv6 de un extraño", [&] { return entrante(*DireccionIp::de_texto("fd00::9"), 6, 80); },
       windows::Veredicto::bloquear, true,
       "orden INFO tavro::politica::wfp: tavro rechazado origen=Some(fd00::9) protocolo=Some(6) puerto=Some(80)\n"},
      {"reenvío a través del túnel",
       [&] {
         // Built by hand because entrante() just produces packets for the two inbound layers. The
         // forwarding block applies, but it is not an inbound attempt and must not count.
         windows::PaqueteModelo p;
         p.capa = windows::CapaWfp::ReenvioV4;
         p.interfaz_local = LUID;
         p.remota = v4(10);
         p.protocolo = 6;
         return modelo.clasificar(p);
       },
       windows::Veredicto::bloquear, false, nullptr},
      {"bloqueado por la otra subcapa", [&] { return entrante(v4(10), 17, 53); }, windows::Veredicto::bloquear, false,
       nullptr},
  };
  // Accumulates over the cases, as the counter is not reset between them: 0, 1, 2, 2, 2.
  std::uint64_t contados = 0;
  for (const auto& c : casos) {
    SCOPED_TRACE(c.que);
    captura.vaciar();
    EXPECT_EQ(c.paquete().veredicto, c.veredicto);
    if (c.cuenta) ++contados;
    EXPECT_EQ(cf->rechazos()->rechazados(), contados);
    if (c.linea)
      EXPECT_EQ(captura.lineas(), std::vector<std::string>{c.linea});
    else
      EXPECT_TRUE(captura.lineas().empty());
  }
  // El informe del monitor: lo nuevo desde el anterior.
  EXPECT_EQ(cf->rechazos_nuevos(), contados);
  // Reading the report moves its starting point: the first call gives 2, this one 0, and after one
  // more rejected packet the next gives 1.
  EXPECT_EQ(cf->rechazos_nuevos(), 0u);
  entrante(v4(10), 6, 26);
  EXPECT_EQ(cf->rechazos_nuevos(), 1u);
}

TEST_F(CortafuegosEnModelo, SinSuscripcionSeAvisaYNoHayInforme) {
  // Must be set before suscribir_rechazos(), which does not return the failure: it shows in
  // con_suscripcion() and in the warning.
  modelo.inyectar_fallo(ModeloWfp::Operacion::suscribir, 1);
  auto cf = nuevo();
  cf->suscribir_rechazos();
  EXPECT_FALSE(cf->con_suscripcion());
  EXPECT_EQ(captura.lineas(), std::vector<std::string>{"orden WARN tavro::politica::wfp: sin contador de rechazados "
                                                       "(eventos de WFP): " + inyectado("suscribir") + "\n"});
  // No value, rather than 0, so that having no counter is not mistaken for having had no
  // rejections.
  EXPECT_FALSE(cf->rechazos_nuevos().has_value());
}

}  // namespace
}  // namespace tavro::politica
