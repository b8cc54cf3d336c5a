/*
 * Converts an access rule between its message form, where each field may be absent, and the
 * checked form with two endpoints and a service. Reading is strict and stops at the first missing
 * or rejected field. Writing fills all three fields, so its output passes the presence checks on
 * the way back.
 */
#include "proto/regla.hpp"

#include "entrada_invalida.hpp"

namespace proto {

namespace {

constexpr std::string_view INCOMPLETA = "regla incompleta (¿firmada por una versión anterior a 0.1?)";

}  // namespace

tavro::Resultado<ReglaAcceso> ReglaAcceso::desde_regla(const Regla& regla) {
  // Each field is tested before it is dereferenced, in a fixed order: a rule with a bad `desde`
  // and no `hacia` reports the error of `desde`.
  if (!regla.desde) return datos_invalidos(INCOMPLETA);
  TAVRO_PROBAR(Extremo desde, Extremo::desde_selector(*regla.desde));
  if (!regla.hacia) return datos_invalidos(INCOMPLETA);
  TAVRO_PROBAR(Extremo hacia, Extremo::desde_selector(*regla.hacia));
  if (!regla.servicio) return datos_invalidos(INCOMPLETA);
  const auto& tipo = regla.servicio->tipo;
  ServicioRegla servicio;
  switch (tipo.tipo()) {
    case TipoServicio::Todo: servicio = ServicioRegla::todo(); break;
    case TipoServicio::Icmp: servicio = ServicioRegla::icmp(); break;
    case TipoServicio::Tcp: {
      // Ports that cannot be turned into ranges reject the whole rule, so it is not kept with a
      // different set of ports.
      TAVRO_PROBAR(ListaPuertos puertos, rangos_desde_puertos(tipo.de<TipoServicio::Tcp>()));
      servicio = ServicioRegla::tcp(std::move(puertos));
      break;
    }
    case TipoServicio::Udp: {
      TAVRO_PROBAR(ListaPuertos puertos, rangos_desde_puertos(tipo.de<TipoServicio::Udp>()));
      servicio = ServicioRegla::udp(std::move(puertos));
      break;
    }
    case TipoServicio::Ninguno: return datos_invalidos("servicio de una forma desconocida");
  }
  return ReglaAcceso{desde, hacia, std::move(servicio)};
}

Regla ReglaAcceso::a_regla() const {
  Regla r;
  r.desde = desde.a_selector();
  r.hacia = hacia.a_selector();
  Servicio s;
  switch (servicio.tipo) {
    case ServicioRegla::Tipo::Todo: s.tipo.poner<TipoServicio::Todo>(); break;
    case ServicioRegla::Tipo::Icmp: s.tipo.poner<TipoServicio::Icmp>(); break;
    case ServicioRegla::Tipo::Tcp: s.tipo.poner<TipoServicio::Tcp>(a_puertos(servicio.puertos)); break;
    case ServicioRegla::Tipo::Udp: s.tipo.poner<TipoServicio::Udp>(a_puertos(servicio.puertos)); break;
  }
  r.servicio = std::move(s);
  return r;
}

}  // namespace proto
