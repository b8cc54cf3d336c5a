/*
 * Builds everything one run of the monitor needs, hands it to the supervision loop, and dismantles
 * it when the loop returns. The state moves into a `Monitor`, which also comes to own the
 * firewall, the gateway, the names and the control key, while the interface and its bridges live
 * in a separate object shared with the network process launcher. The order matters: the
 * certificate is checked before anything is created, and the policy is in force before forwarding
 * is turned on. Some failures end the start with an error, while an IPv4 clash or a missing
 * profile watcher is just logged.
 */
#include "tunel/monitor/arrancar.hpp"

#include <fmt/format.h>

#include "identidad/derivaciones.hpp"
#include "identidad/firma.hpp"
#include "identidad/id_equipo.hpp"
#include "nombres/destino_regla.hpp"
#include "registro/capas.hpp"
#include "tavro/direccion_ip.hpp"
#include "tavro/hex.hpp"
#include "tavro_windows/archivos.hpp"
#include "tavro_windows/perfil_red.hpp"
#include "tunel/monitor/lanzadera_de_red.hpp"
#include "tunel/monitor/supervisar.hpp"
#include "windows/sistema/rutas.hpp"
#include "windows/sistema/senales.hpp"

namespace tavro::monitor {

namespace {

constexpr std::string_view DESTINO = "tavro::tunel::monitor";

// {74617672-6F00-4164-6170-7461646F7230} tal como está en memoria.
constexpr windows::GuidAdaptador ADAPTADOR{
    {0x72, 0x76, 0x61, 0x74, 0x00, 0x6F, 0x64, 0x41, 0x61, 0x70, 0x74, 0x61, 0x64, 0x6F, 0x72, 0x30}};

std::string texto_ipv4(std::uint32_t a) { return DireccionIp::v4_de_numero(a).texto(); }

// Reads the control node's key through the protected-file reader and hands it over as a `Secreto`.
// A read failure keeps its cause and gains the path.
Resultado<Secreto> leer_llave_de_control(const std::filesystem::path& ruta) {
  auto leida = windows::leer_protegido(ruta.string());
  if (!leida.ok()) return std::move(leida).error().contexto(fmt::format("no se pudo leer {}", ruta.string()));
  Secreto llave = std::move(leida).valor();
  // Exactly 32 bytes are required, because the callers view this buffer as a fixed span of 32.
  if (llave.size() != 32) return Error::mensaje("llave de control inválida (créala con «tavro admin llave RUTA --sin-frase»)");
  return llave;
}

}  // namespace

void al_cambiar_perfil(const Hecho& resultado) {
  // Runs as the watcher's callback, so a failure ends in the log and does not stop the monitor.
  if (!resultado.ok())
    TAVRO_AVISO("tavro::sistema",
                fmt::format("no se pudo poner privado el perfil de red de la interfaz: {}", resultado.error().texto()));
  else
    TAVRO_INFO("tavro::sistema", "la interfaz tiene perfil de red privado");
}

kit::Tarea<Resultado<FinSupervision>> arrancar(EntradasDelMonitor e) {
  const auto ejecutor = co_await asio::this_coro::executor;
  const auto& c = e.configuracion;
  const auto ahora = ahora_unix();
  const auto equipo = identidad::publica_de_semilla(e.llave);

  const auto* certificado = e.estado.miembro_vigente(equipo, ahora);
  if (!certificado)
    co_return Error::mensaje("este equipo no tiene un certificado vigente en la red (ver «tavro red info»)");
  // The name is copied now because `certificado` comes from `e.estado`, which is moved into the
  // monitor on the next line.
  const std::string nombre = certificado->nombre;
  Monitor m(std::move(e.estado));

  std::optional<std::uint32_t> ipv4_en_la_red;
  const auto tabla = m.estado.tabla_ipv4(ahora);
  if (auto it = tabla.find(equipo); it != tabla.end()) ipv4_en_la_red = it->second;
  std::optional<std::pair<std::uint32_t, std::uint8_t>> ipv4_instalada;
  // IPv4 needs an address for this machine in the table and a range in the network document; if
  // either is missing, the start goes on with IPv6 alone.
  if (ipv4_en_la_red && m.estado.documento() && m.estado.documento()->ipv4) {
    const auto prefijo = m.estado.documento()->ipv4->prefijo;
    // One clash is enough to leave `ipv4_instalada` empty. The assigned address stays in
    // `ipv4_en_la_red`, because the loop needs both facts: what was assigned and what was really
    // installed.
    const auto choques = sistema::rutas_ipv4_del_equipo(*ipv4_en_la_red, prefijo, c.interfaz);
    if (choques.empty()) {
      ipv4_instalada.emplace(*ipv4_en_la_red, prefijo);
    } else {
      std::string lista;
      for (const auto& r : choques) lista += (lista.empty() ? "" : ", ") + sistema::forma_de_depuracion(r);
      TAVRO_AVISO(DESTINO, "el rango IPv4 de la red choca con rutas del equipo: no se instala IPv4",
                  registro::campo("rango", fmt::format("{}/{}", texto_ipv4(*ipv4_en_la_red), prefijo)),
                  registro::campo("choques", "[" + lista + "]"));
    }
  }
  const auto ipv6 = m.estado.ipv6_de_equipo(equipo);

  AjustesDeLaInterfaz ajustes{c.interfaz, c.mtu, ipv6, ipv4_instalada};
  auto interfaz = e.crear_interfaz(ajustes, ejecutor);
  if (!interfaz.ok()) {
    const auto& error = interfaz.error();
    co_return Error::mensaje(fmt::format("no se pudo crear la interfaz {}{}: {}", c.interfaz,
                                         error.tiene_categoria(Categoria::permiso_denegado)
                                             ? " (hace falta ser administrador)"
                                             : "",
                                         error.texto()));
  }
  // The bridges start out empty; this object keeps the interface so that the two can be released
  // separately at the end.
  PuentesTun puentes{std::move(interfaz).valor(), std::nullopt};

  std::unique_ptr<windows::VigilantePerfil> vigilante;
  if (auto v = windows::VigilantePerfil::arrancar(windows::lista_de_redes_del_sistema(), al_cambiar_perfil, ADAPTADOR);
      v.ok())
    vigilante = std::move(v).valor();
  else
    TAVRO_AVISO("tavro::sistema", fmt::format("no se pudo vigilar el perfil de red de la interfaz: {}", v.error().texto()));

  m.cortafuegos = std::make_unique<politica::Cortafuegos>(c.interfaz, c.politica_local);
  m.cortafuegos->suscribir_rechazos();

  const auto apunte = c.directorio / pasarela::NOMBRE_APUNTE;
  // The note is restored before the new gateway takes over the same path, so what an earlier run
  // left there is handled first.
  pasarela::restaurar_apunte(apunte);
  m.pasarela = std::make_unique<pasarela::Pasarela>(c.interfaz, apunte);

  // The firewall receives the same plan the gateway has just calculated, so both work from one
  // view of the state at one moment.
  const auto plan = m.pasarela->calcular(m.estado, equipo, ahora);
  if (auto r = m.cortafuegos->aplicar_politica(m.estado, equipo, ahora, plan); !r.ok())
    co_return std::move(r).error().contexto("no se pudo aplicar la política de acceso");
  // Forwarding comes after the policy has been applied; the other way round, packets could be
  // forwarded before the filters for them exist.
  m.pasarela->activar_reenvio();

  const auto servidor = identidad::servidor_de_nombres(m.estado.id_red());
  // Con --config el equipo no es el de esa configuración: ninguna regla del sistema.
  const bool regla = c.archivo_por_omision && nombres::nrpt_por_directiva();
  // The names object is told whether IPv4 was really installed, not whether an address was
  // assigned.
  m.nombres = std::make_unique<nombres::Nombres>(c.hosts, ipv4_instalada.has_value(), regla, DireccionIp::v6(servidor),
                                                 nombres::destino_del_sistema(c.interfaz));
  m.nombres->actualizar(m.estado, ahora);

  if (c.control_llave) {
    auto llave = leer_llave_de_control(*c.control_llave);
    if (!llave.ok()) co_return std::move(llave).error();
    // The secret is stored in the monitor first and the public key derived from that copy, since
    // `recargar_estado` later signs renewals with it.
    m.llave_control.emplace(std::move(llave).valor());
    const auto publica =
        identidad::publica_de_semilla(std::span<const std::uint8_t, 32>(m.llave_control->data(), 32));
    TAVRO_INFO(DESTINO, "nodo de control: renueva los certificados de su alcance",
               registro::campo("llave", a_hex(publica)));
  }

  TAVRO_INFO(DESTINO, "tavro en marcha", registro::campo("id", a_hex(equipo)), registro::campo("nombre", nombre),
             registro::campo("ipv6", DireccionIp::v6(ipv6).texto()),
             registro::campo("ipv4", ipv4_instalada ? fmt::format("Some({})", texto_ipv4(ipv4_instalada->first))
                                                    : std::string("None")),
             registro::campo("interfaz", c.interfaz));

  // This is the starting point for later comparisons. Without it, the first change would report
  // each existing member as a new arrival.
  m.vigentes = equipos_vigentes(m.estado, ahora);
  m.peticiones = e.peticiones;

  auto escucha = sistema::escuchar_senales_de_parada(ejecutor);
  if (!escucha.ok()) co_return std::move(escucha).error();
  // Held in an optional so that the listeners can be released at a chosen point of the teardown,
  // rather than at the end of the scope.
  std::optional<sistema::OyentesDeParada> oyentes(std::move(escucha).valor());

  kit::Duracion espera = PRIMERA_ESPERA;
  LanzaderaDeRed lanzadera(ejecutor, puentes, e.lanzamiento);
  // The loop borrows the monitor, the launcher and the signal listeners by reference. That holds
  // because it is awaited right here, and the teardown starts after it has returned.
  auto fin = co_await supervisar(EntradasSupervision{
      .monitor = m,
      .configuracion = c,
      .llave = e.llave,
      .ipv4_instalada = ipv4_instalada.has_value(),
      .lanzadera = lanzadera,
      .equipo = equipo,
      .ipv4_en_la_red = ipv4_en_la_red,
      .esperar_senal = [&oyentes]() { return sistema::esperar_senal(*oyentes); },
      .espera = espera});

  // El desmontaje, en orden: los puentes antes que la interfaz; la pasarela
  // deja el reenvío como estaba; el cortafuegos se lleva sus filtros; los
  // nombres quitan su bloque.
  puentes.puentes.reset();
  // The watcher goes before the interface whose profile it follows.
  vigilante.reset();
  puentes.interfaz.reset();
  oyentes.reset();
  m.pasarela.reset();
  m.cortafuegos.reset();
  m.nombres.reset();
  // The key is dropped last, once the parts that act on the system are gone.
  m.llave_control.reset();
  co_return fin;
}

}  // namespace tavro::monitor
