// `invitar`: un código que un equipo nuevo canjea con `unirse`. La orden
// arranca su propio proceso de red aislado, que escucha las peticiones, y por
// cada una aceptada emite el certificado, lo guarda y manda el estado. El
// alta solo cuenta (línea, auditoría, uso gastado) cuando el proceso de red
// dice que la respuesta llegó al equipo: uno que dejó de esperar no entró.

#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <set>
#include <thread>

#include "auditoria/auditoria.hpp"
#include "canal/canal.hpp"
#include "configuracion/configuracion.hpp"
#include "consola/lineas.hpp"
#include "consola/panel.hpp"
#include "consola/preguntar.hpp"
#include "consola/salida.hpp"
#include "gestion/palabras.hpp"
#include "identidad/derivaciones.hpp"
#include "identidad/emision.hpp"
#include "identidad/firma.hpp"
#include "identidad/id_equipo.hpp"
#include "identidad/tiempo.hpp"
#include "inicio/inicio.hpp"
#include "invitacion/codigo.hpp"
#include "kit/plazo.hpp"
#include "kit/reloj.hpp"
#include "kit/seleccion.hpp"
#include "llave/archivos.hpp"
#include "llave/firmante.hpp"
#include "llave/frase.hpp"
#include "ordenes/ayudantes.hpp"
#include "ordenes/cambio_de_red.hpp"
#include "ordenes/comunes.hpp"
#include "ordenes/invitacion.hpp"
#include "ordenes/opciones.hpp"
#include "ordenes/preparar_invitacion.hpp"
#include "proto/nombres.hpp"
#include "registro/capas.hpp"
#include "tavro/aleatorio.hpp"
#include "tavro/hex.hpp"
#include "tavro/unicode.hpp"
#include "windows/lanzador/lanzar.hpp"
#include "windows/sandbox/salida.hpp"

namespace tavro::ordenes {

namespace {

using namespace std::chrono_literals;

constexpr const char* DESTINO = "tavro::invitacion";
constexpr std::chrono::seconds PLAZO_LISTO{30};
constexpr std::chrono::seconds PLAZO_SALIDA{10};
constexpr int INTENTOS_MAXIMOS = 3;

// Por qué terminó la invitación: el código de la trama `Terminada`.
enum class Fin : std::int32_t { gastada = 0, caducada = 1, cancelada = 2, anulada = 3 };

bool aprueba(std::string_view respuesta) {
  const auto r = unicode::recortar(respuesta);
  return r == "s" || r == "S" || r == "si" || r == "sí";
}

void panel_texto(proto::TipoSalida tipo, std::string texto) {
  proto::SalidaPanel s;
  switch (tipo) {
    case proto::TipoSalida::Codigo: s.salida.poner<proto::TipoSalida::Codigo>(std::move(texto)); break;
    case proto::TipoSalida::Unido: s.salida.poner<proto::TipoSalida::Unido>(std::move(texto)); break;
    case proto::TipoSalida::Fallido: s.salida.poner<proto::TipoSalida::Fallido>(std::move(texto)); break;
    default: return;
  }
  consola::escribir_salida_panel(s);
}

// La pregunta de la consola, en un hilo propio: el runtime no se bloquea
// mientras alguien decide.
kit::Tarea<std::optional<std::string>> preguntar_en_hilo(std::string pregunta) {
  auto [emisor, receptor] = consola::cola_de_lineas(co_await asio::this_coro::executor);
  std::thread([pregunta = std::move(pregunta), e = std::move(emisor)]() mutable {
    if (auto linea = consola::preguntar_linea(pregunta)) e.enviar(std::move(*linea));
  }).detach();
  auto r = co_await receptor.recibir();
  if (r.cancelada() || !*r) co_return std::nullopt;
  co_return std::move(**r);
}

class Invitacion {
 public:
  Invitacion(Configuracion c, OpcionesInvitacion o, Secreto firmante, sandbox::ProcesoRed proceso)
      : c_(std::move(c)), o_(std::move(o)), firmante_(std::move(firmante)), proceso_(std::move(proceso)) {}

