/*
 * Builds starting panels and messages for the update tests, and runs tables of cases over them.
 * For each row, preparar makes a fresh Panel, correr sends it one mensaje and compares the
 * returned Encargo with esperado, and comprobar then looks at the panel. Panels get their network
 * state through actualizar, so the real handler fills it in. In pedir the Pedir message has to go
 * first, because a phrase that arrives with no pending operation is dropped.
 */
#pragma once
// Estados de partida de las pruebas de la actualización: un panel sin
// respuesta y uno con la respuesta de estado de una red pequeña (tres equipos
// y este, dos etiquetas) que administra la llave raíz.

#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "panel/panel.hpp"

namespace panel::prueba {

inline ClienteServicio cliente() { return {"/opt/tavro/tavro", std::nullopt, std::string("/run/tavro/tavro.sock")}; }

// llave(2) is 32 bytes of value 2, so the numbers used in respuesta double as recognisable keys:
// nas is 2 and este is 4.
inline Bytes llave(std::uint8_t n) { return Bytes(32, n); }

inline proto::EquipoApi equipo(std::string nombre, std::uint8_t n, std::vector<std::uint32_t> etiquetas,
                               std::string ipv4 = {}, bool yo = false) {
  proto::EquipoApi e;
  e.nombre = std::move(nombre);
  e.equipo = llave(n);
  e.etiquetas = std::move(etiquetas);
  e.ipv4 = std::move(ipv4);
  e.yo = yo;
  return e;
}

inline proto::RespuestaApi respuesta(bool gestionado = false) {
  proto::RespuestaApi r;
  r.red = "casa";
  r.rol = proto::RolDeEquipo::AdminPrincipal;
  r.gestionado = gestionado;
  r.catalogo = {{5, "oficina"}, {3, "servidores"}};
  r.equipos = {equipo("portatil", 1, {5}, "10.0.0.2"), equipo("nas", 2, {3, 5}, "10.0.0.3"),
               equipo("movil", 3, {}, ""), equipo("este", 4, {}, "", true)};
  return r;
}

inline Panel con_estado(bool gestionado = false) {
  Panel p(cliente());
  (void)p.actualizar(MensajePanel::Estado{Respuesta<proto::RespuestaApi>::bien(respuesta(gestionado))});
  return p;
}

inline TextoSecreto secreto(std::string s) { return TextoSecreto(std::move(s)); }

// Pide una operación y escribe sus frases.
inline void pedir(Panel& p, Operacion op, std::string frase = {}, std::string nueva = {}, std::string repetir = {}) {
  (void)p.actualizar(MensajePanel::Pedir{std::move(op)});
  (void)p.actualizar(MensajePanel::Frase{secreto(std::move(frase))});
  (void)p.actualizar(MensajePanel::FraseNueva{secreto(std::move(nueva))});
  (void)p.actualizar(MensajePanel::RepetirFrase{secreto(std::move(repetir))});
}

inline tavro::EventoElevado salida(proto::SalidaPanel s) { return {tavro::EventoElevado::Salida{std::move(s)}}; }
// T is named by the caller and V is deduced, so callers write std::string("a"): a bare literal
// would be passed on as a char pointer.
template <proto::TipoSalida T, class V>
tavro::EventoElevado salida_de(V v) {
  proto::SalidaPanel s;
  s.salida.poner<T>(std::move(v));
  return salida(std::move(s));
}
inline tavro::EventoElevado fin(std::optional<std::string> error = std::nullopt) {
  return {tavro::EventoElevado::Fin{std::move(error)}};
}

// Una fila de las tablas de la actualización.
struct Caso {
  std::string nombre;
  // A recipe and not a finished panel, so the rows can also be built just to read their messages.
  std::function<Panel()> preparar;
  MensajePanel mensaje;
  Encargo esperado;
  std::function<void(const Panel&)> comprobar;
};

inline Panel vacio() { return Panel(cliente()); }
// con_estado cannot stand in a row itself: a pointer to it loses the default argument and no
// longer fits std::function<Panel()>.
inline Panel estado() { return con_estado(); }
inline void nada(const Panel&) {}

inline void correr(std::vector<Caso>& casos) {
  for (auto& c : casos) {
    SCOPED_TRACE(c.nombre);
    Panel p = c.preparar();
    Encargo e = p.actualizar(c.mensaje);
    // EXPECT lets the loop go on after a mismatch, and an ASSERT inside comprobar leaves just that
    // function, so the later rows still run.
    EXPECT_TRUE(e == c.esperado);
    c.comprobar(p);
  }
}

}  // namespace panel::prueba
