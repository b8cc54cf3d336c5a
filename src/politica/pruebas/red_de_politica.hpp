#pragma once
// Una red de prueba con política: cuatro equipos con etiquetas y direcciones,
// y reglas que se cambian caso a caso. Los ids y las IPv6 salen del estado
// (son derivaciones); lo que cada prueba fija a mano es qué debe quedar.

#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "identidad/pruebas/red_de_prueba.hpp"
#include "proto/regla.hpp"
#include "tavro/direccion_ip.hpp"

// Para leer los fallos.
namespace proto {
inline void PrintTo(const ServicioRegla& s, std::ostream* o) { *o << s.fmt(); }
}  // namespace proto
namespace tavro {
inline void PrintTo(const DireccionIp& d, std::ostream* o) { *o << d.texto(); }
}  // namespace tavro

namespace tavro::politica::prueba {

// Direcciones en el orden del tipo: las IPv6 derivadas no tienen un orden
// que se pueda escribir a mano.
inline std::vector<DireccionIp> ordenadas(std::vector<DireccionIp> v) {
  std::sort(v.begin(), v.end());
  return v;
}

using namespace identidad::prueba;
using proto::Extremo;
using proto::ReglaAcceso;
using proto::ServicioRegla;

inline constexpr std::uint32_t OFICINA = 1;
inline constexpr std::uint32_t SERVIDORES = 2;

using Rangos = std::vector<std::pair<std::uint16_t, std::uint16_t>>;

inline proto::ListaPuertos puertos(const Rangos& r) {
  proto::ListaPuertos l;
  for (auto [d, h] : r) l.push_back({d, h});
  return l;
}
inline ServicioRegla tcp(const Rangos& r = {}) { return ServicioRegla::tcp(puertos(r)); }
inline ServicioRegla udp(const Rangos& r = {}) { return ServicioRegla::udp(puertos(r)); }

class RedDePolitica {
 public:
  RedDePrueba red;
  identidad::EstadoRed estado = red.vacio();
  Llaves pc = llaves(10), nas = llaves(11), movil = llaves(12), viejo = llaves(13);

  RedDePolitica() {
    aplicar(red.doc());
    miembro(pc, "pc", {OFICINA}, ip(10, 8, 0, 10));
    miembro(nas, "nas", {SERVIDORES}, ip(10, 8, 0, 11));
    miembro(movil, "movil", {OFICINA}, 0);
    // Caducado mucho antes de T: ninguna regla lo ve.
    auto m = red.miembro(viejo, "viejo");
    m.etiquetas = {OFICINA};
    m.ipv4 = ip(10, 8, 0, 13);
    m.emitido = T - 100000;
    m.caduca = T - 50000;
    aplicar(firmar(identidad::TipoDeclaracion::miembro, m, red.raiz), T - 60000);
  }

  void aplicar(const proto::Firmado& f, std::uint64_t t = T) {
    const auto r = estado.aplicar_declaracion(f, t);
    ASSERT_TRUE(r.ok()) << r.error().texto();
  }

  void miembro(const Llaves& l, std::string nombre, std::vector<std::uint32_t> etiquetas, std::uint32_t ipv4,
               std::uint64_t serie = 1) {
    auto m = red.miembro(l, std::move(nombre), serie);
    m.etiquetas = std::move(etiquetas);
    m.ipv4 = ipv4;
    aplicar(firmar(identidad::TipoDeclaracion::miembro, m, red.raiz));
  }

  // Firma una política nueva (la versión crece en cada llamada).
  void politica(const std::vector<ReglaAcceso>& reglas, bool solo_cerrar_local = false, bool ocultar = false) {
    auto p = red.politica(++version_);
    p.etiquetas = {proto::EtiquetaRed{OFICINA, "oficina"}, proto::EtiquetaRed{SERVIDORES, "servidores"}};
    for (const auto& r : reglas) p.reglas.push_back(r.a_regla());
    p.solo_cerrar_local = solo_cerrar_local;
    if (ocultar) {
      p.ajustes = proto::Ajustes{};
      p.ajustes->ocultar_equipos = true;
    }
    aplicar(firmar(identidad::TipoDeclaracion::politica, p, red.raiz));
  }

  void revocar(const Llaves& l) { aplicar(firmar(identidad::TipoDeclaracion::revocacion, red.revocacion(l), red.raiz)); }

  // Las reglas de las tablas de casos; el grupo de cada una sale de su orden.
  //   0 oficina → servidores  tcp/22,80   (y la 4 se junta con ella)
  //   1 @pc → @nas            udp/53
  //   2 * → servidores        icmp
  //   3 servidores → *        tcp/8000-8100
  //   4 @movil → servidores   tcp/22,80
  //   5 * → @pc               todo
  std::vector<ReglaAcceso> reglas_de_oficina() const {
    return {
        {Extremo::de_etiqueta(OFICINA), Extremo::de_etiqueta(SERVIDORES), tcp({{22, 22}, {80, 80}})},
        {Extremo::de_equipo(pc.publica), Extremo::de_equipo(nas.publica), udp({{53, 53}})},
        {Extremo::todos(), Extremo::de_etiqueta(SERVIDORES), ServicioRegla::icmp()},
        {Extremo::de_etiqueta(SERVIDORES), Extremo::todos(), tcp({{8000, 8100}})},
        {Extremo::de_equipo(movil.publica), Extremo::de_etiqueta(SERVIDORES), tcp({{22, 22}, {80, 80}})},
        {Extremo::todos(), Extremo::de_equipo(pc.publica), ServicioRegla::todo()},
    };
  }

  DireccionIp v6(const Llaves& l) const { return DireccionIp::v6(estado.ipv6_de_equipo(l.publica)); }
  static DireccionIp v4(std::uint8_t d) { return DireccionIp::v4(10, 8, 0, d); }

 private:
  std::uint64_t version_ = 0;
};

}  // namespace tavro::politica::prueba