  std::optional<identidad::Bytes32> propio;
  std::optional<consola::ReceptorDeLineas> lector;
  std::vector<proto::EtiquetaRed> catalogo;

  // Sirve hasta el final; un error es el fin del canal con el proceso de red.
  kit::Tarea<Resultado<Fin>> servir(kit::Instante fin) {
    std::uint32_t usos = o_.usos;
    int intentos = 0;
    while (usos > 0) {
      const auto ahora = kit::ahora(co_await asio::this_coro::executor);
      if (ahora >= fin) co_return caducada();
      auto elegido = co_await kit::con_plazo(fin - ahora, siguiente());
      if (!elegido) co_return caducada();
      auto& e = *elegido;
      if (e.index() == 1) {
        // El lector terminó: la entrada se cerró. Una línea ahora no responde a nada.
        if (!std::get<1>(e)) {
          auditoria::anotar(c_.auditoria, "invitación cancelada");
          consola::escribir_salida("Invitación cancelada.\n");
          co_return Fin::cancelada;
        }
        continue;
      }
      Trama trama = std::move(std::get<0>(e));
      TAVRO_CO_PROBAR(auto aviso, co_await aviso_de(std::move(trama)));
      if (const auto* p = aviso.aviso.si<proto::TipoAviso::Peticion>()) {
        TAVRO_CO_PROBAR(const bool entro, co_await atender(*p));
        if (entro) --usos;
      } else if (const auto* f = aviso.aviso.si<proto::TipoAviso::Fallido>()) {
        const std::string huella =
            f->size() == 32 && identidad::llave_valida(*f)
                ? gestion::huella_en_palabras(std::span<const std::uint8_t, 32>(f->data(), 32))
                : "?";
        consola::escribir_salida(fmt::format("✗ Intento con un código incorrecto (huella: {}).\n", huella));
        panel_texto(proto::TipoSalida::Fallido, huella);
        auditoria::anotar(c_.auditoria, fmt::format("intento fallido equipo={} huella=«{}»", a_hex(*f), huella));
        if (++intentos >= INTENTOS_MAXIMOS) {
          consola::escribir_salida(fmt::format("✗ {} intentos fallidos: invitación anulada.\n", INTENTOS_MAXIMOS));
          auditoria::anotar(c_.auditoria, "invitación anulada por intentos fallidos");
          co_return Fin::anulada;
        }
      } else {
        TAVRO_AVISO(DESTINO, "mensaje inesperado del proceso de red: ignorado");
      }
    }
    co_return Fin::gastada;
  }

  // Cierra el canal y espera al proceso (o termina su Job).
  kit::Tarea<void> terminar() { co_await sandbox::ProcesoRed::terminar(std::move(proceso_), PLAZO_SALIDA); }

 private:
  using Trama = std::optional<proto::Bytes>;
  using Linea = std::optional<std::string>;

  Fin caducada() {
    consola::escribir_salida("La invitación caducó.\n");
    auditoria::anotar(c_.auditoria, "invitación caducada");
    return Fin::caducada;
  }

  // La primera de las fuentes: el proceso de red o, si lo hay, el lector.
  kit::Tarea<std::variant<Trama, Linea>> siguiente() {
    auto& tramas = proceso_.canal().tramas;
    if (lector) {
      auto e = co_await kit::elegir(tramas, *lector);
      if (e.cancelada()) co_return Trama{};
      if (e->index() == 0) co_return std::move(std::get<0>(*e));
      co_return std::variant<Trama, Linea>(std::in_place_index<1>, std::move(std::get<1>(*e)));
    }
    auto t = co_await tramas.recibir();
    if (t.cancelada()) co_return Trama{};
    co_return std::move(*t);
  }

  // Una trama del proceso de red como aviso; su fin es el fallo de la orden.
  kit::Tarea<Resultado<proto::Aviso>> aviso_de(Trama trama) {
    if (!trama) {
      const auto salida = co_await proceso_.esperar();
      co_return Error::mensaje(fmt::format("el proceso de red terminó: {}", sandbox::explicar_salida(salida)));
    }
    auto m = proto::Aviso::decodificar(*trama);
    if (!m.ok())
      co_return Error::mensaje("mensaje interno mal codificado", Categoria::datos_invalidos)
          .sobre(std::move(m).error().a_error());
    co_return std::move(m).valor();
  }

