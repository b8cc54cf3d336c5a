/*
 * Tests the filtering rules, sessions and transactions of `SesionWfp` against `ModeloWfp`, an
 * in-memory engine, so no system filter is touched. A typical test opens a session on a model,
 * adds filters through it and passes a made-up packet to `clasificar`, which returns the verdict
 * and the filter that decided it. Sessions own their sublayer and filters, so the lifetime of a
 * session object is part of what is tested. Other tests make a chosen operation fail, or feed raw
 * event data to `evento_de_rechazo` to check how it is decoded.
 */
#include <gtest/gtest.h>

#include <mutex>
#include <set>
#include <vector>

#include "casos_transaccion_wfp.hpp"
#include "tavro_windows/wfp.hpp"
#include "tavro_windows/wfp_modelo.hpp"

namespace tavro::windows {
namespace {

using namespace condicion;

// Dereferences the parse result unchecked, so it is meant only for valid literals.
DireccionIp ip(const char* t) { return *DireccionIp::de_texto(t); }

FiltroWfp filtro(CapaWfp capa, std::vector<CondicionWfp> c, bool bloquear, std::uint8_t peso) {
  return FiltroWfp{capa, std::move(c), bloquear, peso};
}

PaqueteModelo tcp_entrante(const char* origen, std::uint16_t puerto, std::uint64_t interfaz = 7) {
  PaqueteModelo p;
  p.capa = ip(origen).es_v6() ? CapaWfp::EntradaV6 : CapaWfp::EntradaV4;
  p.interfaz_local = interfaz;
  p.remota = ip(origen);
  p.protocolo = 6;
  p.puerto_local = puerto;
  p.puerto_remoto = 40000;
  return p;
}

// La tabla de arbitraje: en cada subcapa decide el filtro coincidente de más
// peso (a igual peso, el bloqueo); un bloqueo de cualquier subcapa gana.
struct CasoArbitraje {
  const char* nombre;
  // The order counts: `decide` is an index into this list. The session type beside each filter
  // chooses the sublayer it goes to.
  std::vector<std::pair<TipoSesion, FiltroWfp>> filtros;
  PaqueteModelo paquete;
  Veredicto veredicto;
  int decide;  // índice del filtro que decide, -1 ninguno
};

TEST(ModeloWfp, TablaDeArbitraje) {
  const auto P = TipoSesion::politica, S = TipoSesion::salidas;
  const auto E4 = CapaWfp::EntradaV4;
  // Weight 0 against the 10 of `permiso_ssh`: on port 22 both match and the permit decides, while
  // on port 23 only this block matches.
  const FiltroWfp bloqueo_base = filtro(E4, {InterfazLocal{7}}, true, 0);
  const FiltroWfp permiso_ssh = filtro(E4, {InterfazLocal{7}, Protocolo{6}, PuertosLocales{{22, 22}}}, false, 10);
  // Weights are compared only inside one sublayer. In the case with a block in another sublayer,
  // the permit of weight 10 wins its own, yet the block of weight 0 wins the other and stops the
  // packet. Conditions of one kind are alternatives, so ports 22 or 80 match 80 but not 81;
  // conditions of different kinds must all hold, so a matching port does not make up for a
  // different remote address.
  const std::vector<CasoArbitraje> casos = {
      {"sin filtros", {}, tcp_entrante("10.0.0.2", 22), Veredicto::sin_coincidencia, -1},
      {"permiso de más peso", {{P, bloqueo_base}, {P, permiso_ssh}}, tcp_entrante("10.0.0.2", 22), Veredicto::permitir, 1},
      {"solo el bloqueo coincide", {{P, bloqueo_base}, {P, permiso_ssh}}, tcp_entrante("10.0.0.2", 23), Veredicto::bloquear, 0},
      {"bloqueo de más peso", {{P, filtro(E4, {}, true, 20)}, {P, permiso_ssh}}, tcp_entrante("10.0.0.2", 22), Veredicto::bloquear, 0},
      {"a igual peso gana el bloqueo", {{P, filtro(E4, {}, false, 5)}, {P, filtro(E4, {}, true, 5)}}, tcp_entrante("10.0.0.2", 22), Veredicto::bloquear, 1},
      {"bloqueo en otra subcapa gana", {{P, permiso_ssh}, {S, filtro(E4, {Protocolo{6}}, true, 0)}}, tcp_entrante("10.0.0.2", 22), Veredicto::bloquear, 1},
      {"otra capa no cuenta", {{P, filtro(CapaWfp::SalidaV4, {}, true, 0)}}, tcp_entrante("10.0.0.2", 22), Veredicto::sin_coincidencia, -1},
      {"IPv6 no ve filtros IPv4", {{P, bloqueo_base}}, tcp_entrante("fd00::2", 22), Veredicto::sin_coincidencia, -1},
      {"otra interfaz no cuenta", {{P, bloqueo_base}}, tcp_entrante("10.0.0.2", 22, 8), Veredicto::sin_coincidencia, -1},
      {"misma clase: cualquiera vale", {{P, filtro(E4, {PuertosLocales{{22, 22}}, PuertosLocales{{80, 80}}}, false, 1)}}, tcp_entrante("10.0.0.2", 80), Veredicto::permitir, 0},
      {"misma clase: ninguna vale", {{P, filtro(E4, {PuertosLocales{{22, 22}}, PuertosLocales{{80, 80}}}, false, 1)}}, tcp_entrante("10.0.0.2", 81), Veredicto::sin_coincidencia, -1},
      {"clases distintas: todas", {{P, filtro(E4, {DireccionRemota{ip("10.0.0.3")}, PuertosLocales{{22, 22}}}, false, 1)}}, tcp_entrante("10.0.0.2", 22), Veredicto::sin_coincidencia, -1},
      {"rango 53-53 solo el 53", {{P, filtro(E4, {PuertosLocales{{53, 53}}}, false, 1)}}, tcp_entrante("10.0.0.2", 54), Veredicto::sin_coincidencia, -1},
  };
  for (const auto& c : casos) {
    // A new model per case keeps filters of one row from deciding the next. Both sessions are
    // opened even if a row uses only one.
    ModeloWfp modelo;
    modelo.poner_proceso(42);
    auto politica = SesionWfp::abrir(modelo, TipoSesion::politica);
    auto salidas = SesionWfp::abrir(modelo, TipoSesion::salidas);
    ASSERT_TRUE(politica.ok() && salidas.ok());
    std::vector<std::uint64_t> ids;
    for (const auto& [tipo, f] : c.filtros) {
      auto id = (tipo == P ? *politica : *salidas).anadir_filtro(f);
      ASSERT_TRUE(id.ok()) << c.nombre;
      ids.push_back(*id);
    }
    const auto r = modelo.clasificar(c.paquete);
    EXPECT_EQ(r.veredicto, c.veredicto) << c.nombre;
    // An index of -1 requires the result to carry no filter at all, not merely a different one.
    if (c.decide < 0) EXPECT_FALSE(r.filtro.has_value()) << c.nombre;
    else EXPECT_EQ(r.filtro, ids[c.decide]) << c.nombre;
  }
}

TEST(ModeloWfp, PuertosNoCoincidenConIcmp) {
  ModeloWfp modelo;
  auto s = SesionWfp::abrir(modelo, TipoSesion::politica);
  // The range covers every port and the packet below carries port 0, so only its protocol can keep
  // the filter from matching.
  ASSERT_TRUE(s->anadir_filtro(filtro(CapaWfp::EntradaV4, {PuertosLocales{{0, 65535}}}, true, 0)).ok());
  PaqueteModelo icmp = tcp_entrante("10.0.0.2", 0);
  icmp.protocolo = 1;
  EXPECT_EQ(modelo.clasificar(icmp).veredicto, Veredicto::sin_coincidencia);
}

TEST(ModeloWfp, SubcapasYCierreDeSesion) {
  ModeloWfp modelo;
  auto primera = SesionWfp::abrir(modelo, TipoSesion::politica);
  ASSERT_TRUE(primera.ok());
  ASSERT_TRUE(primera->anadir_filtro(filtro(CapaWfp::EntradaV4, {}, true, 0)).ok());
  // La subcapa de política es una por máquina: la segunda sesión falla.
  auto segunda = SesionWfp::abrir(modelo, TipoSesion::politica);
  ASSERT_FALSE(segunda.ok());
  EXPECT_EQ(segunda.error().texto(), "la subcapa «Tavro: política de acceso» ya existe (os error 2150760457)");
  EXPECT_EQ(segunda.error().externo().codigo_sistema, WFP_YA_EXISTE);
  // The failed open must not leave a half-open session behind: only `primera` counts.
  EXPECT_EQ(modelo.sesiones_abiertas(), 1u);
  // Las de salidas llevan el id del proceso: dos procesos no chocan.
  modelo.poner_proceso(100);
  auto s100 = SesionWfp::abrir(modelo, TipoSesion::salidas);
  modelo.poner_proceso(200);
  auto s200 = SesionWfp::abrir(modelo, TipoSesion::salidas);
  EXPECT_TRUE(s100.ok() && s200.ok());
  // The process is still 200 here and `s200` is alive, so this second open for the same process
  // clashes, unlike the one made as process 100.
  EXPECT_EQ(SesionWfp::abrir(modelo, TipoSesion::salidas).error().texto(),
            "la subcapa «Tavro: salidas del proceso de red» ya existe (os error 2150760457)");
  // Cerrar la sesión quita su subcapa y sus filtros.
  { auto cerrar = std::move(*primera); }
  // The block above moves the session into a local that dies at its closing brace. `s100` and
  // `s200` are still open but added no filters, so the list must be empty.
  EXPECT_TRUE(modelo.filtros().empty());
  EXPECT_EQ(modelo.clasificar(tcp_entrante("10.0.0.2", 22)).veredicto, Veredicto::sin_coincidencia);
  EXPECT_TRUE(SesionWfp::abrir(modelo, TipoSesion::politica).ok());
}

// La máquina de estados de las transacciones, con sus textos; nftables y WFP
// corren la misma tabla (wfp_nft_linux.cpp, sistema_pruebas_win.cpp).
TEST(ModeloWfp, MaquinaDeTransacciones) {
  ModeloWfp modelo;
  casos_transaccion::correr({[&] { return SesionWfp::abrir(modelo, TipoSesion::politica); },
                             [&] {
                               // The ids are gathered in a set, so comparing two snapshots does
                               // not depend on the order in which the model lists its filters.
                               std::set<std::uint64_t> ids;
                               for (const auto& f : modelo.filtros()) ids.insert(f.id);
                               return ids;
                             },
                             &modelo});
}

// Mientras una transacción está abierta el motor sigue filtrando con lo
// confirmado, y abortarla deja la clasificación como estaba.
TEST(ModeloWfp, DentroDeUnaTransaccionFiltraLoConfirmado) {
  ModeloWfp modelo;
  auto s = SesionWfp::abrir(modelo, TipoSesion::politica);
  const auto base = *s->anadir_filtro(filtro(CapaWfp::EntradaV4, {InterfazLocal{7}}, true, 0));
  ASSERT_TRUE(s->empezar_transaccion().ok());
  ASSERT_TRUE(s->borrar_filtro(base).ok());
  ASSERT_TRUE(s->anadir_filtro(filtro(CapaWfp::EntradaV4, {}, false, 10)).ok());
  // If the pending changes were visible, `base` would be gone and the new permit, which has no
  // conditions, would let the packet through. Getting `base` as the deciding filter rules out both
  // leaks.
  EXPECT_EQ(modelo.clasificar(tcp_entrante("10.0.0.2", 22)), (Clasificacion{Veredicto::bloquear, base}));
  ASSERT_TRUE(s->abortar_transaccion().ok());
  EXPECT_EQ(modelo.clasificar(tcp_entrante("10.0.0.2", 22)), (Clasificacion{Veredicto::bloquear, base}));
  // This time only the deletion is made, and it is confirmed: the permit from the aborted
  // transaction must not come back, so nothing matches afterwards.
  ASSERT_TRUE(s->empezar_transaccion().ok());
  ASSERT_TRUE(s->borrar_filtro(base).ok());
  ASSERT_TRUE(s->confirmar_transaccion().ok());
  EXPECT_EQ(modelo.clasificar(tcp_entrante("10.0.0.2", 22)).veredicto, Veredicto::sin_coincidencia);
}

TEST(ModeloWfp, BorrarUnIdInexistente) {
  ModeloWfp modelo;
  auto s = SesionWfp::abrir(modelo, TipoSesion::politica);
  auto r = s->borrar_filtro(12345);
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error().texto(), "no existe el filtro 12345 (os error 2150760451)");
  EXPECT_EQ(r.error().externo().codigo_sistema, WFP_FILTRO_INEXISTENTE);
  EXPECT_TRUE(r.error().tiene_categoria(Categoria::no_encontrado));
}

// Cada operación puede fallar en su n-ésima llamada, y solo en esa (lo que
// un fallo hace con la transacción está en la tabla de arriba).
TEST(ModeloWfp, FallosInyectados) {
  using Op = ModeloWfp::Operacion;
  ModeloWfp modelo;
  modelo.inyectar_fallo(Op::abrir, 1);
  auto abierta = SesionWfp::abrir(modelo, TipoSesion::politica);
  ASSERT_FALSE(abierta.ok());
  EXPECT_EQ(abierta.error().texto(), "fallo inyectado en abrir (os error 2147500037)");
  EXPECT_EQ(abierta.error().externo().codigo_sistema, ModeloWfp::CODIGO_FALLO_INYECTADO);
  // A failed open leaves no session, and the injected fault is used up, so the next open succeeds.
  EXPECT_EQ(modelo.sesiones_abiertas(), 0u);
  auto s = SesionWfp::abrir(modelo, TipoSesion::politica);
  ASSERT_TRUE(s.ok());
  const auto f = filtro(CapaWfp::EntradaV4, {}, true, 0);

  // The count starts at the injection: the first two additions pass, the third fails and the
  // fourth passes, which leaves three filters.
  modelo.inyectar_fallo(Op::anadir, 3);
  EXPECT_TRUE(s->anadir_filtro(f).ok());
  EXPECT_TRUE(s->anadir_filtro(f).ok());
  EXPECT_FALSE(s->anadir_filtro(f).ok());
  EXPECT_TRUE(s->anadir_filtro(f).ok());
  // This is a copy taken before the deletions, so its ids can still be used while the model's own
  // list shrinks.
  const auto confirmados = modelo.filtros();
  ASSERT_EQ(confirmados.size(), 3u);

  modelo.inyectar_fallo(Op::borrar, 2);
  EXPECT_TRUE(s->borrar_filtro(confirmados[0].id).ok());
  EXPECT_FALSE(s->borrar_filtro(confirmados[1].id).ok());
  // The failed deletion left the filter in place, so repeating it with the same id works. Two of
  // the three filters are gone after this.
  EXPECT_TRUE(s->borrar_filtro(confirmados[1].id).ok());
  EXPECT_EQ(modelo.filtros().size(), 1u);

  // Un fallo preparado y retirado (n = 0) no llega.
  modelo.inyectar_fallo(Op::empezar, 1);
  modelo.inyectar_fallo(Op::empezar, 0);
  EXPECT_TRUE(s->empezar_transaccion().ok());

  modelo.inyectar_fallo(Op::suscribir, 1);
  EXPECT_FALSE(modelo.suscribir([](const EventoRechazo&) {}).ok());
  EXPECT_TRUE(modelo.suscribir([](const EventoRechazo&) {}).ok());
}

// El camino de vuelta de un llamador: un alta que falla a mitad de una
// transacción se aborta sin dejar rastro, y el reintento entero sale bien.
TEST(ModeloWfp, UnFalloAMitadDeTransaccionNoDejaRastro) {
  ModeloWfp modelo;
  auto s = SesionWfp::abrir(modelo, TipoSesion::politica);
  const auto base = *s->anadir_filtro(filtro(CapaWfp::EntradaV4, {InterfazLocal{7}}, true, 0));
  const auto antes = modelo.filtros();
  const auto permiso = filtro(CapaWfp::EntradaV4, {InterfazLocal{7}, PuertosLocales{{22, 22}}}, false, 10);
  // Injected after `base` was added, so that addition does not count. Inside the attempt the
  // replacement block is addition 1 and `permiso` is addition 2, the one that fails, when `base`
  // has already been deleted in the transaction.
  modelo.inyectar_fallo(ModeloWfp::Operacion::anadir, 2);
  auto intento = [&]() -> Hecho {
    TAVRO_COMPROBAR(s->empezar_transaccion());
    // The inner lambda catches the early returns of the steps, so an error in any of them lands in
    // `paso` and reaches the abort below. A failure to begin leaves the outer lambda directly,
    // with no transaction to abort.
    auto paso = [&]() -> Hecho {
      TAVRO_COMPROBAR(s->borrar_filtro(base));
      TAVRO_COMPROBAR(s->anadir_filtro(filtro(CapaWfp::EntradaV4, {InterfazLocal{7}}, true, 0)));
      TAVRO_COMPROBAR(s->anadir_filtro(permiso));
      return s->confirmar_transaccion();
    }();
    if (!paso.ok()) {
      EXPECT_TRUE(s->abortar_transaccion().ok());
    }
    // Returns the error of the step that failed, not the result of the abort, so the caller sees
    // the original cause.
    return paso;
  };
  auto primero = intento();
  ASSERT_FALSE(primero.ok());
  EXPECT_EQ(primero.error().texto(), "fallo inyectado en anadir (os error 2147500037)");
  ASSERT_EQ(modelo.filtros().size(), antes.size());
  // The id must be the old one: the abort brings back the same filter, not an equal one under a
  // new id. The retry relies on this, since it deletes `base` again.
  EXPECT_EQ(modelo.filtros()[0].id, base);
  EXPECT_EQ(modelo.clasificar(tcp_entrante("10.0.0.2", 22)).veredicto, Veredicto::bloquear);
  ASSERT_TRUE(intento().ok());
  // The replacement block and `permiso`; the original `base` is gone. On port 22 the permit of
  // weight 10 now beats the block of weight 0.
  EXPECT_EQ(modelo.filtros().size(), 2u);
  EXPECT_EQ(modelo.clasificar(tcp_entrante("10.0.0.2", 22)).veredicto, Veredicto::permitir);
  // Borrar otra vez el id viejo da el código que la reescritura completa ignora.
  EXPECT_EQ(s->borrar_filtro(base).error().externo().codigo_sistema, WFP_FILTRO_INEXISTENTE);
  EXPECT_EQ(s->estado_transaccion(), EstadoTransaccion::sin_transaccion);
}

TEST(ModeloWfp, EventosDeRechazo) {
  ModeloWfp modelo;
  auto s = SesionWfp::abrir(modelo, TipoSesion::politica);
  const auto bloqueo = *s->anadir_filtro(filtro(CapaWfp::EntradaV6, {InterfazLocal{7}}, true, 0));
  ASSERT_TRUE(s->anadir_filtro(filtro(CapaWfp::EntradaV6, {InterfazLocal{7}, PuertosLocales{{22, 22}}}, false, 10)).ok());
  std::mutex m;
  std::vector<EventoRechazo> vistos;
  {
    // The subscription lasts as long as `sus`. Leaving the inner block ends it, so of the three
    // packets only the second is recorded: the first is permitted and the third comes too late.
    auto sus = modelo.suscribir([&](const EventoRechazo& e) {
      std::lock_guard g(m);
      vistos.push_back(e);
    });
    ASSERT_TRUE(sus.ok());
    modelo.clasificar(tcp_entrante("fd00::2", 22));  // permitido: sin evento
    modelo.clasificar(tcp_entrante("fd00::2", 443));
  }
  modelo.clasificar(tcp_entrante("fd00::2", 443));  // ya sin suscripción
  ASSERT_EQ(vistos.size(), 1u);
  // The event names the filter that blocked and the local port 443, not the packet's remote port
  // 40000.
  EXPECT_EQ(vistos[0], (EventoRechazo{bloqueo, 6, ip("fd00::2"), 443}));
}

// La decodificación de los eventos del sistema.
TEST(EventoDeRechazo, Decodificacion) {
  std::vector<EventoRechazo> vistos;
  const ManejadorRechazo m = [&](const EventoRechazo& e) { vistos.push_back(e); };
  DatosEventoRed d;
  d.tipo = EVENTO_RECHAZO_CLASIFICACION;
  d.con_rechazo = true;
  d.id_filtro = 99;
  // The flags say which fields are filled in; a field without its flag must not be trusted even if
  // it holds a value.
  d.banderas = BANDERA_VERSION_IP | BANDERA_DIRECCION_REMOTA | BANDERA_PROTOCOLO | BANDERA_PUERTO_LOCAL;
  // The address is a number with its first octet in the highest byte: C0, 00, 02, 01 reads as
  // 192.0.2.1.
  d.remota_v4 = 0xC0000201;
  d.protocolo = 17;
  d.puerto_local = 53;
  evento_de_rechazo(&m, d);
  ASSERT_EQ(vistos.size(), 1u);
  EXPECT_EQ(vistos[0], (EventoRechazo{99, 17, ip("192.0.2.1"), 53}));

  auto sin = d;
  sin.banderas = BANDERA_DIRECCION_REMOTA | BANDERA_PROTOCOLO;  // sin versión IP
  evento_de_rechazo(&m, sin);
  // `sin` still holds the address and port 53 copied from `d`. The address is dropped because
  // without the IP version its family is unknown, and the port because its flag is missing.
  EXPECT_EQ(vistos.back(), (EventoRechazo{99, 17, std::nullopt, std::nullopt}));

  const auto n = vistos.size();
  auto otro = d;
  otro.tipo = 4;  // otro tipo de evento
  evento_de_rechazo(&m, otro);
  auto sin_registro = d;
  sin_registro.con_rechazo = false;
  evento_de_rechazo(&m, sin_registro);
  evento_de_rechazo(nullptr, d);
  // None of the three calls may add an event: one has another type, one lacks the rejection record
  // and one has no handler, which must be tolerated.
  EXPECT_EQ(vistos.size(), n);
}

TEST(SesionWfp, FiltrosInvalidos) {
  ModeloWfp modelo;
  auto s = SesionWfp::abrir(modelo, TipoSesion::politica);
  EXPECT_EQ(s->anadir_filtro(filtro(CapaWfp::EntradaV4, {DireccionRemota{ip("fd00::1")}}, false, 1)).error().texto(),
            "la dirección fd00::1 no es de la familia de la capa EntradaV4");
  EXPECT_EQ(s->anadir_filtro(filtro(CapaWfp::EntradaV4, {PuertosLocales{{80, 22}}}, false, 1)).error().texto(),
            "rango de puertos invertido: 80-22");
  // Both filters are rejected with nothing stored, so a caller that gets one of these errors has
  // no filter to remove.
  EXPECT_TRUE(modelo.filtros().empty());
}

}  // namespace
}  // namespace tavro::windows
