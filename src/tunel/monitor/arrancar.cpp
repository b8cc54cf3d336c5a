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

Resultado<Secreto> leer_llave_de_control(const std::filesystem::path& ruta) {
  auto leida = windows::leer_protegido(ruta.string());
  if (!leida.ok()) return std::move(leida).error().contexto(fmt::format("no se pudo leer {}", ruta.string()));
  Secreto llave = std::move(leida).valor();
  if (llave.size() != 32) return Error::mensaje("llave de control inválida (créala con «tavro admin llave RUTA --sin-frase»)");
  return llave;
}

}  // namespace

void al_cambiar_perfil(const Hecho& resultado) {
  if (!resultado.ok())
    TAVRO_AVISO("tavro::sistema",
                fmt::format("no se pudo poner privado el perfil de red de la interfaz: {}", resultado.error().texto()));
  else
    TAVRO_INFO("tavro::sistema", "la interfaz tiene perfil de red privado");
}

namespace {

// La dirección IPv4 del equipo en la red, y la que se instala: ninguna si el
// rango de la red choca con rutas del equipo.
struct Ipv4DelEquipo {
  std::optional<std::uint32_t> en_la_red;
  std::optional<std::pair<std::uint32_t, std::uint8_t>> instalada;
};

Ipv4DelEquipo ipv4_del_equipo(const identidad::EstadoRed& estado, const identidad::Bytes32& equipo,
                              std::uint64_t ahora, const std::string& nombre_interfaz) {
  Ipv4DelEquipo d;
  const auto tabla = estado.tabla_ipv4(ahora);
  if (auto it = tabla.find(equipo); it != tabla.end()) d.en_la_red = it->second;
  if (d.en_la_red && estado.documento() && estado.documento()->ipv4) {
    const auto prefijo = estado.documento()->ipv4->prefijo;
    const auto choques = sistema::rutas_ipv4_del_equipo(*d.en_la_red, prefijo, nombre_interfaz);
    if (choques.empty()) {
      d.instalada.emplace(*d.en_la_red, prefijo);
    } else {
      std::string lista;
      for (const auto& r : choques) lista += (lista.empty() ? "" : ", ") + sistema::forma_de_depuracion(r);
      TAVRO_AVISO(DESTINO, "el rango IPv4 de la red choca con rutas del equipo: no se instala IPv4",
                  registro::campo("rango", fmt::format("{}/{}", texto_ipv4(*d.en_la_red), prefijo)),
                  registro::campo("choques", "[" + lista + "]"));
    }
  }
  return d;
}

Error error_de_interfaz(const std::string& nombre_interfaz, const Error& error) {
  return Error::mensaje(fmt::format("no se pudo crear la interfaz {}{}: {}", nombre_interfaz,
                                    error.tiene_categoria(Categoria::permiso_denegado)
                                        ? " (hace falta ser administrador)"
                                        : "",
                                    error.texto()));
}

// Sin vigilante el servicio sigue: solo se pierde el perfil privado.
std::unique_ptr<windows::VigilantePerfil> vigilar_perfil() {
  auto v = windows::VigilantePerfil::arrancar(windows::lista_de_redes_del_sistema(), al_cambiar_perfil, ADAPTADOR);
  if (v.ok()) return std::move(v).valor();
  TAVRO_AVISO("tavro::sistema", fmt::format("no se pudo vigilar el perfil de red de la interfaz: {}", v.error().texto()));
  return nullptr;
}

// El cortafuegos con su cuenta de rechazos y la pasarela, y la política de
// ahora aplicada en los dos.
Hecho montar_politica(Monitor& m, const Configuracion& c, const identidad::Bytes32& equipo, std::uint64_t ahora) {
  m.cortafuegos = std::make_unique<politica::Cortafuegos>(c.interfaz, c.politica_local);
  m.cortafuegos->suscribir_rechazos();

  const auto apunte = c.directorio / pasarela::NOMBRE_APUNTE;
  pasarela::restaurar_apunte(apunte);
  m.pasarela = std::make_unique<pasarela::Pasarela>(c.interfaz, apunte);

  const auto plan = m.pasarela->calcular(m.estado, equipo, ahora);
  if (auto r = m.cortafuegos->aplicar_politica(m.estado, equipo, ahora, plan); !r.ok())
    return std::move(r).error().contexto("no se pudo aplicar la política de acceso");
  m.pasarela->activar_reenvio();
  return {};
}

// Los nombres de la red en el sistema, servidos por el proceso de red.
void montar_nombres(Monitor& m, const Configuracion& c, bool con_ipv4, std::uint64_t ahora) {
  const auto servidor = identidad::servidor_de_nombres(m.estado.id_red());
  // Con --config el equipo no es el de esa configuración: ninguna regla del sistema.
  const bool regla = c.archivo_por_omision && nombres::nrpt_por_directiva();
  m.nombres = std::make_unique<nombres::Nombres>(c.hosts, con_ipv4, regla, DireccionIp::v6(servidor),
                                                 nombres::destino_del_sistema(c.interfaz));
  m.nombres->actualizar(m.estado, ahora);
}

Hecho cargar_llave_de_control(Monitor& m, const Configuracion& c) {
  if (!c.control_llave) return {};
  auto llave = leer_llave_de_control(*c.control_llave);
  if (!llave.ok()) return std::move(llave).error();
  m.llave_control.emplace(std::move(llave).valor());
  const auto publica = identidad::publica_de_semilla(std::span<const std::uint8_t, 32>(m.llave_control->data(), 32));
  TAVRO_INFO(DESTINO, "nodo de control: renueva los certificados de su alcance",
             registro::campo("llave", a_hex(publica)));
  return {};
}

// El desmontaje, en orden: los puentes antes que la interfaz; la pasarela
// deja el reenvío como estaba; el cortafuegos se lleva sus filtros; los
// nombres quitan su bloque.
void desmontar(Monitor& m, PuentesTun& puentes, std::unique_ptr<windows::VigilantePerfil>& vigilante,
               std::optional<sistema::OyentesDeParada>& oyentes) {
  puentes.puentes.reset();
  vigilante.reset();
  puentes.interfaz.reset();
  oyentes.reset();
  m.pasarela.reset();
  m.cortafuegos.reset();
  m.nombres.reset();
  m.llave_control.reset();
}

}  // namespace