  // Manda la respuesta y espera el aviso del proceso de red de si llegó.
  kit::Tarea<Resultado<bool>> responder(proto::Respuesta respuesta) {
    proto::Orden orden;
    orden.orden.poner<proto::TipoOrden::Respuesta>(std::move(respuesta));
    if (auto r = co_await canal::enviar_orden(proceso_.canal().escritor, orden); !r.ok()) {
      TAVRO_DEPURAR(DESTINO, fmt::format("respuesta sin enviar: {}", r.error().texto()));
    }
    for (;;) {
      // En pasos: GCC 12 destruye dos veces el temporal de un co_await dentro de un «?:».
      auto t = co_await proceso_.canal().tramas.recibir();
      Trama trama;
      if (!t.cancelada()) trama = std::move(*t);
      TAVRO_CO_PROBAR(auto aviso, co_await aviso_de(std::move(trama)));
      if (const auto* v = aviso.aviso.si<proto::TipoAviso::Valor>()) co_return *v;
      TAVRO_AVISO(DESTINO, "mensaje inesperado del proceso de red: ignorado");
    }
  }

  // Si el equipo ya está en la red activa tal como está ahora en el disco
  // (otra invitación o el servicio pudieron cambiarla): su llave tiene un
  // certificado vigente, o su carpeta de datos ya guarda esta red (con otra
  // llave, la que preparó para unirse).
  Hecho ya_en_la_red(const identidad::Bytes32& equipo, const proto::Peticion& p) const {
    TAVRO_PROBAR(const auto estado, red_activa(c_));
    TAVRO_COMPROBAR(sin_certificado_vigente(estado, equipo, identidad::ahora_unix()));
    const auto nuestra = identidad::marca_de_red_guardada(p.sal, estado.raiz());
    for (const auto& suya : p.redes)
      if (std::equal(suya.begin(), suya.end(), nuestra.begin(), nuestra.end()))
        return Error::mensaje(
            "ese equipo ya guarda esta red en su carpeta de datos («tavro redes» en él): no necesita otra invitación",
            Categoria::otra);
    return {};
  }

  kit::Tarea<Resultado<bool>> rechazar(std::string motivo) {
    proto::Respuesta r;
    r.motivo = std::move(motivo);
    TAVRO_CO_PROBAR(const bool llego, co_await responder(std::move(r)));
    (void)llego;
    co_return false;
  }

  // La respuesta de quien aprueba: una línea del lector (su fin es un no) o
  // la pregunta en la consola.
  kit::Tarea<bool> preguntar(const std::string& nombre, const std::string& huella) {
    const auto pregunta = fmt::format(
        "Solicitud de «{}» (huella: {}). ¿Coincide con la que muestra ese equipo? ¿Aprobar? [s/N] ", nombre, huella);
    proto::SalidaPanel s;
    auto& pa = s.salida.poner<proto::TipoSalida::PorAprobar>();
    pa.nombre = nombre;
    pa.huella = huella;
    consola::escribir_salida_panel(s);
    if (lector) {
      auto l = co_await lector->recibir();
      co_return !l.cancelada() && *l && aprueba(**l);
    }
    const auto r = co_await preguntar_en_hilo(pregunta);
    co_return r && aprueba(*r);
  }

