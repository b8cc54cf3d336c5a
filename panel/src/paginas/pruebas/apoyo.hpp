/*
 * Builders that let page tests write a panel, its devices and its policy rules in a few lines.
 * Devices and rule sides are tied together by key: the same seed passed to `llave` and `equipo_de`
 * yields equal bytes, so a side can point at a listed device. The last helper reads back what the
 * simulated controls sent.
 */
#pragma once
// Apoyo de las pruebas de las páginas: un panel con una respuesta de estado,
// los equipos y las reglas de una política escritos en poco espacio.

#include <cstdint>
#include <string>
#include <vector>

#include "estados.hpp"
#include "panel/panel.hpp"

namespace panel::prueba {

inline Panel panel_con(proto::RespuestaApi r) {
  Panel p(cliente());
  p.estado = Lectura<proto::RespuestaApi>(Respuesta<proto::RespuestaApi>(std::move(r)));
  return p;
}

// 32 consecutive bytes from the seed, wrapping past 255: seed 250 gives 250 to 255, then 0, 1 and
// so on. Different seeds never share a key.
inline Bytes llave(std::uint8_t semilla) {
  Bytes b(32);
  for (std::size_t i = 0; i < b.size(); ++i) b[i] = static_cast<std::uint8_t>(semilla + i);
  return b;
}

// The seed goes into the address as decimal digits, so seed 10 gives "fd00::10".
inline proto::EquipoApi equipo_de(std::string nombre, std::uint8_t semilla, std::vector<std::uint32_t> etiquetas = {}) {
  proto::EquipoApi e;
  e.nombre = std::move(nombre);
  e.equipo = llave(semilla);
  e.ipv6 = "fd00::" + std::to_string(semilla);
  e.etiquetas = std::move(etiquetas);
  return e;
}

inline proto::Selector lado_todos() {
  proto::Selector s;
  s.lado.poner<proto::TipoLado::Todos>();
  return s;
}
inline proto::Selector lado_etiqueta(std::uint32_t id) {
  proto::Selector s;
  s.lado.poner<proto::TipoLado::Etiqueta>(id);
  return s;
}
inline proto::Selector lado_equipo(Bytes llave) {
  proto::Selector s;
  s.lado.poner<proto::TipoLado::Equipo>(std::move(llave));
  return s;
}

inline proto::Servicio servicio_todo() {
  proto::Servicio s;
  s.tipo.poner<proto::TipoServicio::Todo>();
  return s;
}
// Pairs are copied in order and unchecked, so a test can also pass reversed or empty ranges.
inline proto::Servicio servicio_tcp(std::vector<std::pair<std::uint32_t, std::uint32_t>> rangos) {
  proto::Servicio s;
  proto::Puertos p;
  for (auto [a, b] : rangos) p.rangos.push_back({a, b});
  s.tipo.poner<proto::TipoServicio::Tcp>(std::move(p));
  return s;
}

// A nullopt leaves that part unset, which is how to build an incomplete rule.
inline proto::Regla regla(std::optional<proto::Selector> desde, std::optional<proto::Selector> hacia,
                          std::optional<proto::Servicio> servicio) {
  proto::Regla r;
  r.desde = std::move(desde);
  r.hacia = std::move(hacia);
  r.servicio = std::move(servicio);
  return r;
}

}  // namespace panel::prueba

#include "telar/simulador.hpp"

namespace panel::prueba {

// Los mensajes del panel que mandaron los controles, en orden.
inline std::vector<MensajePanel> mensajes(const telar::Simulador& s) { return s.mensajes_de<MensajePanel>(); }

}  // namespace panel::prueba
