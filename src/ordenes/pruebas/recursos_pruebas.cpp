// La lista de `recursos` a partir de la respuesta del servicio.

#include <gtest/gtest.h>

#include <fmt/format.h>

#include "ordenes/recursos.hpp"

namespace tavro::ordenes {
namespace {

// An empty answer yields just the hint: no header row and no IPv4 note.
TEST(TextoDeRecursos, SinRecursosSoloLaPista) {
  EXPECT_EQ(texto_de_recursos({}),
            "No hay recursos en la red («tavro red recurso NOMBRE IPV4 --via EQUIPO» declara uno).\n");
}

TEST(TextoDeRecursos, ColumnasEstadosIpv6YEquiposSinIpv4) {
  proto::RespuestaApi r;
  r.catalogo = {proto::EtiquetaRed{1, "oficina"}};
  // nullopt means the gateway reported nothing, so visto stays empty. 9 is outside the listed 1 to
  // 5 and must fall back to «sin comprobar» instead of failing.
  const struct {
    std::optional<std::int32_t> estado;
    const char* texto;
  } estados[] = {{std::nullopt, "sin datos de la pasarela"},
                 {1, "responde"},
                 {2, "no responde"},
                 {3, "la pasarela no tiene ruta a él"},
                 {4, "la pasarela no tiene IPv4 de Tavro"},
                 {5, "la pasarela no puede serlo (solo Linux)"},
                 {9, "sin comprobar"}};
  for (const auto& e : estados) {
    proto::RecursoApi rec;
    rec.nombre = "impresora";
    rec.ipv4 = "10.8.0.2";
    rec.direccion = "192.168.1.20";
    rec.pasarela_nombre = "pc";
    // Label 1 is in the catalogue and prints as «oficina»; 7 is not, so it prints as its number,
    // «#7».
    rec.etiquetas = {1, 7};
    if (e.estado) {
      rec.visto = proto::RecursoVisto{};
      rec.visto->estado = static_cast<proto::EstadoRecurso>(*e.estado);  // el número del cable
    }
    r.recursos = {rec};
    const auto t = texto_de_recursos(r);
    EXPECT_NE(t.find(fmt::format("{:<16} {:<15} {:<15} {:<16} {:<34} oficina,#7\n", "impresora", "10.8.0.2",
                                 "192.168.1.20", "pc", e.texto)),
              std::string::npos)
        << t;
  }
  // The loop leaves its last resource in r, and visto has a value only because that row carries a
  // state; with the nullopt row last this access would be undefined. The second entry has 4 bytes
  // instead of 16, and the expected line leaves it out.
  r.recursos[0].visto->ipv6 = {proto::Bytes(16, 0), proto::Bytes(4, 1)};
  // Bytes fd, fourteen zeros and 01 print as fd00::1.
  r.recursos[0].visto->ipv6[0][0] = 0xfd;
  r.recursos[0].visto->ipv6[0][15] = 1;
  proto::EquipoApi con, sin;
  con.nombre = "pc";
  con.ipv4 = "10.8.0.1";
  sin.nombre = "movil";
  // Only «movil» lacks an IPv4, so only it may appear in the closing note.
  r.equipos = {con, sin};
  const auto t = texto_de_recursos(r);
  EXPECT_EQ(t.substr(0, t.find('\n') + 1),
            fmt::format("{:<16} {:<15} {:<15} {:<16} {:<34} etiquetas\n", "nombre", "IPv4 Tavro", "dirección real",
                        "vía", "estado"));
  EXPECT_NE(t.find("                 también tiene IPv6 (fd00::1); Tavro llega a él solo vía IPv4\n"),
            std::string::npos)
      << t;
  EXPECT_NE(t.find("\nSe llega a los recursos vía IPv4: solo desde los equipos con IPv4 de Tavro.\n"
                   "Sin IPv4 (no llegan a ellos): movil.\n"),
            std::string::npos);
}

}  // namespace
}  // namespace tavro::ordenes
