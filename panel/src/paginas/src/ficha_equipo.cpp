// La IPv4 de la ficha de un equipo y lo que se guarda.
#include "paginas/ficha_equipo.hpp"

#include <algorithm>
#include <unordered_set>

#include "paginas/cabecera.hpp"
#include "paginas/unir.hpp"
#include "proto/catalogo.hpp"
#include "proto/direcciones.hpp"
#include "tavro/unicode.hpp"

namespace panel {

// Judges the IPv4 typed for a device, finds free addresses in the network's range, and turns an
// edited device form into a save button. Both address checks go through the range built here,
// which does not exist when the prefix is outside 1 to 30. The save action compares the form with
// the values it had when opened and puts only the differences in the request. The functions read
// the state they are given and hand back a result, so they can be called on every redraw.
std::optional<RangoIpv4> rango_ipv4(const proto::RespuestaApi& r) {
  if (r.ipv4_prefijo < 1 || r.ipv4_prefijo > 30) return std::nullopt;
  return RangoIpv4{r.ipv4_red, r.ipv4_prefijo};
}

ComprobacionIpv4 comprobar_ipv4(std::string_view entrada, const proto::RespuestaApi& r, const Bytes& llave) {
  using T = ComprobacionIpv4::Tipo;
  const std::string_view t = ::tavro::unicode::recortar(entrada);
  if (t.empty()) return {T::Vacia, {}, 0};
  const auto d = proto::analizar_ipv4(t);
  if (!d) return {T::NoEsIpv4, {}, 0};
  const auto rango = rango_ipv4(r);
  if (!rango || *d < rango->primera() || *d >= rango->primera() + rango->total()) return {T::FueraDeRango, {}, 0};
  // The device being edited is skipped by key, so keeping its own address does not count as a
  // clash. A device whose IPv4 does not parse yields an empty optional, which never equals the
  // parsed address.
  for (const auto& e : r.equipos)
    if (e.equipo != llave && proto::analizar_ipv4(e.ipv4) == d) return {T::Ocupada, e.nombre, 0};
  return {T::Libre, {}, *d};
}

DireccionesLibres direcciones_libres(const proto::RespuestaApi& r) {
  DireccionesLibres libres;
  const auto rango = rango_ipv4(r);
  if (!rango) return libres;
  // Las usadas, una vez por vista, en un conjunto: cada candidata cuesta una
  // consulta. Solo cuentan las del rango; la más baja libre es la primera
  // que no está.
  std::unordered_set<std::uint32_t> usadas;
  for (const auto& e : r.equipos)
    if (auto d = proto::analizar_ipv4(e.ipv4); d && *d >= rango->primera() && *d < rango->primera() + rango->total())
      usadas.insert(*d);
  // The set drops duplicates and out-of-range addresses, so the subtraction counts distinct used
  // ones: a total of 6 with 10, 11, 11 and 13 in use leaves 3.
  libres.cuantas = rango->total() - usadas.size();
  // The 64-bit counter can step past the last 32-bit address without wrapping. If the range is
  // full, primera keeps its default.
  for (std::uint64_t d = rango->primera(); d < rango->primera() + rango->total(); ++d)
    if (!usadas.count(static_cast<std::uint32_t>(d))) {
      libres.primera = static_cast<std::uint32_t>(d);
      break;
    }
  return libres;
}

AccionBoton accion_guardar(const Panel& p, const EdicionEquipo& ficha) {
  const auto* r = p.estado.valor();
  std::optional<std::string> nombre;
  if (ficha.nombre_nuevo != ficha.nombre) nombre = ficha.nombre_nuevo;
  auto ordenadas = [](std::vector<std::uint32_t> v) {
    std::sort(v.begin(), v.end());
    return v;
  };
  std::optional<std::string> etiquetas;
  // Sorted copies are compared, so ticking labels in another order, {3,1} against {1,3}, is no
  // change.
  if (ordenadas(ficha.etiquetas) != ordenadas(ficha.etiquetas_al_abrir)) {
    static const std::vector<proto::EtiquetaRed> ninguno;
    etiquetas = unir(proto::nombres_de_etiquetas(ficha.etiquetas, r ? r->catalogo : ninguno), ",");
  }
  std::optional<Ipv4Elegida> ipv4;
  bool ipv4_mala = false;
  // An emptied field becomes an explicit request for no address, while an untouched one leaves
  // ipv4 unset. Without loaded state a changed address cannot be checked and blocks saving.
  if (ficha.ipv4 != ficha.ipv4_al_abrir) {
    const auto c = r ? comprobar_ipv4(ficha.ipv4, *r, ficha.llave) : ComprobacionIpv4{ComprobacionIpv4::Tipo::NoEsIpv4, {}, 0};
    if (c.tipo == ComprobacionIpv4::Tipo::Vacia) ipv4 = Ipv4Elegida{Ipv4Elegida::Tipo::Ninguna, 0};
    else if (c.tipo == ComprobacionIpv4::Tipo::Libre) ipv4 = Ipv4Elegida{Ipv4Elegida::Tipo::Fija, c.direccion};
    else ipv4_mala = true;
  }
  if (ficha.nombre_nuevo.empty()) return AccionBoton::inactiva("Escribe un nombre.");
  if (auto aviso = aviso_de_alcance(p, ficha.etiquetas)) return AccionBoton::inactiva(*aviso);
  if (ipv4_mala) return AccionBoton::inactiva("Revisa la IPv4.");
  if (!nombre && !etiquetas && !ipv4) return AccionBoton::inactiva();
  // The old name identifies the device; a new one travels inside the changes.
  return AccionBoton::activa(
      MensajePanel::Pedir{Operacion::GuardarEquipo{ficha.nombre, CambiosEquipo{nombre, etiquetas, ipv4}}});
}

}  // namespace panel
