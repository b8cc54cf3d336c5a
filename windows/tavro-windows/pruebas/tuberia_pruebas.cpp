/*
 * Checks the pipe helpers without a running service: the access list on the API pipe, the
 * conversion of a deadline to milliseconds, the panel pipe names and the private pairs. The pair
 * tests push bytes from one end to the other, so a read on `servidor` sees what was written on
 * `cliente` and the reverse. The tests share no state; those that need pairs create their own.
 */
#include <gtest/gtest.h>

#include "tavro_windows/tuberia.hpp"

namespace tavro::windows {
namespace {

using namespace std::chrono_literals;

// The span only points into `s`. A temporary such as `bytes("hola")` works because the string
// lives until the end of the full call expression; keeping the span longer would leave it
// dangling.
std::span<const std::uint8_t> bytes(const std::string& s) {
  return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

TEST(Tuberia, DescriptorDeLaApiSinCrearInstancias) {
  auto usuario = Sid::de_texto("S-1-5-18");
  ASSERT_TRUE(usuario.ok());
  auto d = descriptor_de_tuberia_api(*usuario);
  ASSERT_TRUE(d.ok());
  auto l = leer_dacl(d->dacl());
  ASSERT_TRUE(l.ok());
  ASSERT_EQ(l->admitidos.size(), 2u);
  EXPECT_EQ(l->admitidos[0].mascara, GENERICO_TODO);
  EXPECT_EQ(l->admitidos[1].sid.texto_o_vacio(), "S-1-5-11");
  // Lee y escribe, pero sin FILE_CREATE_PIPE_INSTANCE (ni GENERIC_WRITE, que lo incluye).
  EXPECT_EQ(l->admitidos[1].mascara, 0x12019Bu);
  EXPECT_EQ(l->admitidos[1].mascara & 0x4u, 0u);
  EXPECT_EQ(l->admitidos[1].mascara & GENERICO_ESCRITURA, 0u);
  // Offset 9 skips the 8-byte ACL header and the type byte of the first entry, landing on that
  // entry's flags byte.
  EXPECT_EQ(d->dacl()[8 + 1], 0);  // sin herencia
}

TEST(Tuberia, MilisegundosDelPlazo) {
  EXPECT_EQ(milisegundos_de_plazo(std::nullopt), 0xFFFFFFFFu);
  EXPECT_EQ(milisegundos_de_plazo(1500ms), 1500u);
  // Fractions are cut, not rounded: 2,999,999 ns gives 2.
  EXPECT_EQ(milisegundos_de_plazo(std::chrono::nanoseconds(2'999'999)), 2u);
  // Sixty days are 5,184,000,000 ms, beyond 32 bits, so the result stops at 0xFFFFFFFE. 0xFFFFFFFF
  // means no deadline, and a finite wait must not become endless.
  EXPECT_EQ(milisegundos_de_plazo(std::chrono::hours(24 * 60)), 0xFFFFFFFEu);
  EXPECT_EQ(milisegundos_de_plazo(std::chrono::milliseconds(0xFFFFFFFFll)), 0xFFFFFFFEu);
}

TEST(Tuberia, NombresDelPanel) {
  const std::string id = "0123456789abcdef0123456789abcdef";
#if defined(_WIN32)
  EXPECT_EQ(nombre_tuberia_del_panel(id, 'e'), "\\\\.\\pipe\\tavro-panel-" + id + "-e");
#else
  EXPECT_EQ(nombre_tuberia_del_panel(id, 'r'), "tavro-panel-" + id + "-r");
#endif
}

TEST(Tuberia, ParPrivadoConPlazo) {
  auto par = crear_par_de_tuberias();
  ASSERT_TRUE(par.ok()) << par.error().texto();
  std::array<std::uint8_t, 16> bufer{};
  // Nadie escribe: vence el plazo.
  auto vencido = leer_con_plazo(par->servidor, bufer, 50ms);
  ASSERT_FALSE(vencido.ok());
  EXPECT_EQ(vencido.error().texto(), "el servicio no respondió a tiempo");
  EXPECT_EQ(vencido.error().categoria(), Categoria::plazo_agotado);
  // En los dos sentidos, con y sin plazo.
  auto escrito = escribir_con_plazo(par->cliente, bytes("hola"), 1s);
  ASSERT_TRUE(escrito.ok()) << escrito.error().texto();
  EXPECT_EQ(*escrito, 4u);
  auto leido = leer_con_plazo(par->servidor, bufer, std::nullopt);
  ASSERT_TRUE(leido.ok()) << leido.error().texto();
  EXPECT_EQ(std::string(bufer.begin(), bufer.begin() + *leido), "hola");
  ASSERT_TRUE(escribir_con_plazo(par->servidor, bytes("adiós"), 1s).ok());
  leido = leer_con_plazo(par->cliente, bufer, 1s);
  ASSERT_TRUE(leido.ok());
  EXPECT_EQ(std::string(bufer.begin(), bufer.begin() + *leido), "adiós");
}

TEST(Tuberia, DosParesSonIndependientes) {
  auto a = crear_par_de_tuberias();
  auto b = crear_par_de_tuberias();
  ASSERT_TRUE(a.ok() && b.ok());
  ASSERT_TRUE(escribir_con_plazo(a->cliente, bytes("a"), 1s).ok());
  std::array<std::uint8_t, 4> bufer{};
  // Lo escrito en un par no aparece en el otro.
  EXPECT_FALSE(leer_con_plazo(b->servidor, bufer, 20ms).ok());
  EXPECT_TRUE(leer_con_plazo(a->servidor, bufer, 1s).ok());
}

}  // namespace
}  // namespace tavro::windows
