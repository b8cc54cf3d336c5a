#pragma once
// Una red de prueba para los nombres: dos miembros (uno con IPv4), un recurso
// detrás del que la tiene, y un archivo hosts temporal con líneas propias.

#include <gtest/gtest.h>

#include <string>

#include "identidad/pruebas/red_de_prueba.hpp"
#include "nombres/bloque_hosts.hpp"
#include "tavro/direccion_ip.hpp"
#include "tavro_pruebas/carpeta_temporal.hpp"

namespace tavro::nombres::prueba {

using namespace identidad::prueba;

class RedDeNombres {
 public:
  RedDePrueba red;
  identidad::EstadoRed estado = red.vacio();
  Llaves pc = llaves(10), nas = llaves(11);
  tavro::pruebas::CarpetaTemporal carpeta;
  std::filesystem::path hosts = carpeta / "hosts";
  // Las líneas de otros, con CR LF, que nunca deben cambiar.
  const std::string propias = "127.0.0.1\tlocalhost\r\n192.168.1.5\timpresora-de-casa\r\n";

  RedDeNombres() {
    aplicar(red.doc());
    miembro(pc, "pc", ip(10, 8, 0, 10));
    miembro(nas, "nas", 0);
    aplicar(firmar(identidad::TipoDeclaracion::recurso, red.recurso(7, pc, ip(10, 8, 0, 70)), red.raiz));
    tavro::pruebas::escribir_archivo(hosts, propias);
  }

  void aplicar(const proto::Firmado& f) {
    const auto r = estado.aplicar_declaracion(f, T);
    ASSERT_TRUE(r.ok()) << r.error().texto();
  }
  void miembro(const Llaves& l, std::string nombre, std::uint32_t ipv4, std::uint64_t serie = 1) {
    auto m = red.miembro(l, std::move(nombre), serie);
    m.ipv4 = ipv4;
    aplicar(firmar(identidad::TipoDeclaracion::miembro, m, red.raiz));
  }
  void dominio(const std::string& d, std::uint64_t version) {
    auto r = red.red(version);
    r.dominio = d;
    aplicar(firmar(identidad::TipoDeclaracion::documento, r, red.raiz));
  }

  std::string v6(const Llaves& l) const { return DireccionIp::v6(estado.ipv6_de_equipo(l.publica)).texto(); }
  std::string contenido() const { return tavro::pruebas::leer_todo(hosts); }
  static std::string bloque(const std::vector<std::string>& lineas) {
    std::string b(MARCA_INICIO);
    for (const auto& l : lineas) b += l;
    return b + std::string(MARCA_FIN);
  }
};

}  // namespace tavro::nombres::prueba
