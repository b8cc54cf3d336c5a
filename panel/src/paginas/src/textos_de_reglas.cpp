// Las reglas, sus servicios y las delegaciones como texto.
#include "paginas/textos_de_reglas.hpp"

#include "paginas/piezas.hpp"
#include "paginas/unir.hpp"

#include <algorithm>

#include <fmt/format.h>

#include "panel/panel.hpp"
#include "proto/catalogo.hpp"
#include "proto/regla.hpp"

namespace panel {

namespace {

using proto::ServicioRegla;

// The position is the template number, so the order has to follow the values of PlantillaServicio:
// texto_de_servicio uses one number both to build the service and to pick its label. A new
// template needs its label here as well; a missing one at the end would leave a null pointer in
// the array.
constexpr const char* ETIQUETAS_PLANTILLA[NUM_PLANTILLAS] = {
    "Todo", "Ping", "SSH (22)", "Escritorio remoto (3389)", "Archivos compartidos (445)", "Web (80 y 443)",
    "Otro puerto…"};

// Each port becomes a range of one, so {80, 443} gives 80-80 and 443-443 and not everything
// between them.
ServicioRegla tcp_de(std::initializer_list<std::uint16_t> puertos) {
  proto::ListaPuertos l;
  for (std::uint16_t p : puertos) l.push_back({p, p});
  return ServicioRegla::tcp(std::move(l));
}

// A range with equal ends is written as one number: 80-80 and 8000-8100 give "80, 8000-8100". An
// empty list gives an empty string, which texto_de_servicio avoids by testing for it first.
std::string rangos_legibles(const proto::ListaPuertos& l) {
  std::string r;
  for (const auto& p : l) {
    if (!r.empty()) r += ", ";
    r += p.desde == p.hasta ? fmt::format("{}", p.desde) : fmt::format("{}-{}", p.desde, p.hasta);
  }
  return r;
}

// The catalogue lookup works on lists, so the single id is wrapped in an array. front() relies on
// getting back one name for the id, including when the catalogue does not have it.
std::string nombre_de_etiqueta(std::uint32_t id, std::span<const proto::EtiquetaRed> catalogo) {
  const std::uint32_t ids[] = {id};
  return proto::nombres_de_etiquetas(ids, catalogo).front();
}

}  // namespace

std::string etiqueta_de_plantilla(std::uint8_t plantilla) {
  return ETIQUETAS_PLANTILLA[plantilla < NUM_PLANTILLAS ? plantilla : 0];
}

// OtroPuerto has no fixed service, so it returns nothing and the caller must get the ports
// elsewhere. The switch has no default, which lets a compiler warn when a new template is not
// handled.
std::optional<ServicioRegla> servicio_de_plantilla(std::uint8_t plantilla) {
  switch (static_cast<PlantillaServicio>(plantilla)) {
    case PlantillaServicio::Todo: return ServicioRegla::todo();
    case PlantillaServicio::Ping: return ServicioRegla::icmp();
    case PlantillaServicio::Ssh: return tcp_de({22});
    case PlantillaServicio::EscritorioRemoto: return tcp_de({3389});
    case PlantillaServicio::ArchivosCompartidos: return tcp_de({445});
    case PlantillaServicio::Web: return tcp_de({80, 443});
    case PlantillaServicio::OtroPuerto: return std::nullopt;
  }
  // Reached only with a number that matches no template.
  return ServicioRegla::todo();
}

// Finds the label by building each template's service and comparing. TCP 22 gives "SSH (22)",
// while TCP 22 and 80 together match none and give "TCP 22, 80". OtroPuerto yields an empty
// optional, which never equals a service, so its label is never returned here.
std::string texto_de_servicio(const ServicioRegla& servicio) {
  for (std::uint8_t p = 0; p < NUM_PLANTILLAS; ++p)
    if (servicio_de_plantilla(p) == servicio) return etiqueta_de_plantilla(p);
  const char* protocolo = servicio.tipo == ServicioRegla::Tipo::Udp ? "UDP" : "TCP";
  if (servicio.puertos.empty()) return fmt::format("todo {}", protocolo);
  return fmt::format("{} {}", protocolo, rangos_legibles(servicio.puertos));
}

std::vector<OpcionEquipo> opciones_de_equipos(const proto::RespuestaApi& respuesta) {
  std::vector<OpcionEquipo> r;
  r.reserve(respuesta.equipos.size());
  for (const auto& e : respuesta.equipos) r.push_back({e.equipo, e.nombre});
  return r;
}

// Resolves an endpoint to something that can be shown while keeping its id or full key beside the
// name, so lado_coincide can still compare exactly.
LadoMostrado lado_mostrado(const proto::Extremo& lado, std::span<const proto::EtiquetaRed> catalogo,
                           std::span<const OpcionEquipo> equipos) {
  switch (lado.tipo) {
    case proto::Extremo::Tipo::Todos: return {LadoMostrado::Todos{}};
    case proto::Extremo::Tipo::Etiqueta:
      return {LadoMostrado::Etiqueta{lado.etiqueta, nombre_de_etiqueta(lado.etiqueta, catalogo)}};
    case proto::Extremo::Tipo::Equipo: break;
  }
  Bytes llave(lado.equipo.begin(), lado.equipo.end());
  for (const auto& e : equipos)
    if (e.llave == llave) return {LadoMostrado::Equipo{std::move(llave), e.nombre}};
  // A device not in the list is shown by the first 12 hexadecimal digits of its key, which are 6
  // bytes. The short text has to be made before the next line moves the key away.
  std::string corto = hexadecimal(llave).substr(0, 12);
  return {LadoMostrado::Equipo{std::move(llave), std::move(corto)}};
}

// Gives one entry for each rule, in the policy's order, or an empty list while there is no state
// or no policy document.
std::vector<ReglaMostrada> reglas_mostradas(const Panel& panel) {
  std::vector<ReglaMostrada> r;
  const proto::RespuestaApi* s = panel.estado.valor();
  if (!s || !s->politica_doc) return r;
  const std::vector<OpcionEquipo> equipos = opciones_de_equipos(*s);
  r.reserve(s->politica_doc->reglas.size());
  for (const auto& regla : s->politica_doc->reglas) {
    auto acceso = proto::ReglaAcceso::desde_regla(regla);
    if (!acceso) {
      // A rule that cannot be read as an access rule still takes its place as an empty entry.
      // Skipping it would shift the later ones, and entry i would no longer be rule i of the
      // policy.
      r.push_back({});
      continue;
    }
    r.push_back({ReglaMostrada::Valida{std::move(acceso->servicio), lado_mostrado(acceso->desde, s->catalogo, equipos),
                                       lado_mostrado(acceso->hacia, s->catalogo, equipos)}});
  }
  return r;
}

// A label matches when it is among the given ones, a device when its key is the same, and
// "everyone" always matches.
bool lado_coincide(const LadoMostrado& lado, std::span<const std::uint8_t> llave,
                   std::span<const std::uint32_t> etiquetas) {
  if (const auto* e = std::get_if<LadoMostrado::Etiqueta>(&lado.forma))
    return std::find(etiquetas.begin(), etiquetas.end(), e->id) != etiquetas.end();
  if (const auto* q = std::get_if<LadoMostrado::Equipo>(&lado.forma))
    return std::equal(q->llave.begin(), q->llave.end(), llave.begin(), llave.end());
  return true;
}

// The verb agrees with the origin alone: "El equipo «nas» puede conectar con los equipos «oficina»
// · SSH (22)", but "Los equipos «oficina» pueden…". The defaults cover "everyone" on either side.
std::string frase_de_regla(const ReglaMostrada::Valida& regla) {
  std::string desde = "Todos los equipos", verbo = "pueden", hacia = "todos los equipos";
  if (const auto* e = std::get_if<LadoMostrado::Etiqueta>(&regla.desde.forma))
    desde = fmt::format("Los equipos «{}»", e->nombre);
  else if (const auto* q = std::get_if<LadoMostrado::Equipo>(&regla.desde.forma)) {
    desde = fmt::format("El equipo «{}»", q->nombre);
    verbo = "puede";
  }
  if (const auto* e = std::get_if<LadoMostrado::Etiqueta>(&regla.hacia.forma))
    hacia = fmt::format("los equipos «{}»", e->nombre);
  else if (const auto* q = std::get_if<LadoMostrado::Equipo>(&regla.hacia.forma))
    hacia = fmt::format("el equipo «{}»", q->nombre);
  return fmt::format("{} {} conectar con {} · {}", desde, verbo, hacia, texto_de_servicio(regla.servicio));
}

// Writes the side by name and not by id or key, so for a device that was not found it carries the
// 12-digit short form.
proto::ExtremoEscrito extremo_escrito(const LadoMostrado& lado) {
  if (const auto* e = std::get_if<LadoMostrado::Etiqueta>(&lado.forma)) return proto::ExtremoEscrito::etiqueta(e->nombre);
  if (const auto* q = std::get_if<LadoMostrado::Equipo>(&lado.forma)) return proto::ExtremoEscrito::equipo(q->nombre);
  return proto::ExtremoEscrito::todos();
}

// Unlike frase_de_regla, it uses the proto types' own text for the sides and the service, in the
// order origin, destination, service.
std::string forma_de_orden(const ReglaMostrada::Valida& regla) {
  return fmt::format("{} → {} : {}", extremo_escrito(regla.desde).fmt(), extremo_escrito(regla.hacia).fmt(),
                     regla.servicio.fmt());
}

Delegacion delegacion_del_formulario(const Panel& panel) {
  // The values are matched by position, so their order has to follow Delegacion's fields. The last
  // three are permissions of the same kind, and swapping two of them would still compile.
  return {panel.delegado_llave, panel.delegado_nombre, panel.delegado_etiquetas, panel.delegado_dias,
          panel.puede_alta,     panel.puede_revocar,   panel.puede_recursos};
}

// Each argument is its own element, so a name with spaces needs no quoting. Actions are joined
// into one: alta and recursos give "--acciones", "miembros,recursos".
std::vector<std::string> palabras_de_delegar(const Delegacion& d, std::span<const proto::EtiquetaRed> catalogo) {
  std::vector<std::string> r{"admin", "delegar", d.llave, "--nombre", d.nombre, "--acciones"};
  std::vector<std::string> acciones;
  if (d.alta) acciones.emplace_back("miembros");
  if (d.revocar) acciones.emplace_back("revocar");
  if (d.recursos) acciones.emplace_back("recursos");
  r.push_back(unir(acciones, ","));
  const std::string etiquetas = unir(proto::nombres_de_etiquetas(d.etiquetas, catalogo), ",");
  // The option and its value are added together or not at all, so an empty value never follows
  // "--etiquetas"; "--dias" below keeps the same rule.
  if (!etiquetas.empty()) {
    r.emplace_back("--etiquetas");
    r.push_back(etiquetas);
  }
  if (!d.dias.empty()) {
    r.emplace_back("--dias");
    r.push_back(d.dias);
  }
  return r;
}

}  // namespace panel