  // Una petición de principio a fin: si el equipo entró de verdad.
  kit::Tarea<Resultado<bool>> atender(const proto::Peticion& p) {
    if (!identidad::comprobar_llave(p.equipo).ok()) co_return co_await rechazar("id de equipo inválido");
    identidad::Bytes32 equipo{};
    std::copy(p.equipo.begin(), p.equipo.end(), equipo.begin());
    const auto huella = gestion::huella_en_palabras(equipo);
    const std::string nombre = o_.nombre ? *o_.nombre : p.nombre;
    if (!proto::nombre_valido(nombre, 63)) co_return co_await rechazar(NOMBRE_INVALIDO);
    // Antes de preguntar a nadie: un equipo que ya es miembro no se aprueba.
    if (auto ya = ya_en_la_red(equipo, p); !ya.ok()) {
      const auto motivo = ya.error().texto();
      consola::escribir_salida(fmt::format("✗ No se pudo dar de alta a «{}»: {}\n", nombre, motivo));
      co_return co_await rechazar(motivo);
    }
    if (o_.aprobar && !co_await preguntar(nombre, huella)) {
      auditoria::anotar(c_.auditoria,
                        fmt::format("solicitud rechazada equipo={} huella=«{}»", identidad::id_completo(equipo), huella));
      co_return co_await rechazar("el administrador no aprobó la solicitud");
    }

    const std::span<const std::uint8_t, 32> s(firmante_.data(), 32);
    std::uint64_t t = 0;
    auto guardado = cambiar_red_activa(c_, [&](identidad::EstadoRed& e) -> Hecho {
      TAVRO_COMPROBAR(no_revocado(e, equipo));
      t = identidad::ahora_unix();
      TAVRO_COMPROBAR(sin_certificado_vigente(e, equipo, t));
      identidad::PeticionMiembro pm{equipo, nombre, o_.etiquetas, std::nullopt, t + o_.dias * 86400};
      TAVRO_COMPROBAR(identidad::emitir_miembro(e, s, pm, ahora_unix_us()));
      return {};
    });
    if (!guardado.ok()) {
      const auto motivo = guardado.error().texto();
      consola::escribir_salida(fmt::format("✗ No se pudo dar de alta a «{}»: {}\n", nombre, motivo));
      co_return co_await rechazar(motivo);
    }

    proto::Respuesta r;
    r.aceptada = true;
    r.estado = estado_para(*guardado, equipo, propio, t);
    TAVRO_CO_PROBAR(const bool llego, co_await responder(std::move(r)));
    const auto id = identidad::id_completo(equipo);
    if (!llego) {
      // El certificado queda emitido (no se puede desfirmar), pero el equipo
      // no tiene el estado: no entró y el uso sigue libre.
      consola::escribir_salida(fmt::format(
          "✗ «{}» no recibió la respuesta (dejó de esperar): no cuenta como unido y el uso sigue libre.\n", nombre));
      auditoria::anotar(c_.auditoria,
                        fmt::format("alta sin entregar «{}» equipo={} huella=«{}» (invitación)", nombre, id, huella));
      co_return false;
    }
    consola::escribir_salida(fmt::format("✓ «{}» se unió (huella: {})\n", nombre, huella));
    panel_texto(proto::TipoSalida::Unido, nombre);
    auditoria::anotar(c_.auditoria, fmt::format("alta «{}» equipo={} huella=«{}» (invitación)", nombre, id, huella));
    co_return true;
  }

