// Las listas desplegables del panel.
#include "paginas/listas.hpp"

#include <algorithm>

#include "panel/panel.hpp"
#include "paginas/textos_de_reglas.hpp"

namespace panel {

namespace {

using telar::Desplegable;
using telar::Longitud;

// Wraps the texto_de_opcion overload for T in a std::function, which lista_del_panel takes as its
// labeller. A new option type needs its own overload before it can be used here.
template <class T>
std::function<std::string(const T&)> por_texto() {
  return [](const T& v) { return texto_de_opcion(v); };
}

}  // namespace

std::string texto_de_opcion(const OpcionEquipo& o) { return o.nombre; }
std::string texto_de_opcion(const OpcionEtiqueta& o) { return o.nombre; }
// The empty option is a real entry of the list and stands for no filter.
std::string texto_de_opcion(const std::optional<OpcionEtiqueta>& o) { return o ? o->nombre : "Todas las etiquetas"; }
std::string texto_de_vigilante(const std::optional<std::string>& o) { return o ? *o : "Ninguno"; }
// Only 1 reads as UDP; 0 and every other value read as TCP.
std::string texto_de_protocolo(std::uint8_t protocolo) { return protocolo == 1 ? "UDP" : "TCP"; }

// The marks keep a tag and a device of the same name apart: a tag "web" reads «web» and a device
// "web" reads @web. Whatever is neither of the two falls through to the text for all devices.
std::string texto_de_opcion(const LadoMostrado& o) {
  if (const auto* e = std::get_if<LadoMostrado::Etiqueta>(&o.forma)) return "«" + e->nombre + "»";
  if (const auto* q = std::get_if<LadoMostrado::Equipo>(&o.forma)) return "@" + q->nombre;
  return "Todos los equipos";
}

// The entry for all devices comes first, then the tags in catalogue order, then the devices in
// state order. Without a state the list still holds that first entry, so it is never empty.
std::vector<LadoMostrado> opciones_de_lado(const Panel& panel) {
  std::vector<LadoMostrado> r{{LadoMostrado::Todos{}}};
  const proto::RespuestaApi* s = panel.estado.valor();
  if (!s) return r;
  for (const auto& e : s->catalogo) r.push_back({LadoMostrado::Etiqueta{e.id, e.nombre}});
  for (const auto& q : s->equipos) r.push_back({LadoMostrado::Equipo{q.equipo, q.nombre}});
  return r;
}

// Offers only tags that at least one device carries, behind a leading empty option that means no
// filter. With tags 1, 2 and 3 in the catalogue and devices carrying only 1 and 3, the result is
// the empty option, 1 and 3.
std::vector<std::optional<OpcionEtiqueta>> opciones_de_filtro_etiqueta(const Panel& panel) {
  std::vector<std::optional<OpcionEtiqueta>> r{std::nullopt};
  const proto::RespuestaApi* s = panel.estado.valor();
  if (!s) return r;
  for (const auto& e : s->catalogo) {
    // Tags are matched by id, not by name. The search stops at the first device that carries the
    // tag, but an unused tag costs a pass over all of them.
    const bool llevada = std::any_of(s->equipos.begin(), s->equipos.end(), [&](const proto::EquipoApi& q) {
      return std::find(q.etiquetas.begin(), q.etiquetas.end(), e.id) != q.etiquetas.end();
    });
    if (llevada) r.emplace_back(OpcionEtiqueta{e.nombre, e.id});
  }
  return r;
}

// lado is captured and travels back in the message, which is how two selectors can share one
// message type: the comprobador uses 0 for the origin and 1 for the destination.
Desplegable selector_equipo(std::vector<OpcionEquipo> equipos, std::optional<OpcionEquipo> elegido, std::size_t lado) {
  return lista_del_panel<OpcionEquipo>(std::move(equipos), std::move(elegido), por_texto<OpcionEquipo>(),
                                       [lado](OpcionEquipo o) {
                                         return MensajePanel::EquipoConsulta{lado, std::move(o)};
                                       })
      .marcador(std::string("Elige un equipo"))
      .ancho(Longitud::fija(220));
}

Desplegable lista_filtro_etiqueta(const Panel& panel) {
  auto opciones = opciones_de_filtro_etiqueta(panel);
  // Lo que se muestra es la opción del catálogo con esa id; sin ella (o sin
  // filtro), la de todas, aunque el filtro siga puesto.
  std::optional<OpcionEtiqueta> elegida;
  // This has to run before opciones is moved into the list below. The match copies the option, so
  // elegida does not depend on the vector afterwards.
  for (const auto& o : opciones)
    if (o && panel.filtro_etiqueta && o->id == *panel.filtro_etiqueta) elegida = o;
  using Op = std::optional<OpcionEtiqueta>;
  return lista_del_panel<Op>(std::move(opciones), Op(elegida), por_texto<Op>(),
                             [](Op o) { return MensajePanel::FiltroEtiqueta{std::move(o)}; });
}

// The caller decides which tags are in scope and which one is chosen; this function only adds the
// message, the placeholder and the width.
Desplegable lista_etiqueta_seleccion(std::vector<OpcionEtiqueta> alcance, std::optional<OpcionEtiqueta> elegida) {
  return lista_del_panel<OpcionEtiqueta>(std::move(alcance), std::move(elegida), por_texto<OpcionEtiqueta>(),
                                         [](OpcionEtiqueta o) { return MensajePanel::EtiquetaSeleccion{std::move(o)}; })
      .marcador(std::string("etiqueta…"))
      .ancho(Longitud::fija(160));
}

// Builds the Desplegable directly, because a choice here sends a policy change as a request
// instead of a plain selection message. actual is handed over as text besides the index, since it
// may name a device that is no longer in the state, and then indice stays empty.
Desplegable lista_vigilante(const Panel& panel, std::string actual) {
  using Op = std::optional<std::string>;
  std::vector<Op> opciones{std::nullopt};
  if (const proto::RespuestaApi* s = panel.estado.valor())
    for (const auto& q : s->equipos) opciones.emplace_back(q.nombre);
  std::vector<std::string> textos;
  std::optional<std::size_t> indice;
  // textos is filled in step with opciones, so position i means the same entry in both. The first
  // match wins: if two devices share the name in actual, the earlier one is marked.
  for (std::size_t i = 0; i < opciones.size(); ++i) {
    textos.push_back(texto_de_vigilante(opciones[i]));
    if (!indice && textos.back() == actual && (i > 0 || actual == "Ninguno")) indice = i;
  }
  // The callback receives only a position, so it keeps its own copy of opciones to turn it back
  // into a name after this function has returned. Position 0 sends an empty Control, and position
  // 2 the name of the second device.
  return Desplegable(std::move(textos), indice, actual,
                     [opciones](std::size_t i) {
                       proto::CambioPolitica c{proto::CambioPolitica::Control{opciones[i]}};
                       return mensaje(MensajePanel::Pedir{Operacion::CambiarPolitica{std::move(c)}});
                     })
      .tamano(14)
      .relleno(telar::Relleno(5, 10))
      .ancho(Longitud::fija(220));
}

// Each day is its own label and its own value, so the text shown is exactly what DiaRegistro
// carries.
Desplegable lista_de_dias(std::vector<std::string> dias, std::optional<std::string> elegido) {
  return lista_del_panel<std::string>(std::move(dias), std::move(elegido), [](const std::string& d) { return d; },
                                      [](std::string d) { return MensajePanel::DiaRegistro{std::move(d)}; })
      .ancho(Longitud::fija(150));
}

// Takes the sides by reference so that a caller can build them once with opciones_de_lado and give
// the same set to this list and to lista_lado_hacia. The two differ only in the field they show
// and the message they send.
Desplegable lista_lado_desde(const Panel& panel, const std::vector<LadoMostrado>& lados) {
  return lista_del_panel<LadoMostrado>(lados, panel.regla_desde, por_texto<LadoMostrado>(),
                                       [](LadoMostrado l) { return MensajePanel::DesdeRegla{std::move(l)}; });
}

Desplegable lista_lado_hacia(const Panel& panel, const std::vector<LadoMostrado>& lados) {
  return lista_del_panel<LadoMostrado>(lados, panel.regla_hacia, por_texto<LadoMostrado>(),
                                       [](LadoMostrado l) { return MensajePanel::HaciaRegla{std::move(l)}; });
}

// The options are the template numbers themselves, from 0 to NUM_PLANTILLAS - 1; the label is
// looked up from the number and the message returns that same number.
Desplegable lista_servicio(const Panel& panel) {
  std::vector<std::uint8_t> plantillas;
  // The counter has 8 bits, so NUM_PLANTILLAS must not exceed 255: with 256 the counter would wrap
  // to 0 and the loop would never end.
  for (std::uint8_t p = 0; p < NUM_PLANTILLAS; ++p) plantillas.push_back(p);
  return lista_del_panel<std::uint8_t>(std::move(plantillas), panel.regla_servicio,
                                       [](const std::uint8_t& p) { return etiqueta_de_plantilla(p); },
                                       [](std::uint8_t p) { return MensajePanel::ServicioRegla{p}; });
}

// 0 and 1 are the values that texto_de_protocolo turns into TCP and UDP, so both functions must
// change together.
Desplegable lista_protocolo(const Panel& panel) {
  return lista_del_panel<std::uint8_t>({0, 1}, panel.regla_protocolo,
                                       [](const std::uint8_t& p) { return texto_de_protocolo(p); },
                                       [](std::uint8_t p) { return MensajePanel::ProtocoloRegla{p}; })
      .ancho(Longitud::fija(110));
}

// Unlike the filter list, this one offers the whole catalogue, including tags no device carries
// yet. Without a state it has no options.
Desplegable lista_servidores(const Panel& panel) {
  std::vector<OpcionEtiqueta> opciones;
  if (const proto::RespuestaApi* s = panel.estado.valor())
    for (const auto& e : s->catalogo) opciones.push_back({e.nombre, e.id});
  return lista_del_panel<OpcionEtiqueta>(std::move(opciones), panel.regla_servidores, por_texto<OpcionEtiqueta>(),
                                         [](OpcionEtiqueta o) { return MensajePanel::EtiquetaServidores{std::move(o)}; })
      .marcador(std::string("etiqueta"));
}

Desplegable lista_pasarela(std::vector<std::string> candidatas, std::optional<std::string> elegida) {
  return lista_del_panel<std::string>(std::move(candidatas), std::move(elegida), [](const std::string& n) { return n; },
                                      [](std::string n) { return MensajePanel::PasarelaRecurso{std::move(n)}; })
      .ancho(Longitud::llenar());
}

}  // namespace panel
