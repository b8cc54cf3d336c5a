// `red recurso`: declara, actualiza o quita un recurso, un aparato sin el
// programa al que se llega por IPv4 a través de una pasarela de la red.

#include <fmt/format.h>

#include <algorithm>

#include "auditoria/auditoria.hpp"
#include "configuracion/configuracion.hpp"
#include "consola/salida.hpp"
#include "identidad/declaracion.hpp"
#include "identidad/tiempo.hpp"
#include "llave/firmante.hpp"
#include "ordenes/comunes.hpp"
#include "ordenes/ayudantes.hpp"
#include "ordenes/cambio_de_red.hpp"
#include "ordenes/opciones.hpp"
#include "ordenes/red.hpp"
#include "proto/catalogo.hpp"
#include "proto/direcciones.hpp"
#include "proto/nombres.hpp"
#include "proto/orden_recurso.hpp"
#include "tavro/aleatorio.hpp"

namespace tavro::ordenes {

namespace {

// Turns the command's arguments into a signed declaration of a resource and applies it to the
// active network. `preparar` sends the parsed form to `declarar` or `quitar`, and both give back a
// complete record plus the text shown to the user and written to the audit log. The command calls
// it twice: first on the state just read, so that a bad request fails before the signing key is
// loaded, and again inside the `cambiar_red_activa` callback, on the state being changed. Only the
// second result is signed, applied and reported.
constexpr std::uint32_t CODIGO_NO_EXISTE = 4;

struct Declaracion {
  proto::Recurso recurso;
  std::string descripcion;
};

Error negativa(std::string texto) { return Error::mensaje(std::move(texto), Categoria::entrada_invalida); }

bool imposible(std::uint32_t ip) { return ip == 0 || ip == 0xffffffffu || (ip >> 24) == 127 || (ip >> 28) == 0xe; }

// Removed resources are skipped, so a name declared again after its removal counts as new and gets
// another id. The result is a pointer, not a copy: use it before the state changes.
const identidad::RecursoVigente* existente(const identidad::EstadoRed& estado, std::string_view nombre) {
  for (const auto& [_, r] : estado.recursos())
    if (r.nombre == nombre && !r.quitado) return &r;
  return nullptr;
}

// La serie de una actualización nunca es menor que la anterior más uno,
// aunque el reloj haya retrocedido: si no, la declaración no sería la más
// nueva y el cambio no se vería.
std::uint64_t serie_tras(const identidad::RecursoVigente* anterior) {
  const std::uint64_t ahora = ahora_unix_us();
  // With a previous serie of 1000 and a clock at 900 the result is 1001; with the clock at 5000 it
  // is 5000. Without a previous declaration the clock is enough.
  return anterior ? std::max(ahora, anterior->serie + 1) : ahora;
}

// Each check leans on the ones before it: the document must exist before its range is read, and
// the gateway must be resolved to a key before its certificate and its IPv4 are looked up. The
// record is filled in only once they have all passed.
Resultado<Declaracion> declarar(const proto::Argumentos& a, const proto::OrdenRecurso::Declarar& d,
                                const identidad::EstadoRed& estado, std::uint64_t t) {
  if (!proto::nombre_valido(d.nombre, 63)) return negativa("nombre inválido: letras minúsculas, números y guiones");
  const std::string real = proto::mostrar_ipv4(d.direccion);
  if (imposible(d.direccion)) return negativa(fmt::format("{} no puede ser la dirección de un aparato", real));
  if (!estado.documento()) return Error::mensaje("sin documento de la red", Categoria::otra);
  const auto& rango = estado.documento()->ipv4;
  if (!rango) return negativa("la red no tiene rango IPv4: los recursos se alcanzan solo por IPv4");
  if (rango->contiene(d.direccion))
    return negativa(fmt::format(
        "{} está dentro del rango de Tavro: usa la dirección del aparato en la red local de la pasarela", real));
  if (estado.tabla_nombres(t).count(d.nombre))
    return negativa(fmt::format("ya hay un equipo «{}»: los recursos y los equipos comparten nombres", d.nombre));
  const auto via = a.valor(proto::Opcion::Via);
  if (!via) return negativa("falta --via EQUIPO: el equipo a través del que se llega");
  TAVRO_PROBAR(const auto pasarela, buscar_equipo(estado, *via));
  // `--via` goes through `buscar_equipo`, so the texts further down use the certificate's name and
  // not what was typed.
  const auto* cert = estado.miembro_vigente(pasarela, t);
  if (!cert) return negativa(fmt::format("«{}» no es un equipo vigente", *via));
  if (!estado.tabla_ipv4(t).count(pasarela))
    return negativa(fmt::format("la pasarela «{0}» no tiene IPv4 de Tavro, y los recursos se alcanzan vía IPv4: "
                                "dásela con «tavro admin ipv4 {0} auto»",
                                cert->nombre));
  // Without a policy the catalogue is empty, and the labels asked for are resolved against that
  // empty list.
  const std::vector<proto::EtiquetaRed> catalogo =
      estado.politica() ? estado.politica()->etiquetas : std::vector<proto::EtiquetaRed>{};
  TAVRO_PROBAR(const auto etiquetas, etiquetas_del_catalogo(opcion_etiquetas(a), catalogo));

  Declaracion r;
  auto& rec = r.recurso;
  rec.id_red.assign(estado.id_red().begin(), estado.id_red().end());
  rec.nombre = d.nombre;
  rec.pasarela.assign(pasarela.begin(), pasarela.end());
  rec.direccion = d.direccion;
  rec.etiquetas = etiquetas;
  // An update keeps the id and the Tavro IPv4, so the resource stays where its users already reach
  // it. Gateway, real address and labels come from this run's arguments: labels that are not
  // repeated are not carried over from the earlier declaration.
  const auto* anterior = existente(estado, d.nombre);
  if (anterior) {
    rec.id.assign(anterior->id.begin(), anterior->id.end());
    rec.ipv4 = anterior->ipv4;
  } else {
    // Only a new resource takes an address, so an update still works when the range is full.
    const auto libre = estado.primera_ipv4_libre(t);
    if (!libre) return Error::mensaje("no queda ninguna IPv4 libre en el rango de la red", Categoria::otra);
    rec.ipv4 = *libre;
    // The buffer gets its size first because `bytes_al_azar` fills what it is given. Each call to
    // `preparar` draws another id for a new resource, and the one from the trial call is thrown
    // away.
    rec.id.resize(32);
    bytes_al_azar(rec.id);
  }
  rec.serie = serie_tras(anterior);
  r.descripcion = fmt::format("recurso «{}» {} → {} vía IPv4 por «{}» etiquetas={}", d.nombre,
                              proto::mostrar_ipv4(rec.ipv4), real, cert->nombre,
                              unir(proto::nombres_de_etiquetas(etiquetas, catalogo), ","));
  return r;
}

// A removal is another full declaration: the same data as before, a higher serie and `quitado`
// set. Since `existente` skips removed resources, removing one twice ends in the not-found error.
Resultado<Declaracion> quitar(const proto::OrdenRecurso::Quitar& q, const identidad::EstadoRed& estado) {
  const auto* anterior = existente(estado, q.nombre);
  if (!anterior)
    return Error::con_codigo(fmt::format("no hay ningún recurso «{}» («tavro recursos» los lista)", q.nombre),
                             CODIGO_NO_EXISTE);
  Declaracion r;
  auto& rec = r.recurso;
  rec.id_red.assign(estado.id_red().begin(), estado.id_red().end());
  rec.id.assign(anterior->id.begin(), anterior->id.end());
  rec.nombre = anterior->nombre;
  rec.pasarela.assign(anterior->pasarela.begin(), anterior->pasarela.end());
  rec.direccion = anterior->direccion;
  rec.ipv4 = anterior->ipv4;
  rec.etiquetas = anterior->etiquetas;
  rec.serie = serie_tras(anterior);
  rec.quitado = true;
  r.descripcion = fmt::format("recurso «{}» quitado", q.nombre);
  return r;
}

Resultado<Declaracion> preparar(const proto::Argumentos& a, const proto::OrdenRecurso& orden,
                                const identidad::EstadoRed& estado, std::uint64_t t) {
  if (const auto* d = std::get_if<proto::OrdenRecurso::Declarar>(&orden.forma)) return declarar(a, *d, estado, t);
  // Whatever is not `Declarar` is taken as `Quitar`; a third form in the variant would make
  // `std::get` throw.
  return quitar(std::get<proto::OrdenRecurso::Quitar>(orden.forma), estado);
}

}  // namespace

Hecho orden_red_recurso(const proto::Argumentos& a) {
  TAVRO_PROBAR(const auto orden, proto::OrdenRecurso::analizar(a.posicionales));
  const bool es_declaracion = std::holds_alternative<proto::OrdenRecurso::Declarar>(orden.forma);
  TAVRO_PROBAR(const auto c, Configuracion::cargar(a));
  TAVRO_PROBAR(const auto estado, red_activa_para_cambiar(c));
  TAVRO_COMPROBAR(preparar(a, orden, estado, identidad::ahora_unix()));
  TAVRO_PROBAR(const Secreto semilla, llave::cargar_llave_firmante(estado, ruta_firmante(a, c)));
  // The span only points into `semilla`, which must therefore outlive the callback that signs with
  // it.
  const std::span<const std::uint8_t, 32> s(semilla.data(), 32);
  Declaracion hecha;
  TAVRO_PROBAR(const auto guardado, cambiar_red_activa(c, [&](identidad::EstadoRed& e) -> Hecho {
    const std::uint64_t t = identidad::ahora_unix();
    // Filled in from inside the callback so that the log and the final message give the id and
    // IPv4 of the declaration really applied, which may differ from those of the trial call.
    TAVRO_PROBAR(hecha, preparar(a, orden, e, t));
    const auto firmado = identidad::firmar_declaracion(identidad::TipoDeclaracion::recurso,
                                                       hecha.recurso.a_bytes(), s);
    auto aplicada = e.aplicar_declaracion(firmado, t);
    if (!aplicada) return std::move(aplicada).error().contexto("la declaración del recurso no es válida");
    // Two ways to fail: an error means the declaration was rejected, `false` that it was accepted
    // but changed nothing.
    if (!*aplicada) return Error::mensaje("el estado no cambió").contexto("la declaración del recurso no es válida");
    if (!es_declaracion) return {};
    // Being applied is not the same as being in force, so a declared resource is looked up by id
    // among those in force. A removal has already returned, since it would not be found there.
    const auto vigentes = e.recursos_vigentes(t);
    const bool vale = std::any_of(vigentes.begin(), vigentes.end(), [&](const identidad::RecursoVigente* r) {
      return std::equal(r->id.begin(), r->id.end(), hecha.recurso.id.begin(), hecha.recurso.id.end());
    });
    if (!vale)
      return Error::mensaje(
          "el recurso no valdría: la pasarela debe ser un equipo vigente dentro del alcance de quien firma",
          Categoria::otra);
    return {};
  }));
  auditoria::anotar(c.auditoria, hecha.descripcion);
  std::string texto = fmt::format("✓ {}\n", hecha.descripcion);
  if (es_declaracion) {
    const std::uint64_t t = identidad::ahora_unix();
    const auto ipv4 = guardado.tabla_ipv4(t);
    std::vector<std::string> sin_ipv4;
    // Lists the members in force that have no entry in the IPv4 table of the saved state. They are
    // sorted by name because the table goes by key.
    for (const auto& [llave, _] : guardado.miembros())
      if (const auto* cert = guardado.miembro_vigente(llave, t); cert && !ipv4.count(llave))
        sin_ipv4.push_back(cert->nombre);
    std::sort(sin_ipv4.begin(), sin_ipv4.end());
    if (!sin_ipv4.empty())
      texto += fmt::format("  Se llega vía IPv4: no lo alcanzan los equipos sin IPv4 de Tavro ({}).\n",
                           unir(sin_ipv4, ", "));
    texto += "  Para que alguien llegue, permítelo en la política: «tavro red politica permitir DESDE @NOMBRE SERVICIO».\n";
  }
  consola::escribir_salida(texto);
  return {};
}

}  // namespace tavro::ordenes