  Configuracion c_;
  OpcionesInvitacion o_;
  Secreto firmante_;
  sandbox::ProcesoRed proceso_;
};

// Espera el aviso de que el proceso de red está listo; si no lo está, lo
// termina y da el fallo.
kit::Tarea<Hecho> esperar_listo(sandbox::ProcesoRed& p) {
  auto primero = co_await kit::con_plazo(PLAZO_LISTO, canal::recibir_aviso(p.canal().tramas));
  std::optional<std::string> fallo;
  if (!primero) {
    fallo = fmt::format("el proceso de red no estuvo listo en {} s", PLAZO_LISTO.count());
  } else if (!primero->ok()) {
    fallo = fmt::format("el proceso de red violó el protocolo interno ({})", primero->error().texto());
  } else if (!**primero) {
    const auto salida = co_await p.esperar();
    co_return Error::mensaje(fmt::format("el proceso de red no arrancó: {}", sandbox::explicar_salida(salida)));
  } else if (!(***primero).aviso.es<proto::TipoAviso::Valor>()) {
    fallo = "el proceso de red mandó otra cosa antes de estar listo";
  }
  if (!fallo) co_return Hecho{};
  if (p.matar(1).ok()) (void)co_await p.esperar();
  co_return Error::mensaje(*fallo);
}

}  // namespace

kit::Tarea<Hecho> orden_invitar(const proto::Argumentos& a) {
  TAVRO_CO_COMPROBAR(sin_posicionales(a));
  TAVRO_CO_PROBAR(auto c, Configuracion::cargar(a));
  TAVRO_CO_PROBAR(const auto estado, red_activa_para_cambiar(c));
  const std::uint64_t t = identidad::ahora_unix();
  TAVRO_CO_PROBAR(auto o, leer_opciones(a, estado, t));
  TAVRO_CO_PROBAR(Secreto firmante, llave::cargar_llave_firmante(estado, ruta_firmante(a, c)));
  TAVRO_CO_COMPROBAR(comprobar_alcance(estado, firmante, o.etiquetas, t));

  invitacion::CodigoInvitacion codigo;
  if (!o.aprobar) {
    std::array<std::uint8_t, 4> secreto{};
    bytes_al_azar(secreto);
    codigo.secreto = secreto;
  }
  Secreto llave_endpoint(32);
  bytes_al_azar(llave_endpoint.bytes());
  codigo.admin = identidad::publica_de_semilla(std::span<const std::uint8_t, 32>(llave_endpoint.data(), 32));

  proto::Inicio inicio;
  inicio.config = config_de_red(c);
  inicio.llave.assign(llave_endpoint.bytes().begin(), llave_endpoint.bytes().end());
  auto& rol = inicio.rol.poner<proto::TipoRol::Invitar>();
  if (codigo.secreto) rol.secreto.assign(codigo.secreto->begin(), codigo.secreto->end());
  rol.puerto = o.puerto;
  TAVRO_CO_PROBAR(auto proceso, co_await sandbox::lanzar(std::move(inicio), std::nullopt));
  TAVRO_CO_COMPROBAR(co_await esperar_listo(proceso));

  const auto texto = codigo.texto();
  const std::string red = estado.documento() ? estado.documento()->nombre : "?";
  consola::escribir_salida(fmt::format(
      "Invitación a la red «{}»\n  En el equipo nuevo:  tavro unirse {}\n  Caduca en {} min, {} uso(s){}\n", red, texto,
      (o.segundos + 59) / 60, o.usos, o.aprobar ? "; cada solicitud se aprueba aquí" : ""));
  panel_texto(proto::TipoSalida::Codigo, texto);
  const auto catalogo = catalogo_de(estado);
  auditoria::anotar(c.auditoria, fmt::format("invitación creada nombre={} etiquetas={} usos={} {}",
                                             o.nombre.value_or("-"), nombres_de_etiquetas(o.etiquetas, catalogo),
                                             o.usos, o.aprobar ? "con aprobación" : "con código"));

  const auto ejecutor = co_await asio::this_coro::executor;
  const auto fin = kit::ahora(ejecutor) + std::chrono::seconds(o.segundos);
  Invitacion inv(c, o, std::move(firmante), std::move(proceso));
  if (auto propia = llave::llave_de_equipo(c.llave); propia.ok())
    inv.propio = identidad::publica_de_semilla(std::span<const std::uint8_t, 32>(propia->semilla.data(), 32));
  if (llave::fuentes_del_proceso().por_stdin()) {
    auto [emisor, receptor] = consola::cola_de_lineas(ejecutor);
    std::thread([e = std::move(emisor)]() mutable { consola::hilo_lector_stdin(std::move(e)); }).detach();
    inv.lector.emplace(std::move(receptor));
  }

  auto servido = co_await inv.servir(fin);
  if (!servido.ok()) {
    co_await inv.terminar();
    co_return std::move(servido).error();
  }
  proto::SalidaPanel terminada;
  terminada.salida.poner<proto::TipoSalida::Terminada>(static_cast<std::int32_t>(*servido));
  consola::escribir_salida_panel(terminada);
  co_await inv.terminar();
  co_return Hecho{};
}

}  // namespace tavro::ordenes