kit::Tarea<Resultado<FinSupervision>> arrancar(EntradasDelMonitor e) {
  const auto ejecutor = co_await asio::this_coro::executor;
  const auto& c = e.configuracion;
  const auto ahora = ahora_unix();
  const auto equipo = identidad::publica_de_semilla(e.llave);

  const auto* certificado = e.estado.miembro_vigente(equipo, ahora);
  if (!certificado)
    co_return Error::mensaje("este equipo no tiene un certificado vigente en la red (ver «tavro red info»)");
  const std::string nombre = certificado->nombre;
  Monitor m(std::move(e.estado));

  const auto ipv4 = ipv4_del_equipo(m.estado, equipo, ahora, c.interfaz);
  const auto ipv6 = m.estado.ipv6_de_equipo(equipo);
  auto interfaz = e.crear_interfaz(AjustesDeLaInterfaz{c.interfaz, c.mtu, ipv6, ipv4.instalada}, ejecutor);
  if (!interfaz.ok()) co_return error_de_interfaz(c.interfaz, interfaz.error());
  PuentesTun puentes{std::move(interfaz).valor(), std::nullopt};
  auto vigilante = vigilar_perfil();

  TAVRO_CO_COMPROBAR(montar_politica(m, c, equipo, ahora));
  montar_nombres(m, c, ipv4.instalada.has_value(), ahora);
  TAVRO_CO_COMPROBAR(cargar_llave_de_control(m, c));

  TAVRO_INFO(DESTINO, "tavro en marcha", registro::campo("id", a_hex(equipo)), registro::campo("nombre", nombre),
             registro::campo("ipv6", DireccionIp::v6(ipv6).texto()),
             registro::campo("ipv4", ipv4.instalada ? fmt::format("Some({})", texto_ipv4(ipv4.instalada->first))
                                                    : std::string("None")),
             registro::campo("interfaz", c.interfaz));

  m.vigentes = equipos_vigentes(m.estado, ahora);
  m.peticiones = e.peticiones;

  auto escucha = sistema::escuchar_senales_de_parada(ejecutor);
  if (!escucha.ok()) co_return std::move(escucha).error();
  std::optional<sistema::OyentesDeParada> oyentes(std::move(escucha).valor());

  kit::Duracion espera = PRIMERA_ESPERA;
  LanzaderaDeRed lanzadera(ejecutor, puentes, e.lanzamiento);
  auto fin = co_await supervisar(EntradasSupervision{
      .monitor = m,
      .configuracion = c,
      .llave = e.llave,
      .ipv4_instalada = ipv4.instalada.has_value(),
      .lanzadera = lanzadera,
      .equipo = equipo,
      .ipv4_en_la_red = ipv4.en_la_red,
      .esperar_senal = [&oyentes]() { return sistema::esperar_senal(*oyentes); },
      .espera = espera});

  desmontar(m, puentes, vigilante, oyentes);
  co_return fin;
}

}  // namespace tavro::monitor
