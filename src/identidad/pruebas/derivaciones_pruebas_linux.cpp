// Las derivaciones de identidad, con b3sum de Debian como oráculo de BLAKE3
// (un programa de Linux: en Windows estas pruebas no tienen oráculo).

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "identidad/derivaciones.hpp"
#include "tavro/direccion_ip.hpp"
#include "tavro/hex.hpp"
#include "tavro/textos_fijos.hpp"

namespace tavro::identidad {
namespace {

// b3sum --derive-key sobre un archivo con el material.
std::string oraculo(std::string_view contexto, std::span<const std::uint8_t> material, std::size_t largo) {
  // Un archivo por llamada y proceso: ctest ejecuta los casos en paralelo.
  static int llamadas = 0;
  const std::string ruta = ::testing::TempDir() + "material-b3sum-" + std::to_string(::getpid()) + "-" +
                           std::to_string(++llamadas);
  {
    std::ofstream f(ruta, std::ios::binary | std::ios::trunc);
    f.write(reinterpret_cast<const char*>(material.data()), static_cast<std::streamsize>(material.size()));
  }
  const std::string orden = "b3sum --no-names --length " + std::to_string(largo) + " --derive-key '" +
                            std::string(contexto) + "' '" + ruta + "'";
  FILE* p = ::popen(orden.c_str(), "r");
  if (p == nullptr) return "sin b3sum";
  std::array<char, 256> b{};
  std::string salida;
  while (std::fgets(b.data(), b.size(), p)) salida += b.data();
  ::pclose(p);
  std::remove(ruta.c_str());
  while (!salida.empty() && (salida.back() == '\n' || salida.back() == ' ')) salida.pop_back();
  return salida;
}

std::vector<std::uint8_t> material(std::size_t n, std::uint8_t semilla) {
  std::vector<std::uint8_t> v(n);
  for (std::size_t i = 0; i < n; ++i) v[i] = static_cast<std::uint8_t>(semilla + i * 31);
  return v;
}

TEST(Derivaciones, CadaContextoCoincideConB3sum) {
  const std::string_view contextos[] = {
      textos::CONTEXTO_DECLARACION, textos::CONTEXTO_NODO_MERKLE, textos::CONTEXTO_ID_RED,
      textos::CONTEXTO_IPV6_EQUIPO, textos::CONTEXTO_HUELLA,      textos::CONTEXTO_RENOVACION,
      textos::CONTEXTO_RESPALDO,    textos::CONTEXTO_ANILLO,
  };
  std::set<std::string_view> distintos(std::begin(contextos), std::end(contextos));
  distintos.insert(textos::DOMINIO_DE_FIRMA);
  EXPECT_EQ(distintos.size(), 9u);
  for (auto c : contextos) {
    for (char ch : c) EXPECT_TRUE(ch >= 0x20 && ch < 0x7f) << c;
    const auto m = material(64, static_cast<std::uint8_t>(c.size()));
    EXPECT_EQ(a_hex(derivar(c, m)), oraculo(c, m, 32)) << c;
  }
}

TEST(Derivaciones, FuncionesDePropositoSobreSuMaterial) {
  const auto raiz = material(32, 1);
  const auto equipo = material(32, 2);
  const auto id = id_de_red(raiz);
  EXPECT_EQ(a_hex(id), oraculo(textos::CONTEXTO_ID_RED, raiz, 32));

  std::vector<std::uint8_t> red_y_equipo(id.begin(), id.end());
  red_y_equipo.insert(red_y_equipo.end(), equipo.begin(), equipo.end());
  const auto ip = ipv6_de_equipo(id, equipo);
  EXPECT_EQ(ip[0], 0xfd);
  EXPECT_EQ(a_hex(std::span(ip).subspan(1, 5)), a_hex(std::span(id).first(5)));
  EXPECT_EQ(a_hex(std::span(ip).subspan(6)), oraculo(textos::CONTEXTO_IPV6_EQUIPO, red_y_equipo, 10));

  EXPECT_EQ(a_hex(bytes_de_huella(equipo)), oraculo(textos::CONTEXTO_HUELLA, equipo, 4));
  EXPECT_EQ(a_hex(comprobacion_de_respaldo(raiz)), oraculo(textos::CONTEXTO_RESPALDO, raiz, 2));
  const auto r = oraculo(textos::CONTEXTO_RENOVACION, equipo, 2);
  const auto h = valor_de_renovacion(equipo);
  EXPECT_EQ(a_hex(std::array<std::uint8_t, 2>{static_cast<std::uint8_t>(h), static_cast<std::uint8_t>(h >> 8)}), r);

  std::vector<std::uint8_t> anillo(id.begin(), id.end());
  anillo.push_back(2);
  anillo.insert(anillo.end(), equipo.begin(), equipo.end());
  EXPECT_EQ(a_hex(hash_de_anillo(id, 2, equipo)), oraculo(textos::CONTEXTO_ANILLO, anillo, 32));

  const std::vector<std::uint8_t> hoja{0x00};
  EXPECT_EQ(a_hex(derivacion_de_nodo_merkle().agregar_byte(0).terminar()),
            oraculo(textos::CONTEXTO_NODO_MERKLE, hoja, 32));
}

TEST(Derivaciones, RedYDirecciones) {
  const auto raiz_a = material(32, 10), raiz_b = material(32, 11), equipo = material(32, 12);
  const auto a = id_de_red(raiz_a);
  EXPECT_EQ(a, id_de_red(raiz_a));
  EXPECT_NE(a, id_de_red(raiz_b));
  const auto pa = prefijo_de_red(a);
  EXPECT_EQ(pa[0], 0xfd);
  // Rotar la red cambia la dirección aunque el equipo sea el mismo.
  const auto ia = ipv6_de_equipo(a, equipo), ib = ipv6_de_equipo(id_de_red(raiz_b), equipo);
  EXPECT_NE(ia, ib);
  for (std::size_t i = 0; i < 6; ++i) EXPECT_EQ(ia[i], pa[i]);
  EXPECT_NE(ipv6_de_equipo(a, material(32, 13)), ia);
}

// El /48 y el servidor de nombres salen de una sola cuenta, la que usan el
// proceso de red y el monitor: fd, los 5 primeros bytes del id de red, ceros
// y ::53 en el último byte.
TEST(Derivaciones, PrefijoYServidorDeNombres) {
  Bytes32 id{};
  const std::uint8_t cabeza[] = {0x12, 0x34, 0x56, 0x78, 0x9a, 0xbc};
  std::copy(std::begin(cabeza), std::end(cabeza), id.begin());
  EXPECT_EQ(DireccionIp::v6(direccion_de_prefijo(id)).texto(), "fd12:3456:789a::");
  EXPECT_EQ(DireccionIp::v6(servidor_de_nombres(id)).texto(), "fd12:3456:789a::53");
  const auto prefijo = prefijo_de_red(id);
  const auto servidor = servidor_de_nombres(id);
  EXPECT_TRUE(std::equal(prefijo.begin(), prefijo.end(), servidor.begin()));
  EXPECT_TRUE(std::all_of(servidor.begin() + 6, servidor.end() - 1, [](std::uint8_t b) { return b == 0; }));
  // Dos redes, dos servidores.
  Bytes32 otro = id;
  otro[4] ^= 1;
  EXPECT_NE(servidor_de_nombres(otro), servidor);
  otro = id;
  otro[5] ^= 1;  // fuera del prefijo: el mismo servidor
  EXPECT_EQ(servidor_de_nombres(otro), servidor);
}

}  // namespace
}  // namespace tavro::identidad
