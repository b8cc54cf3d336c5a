// El servidor de la API en su tubería con nombre, con un cliente que escribe
// y lee tramas con plazo por la tubería misma.

#include <windows.h>

#include <gtest/gtest.h>

#include "api/pruebas/servicio_en_hilo.hpp"
#include "proto/trama.hpp"
#include "tavro_pruebas/carpeta_temporal.hpp"
#include "tavro_pruebas/wine.hpp"
#include "tavro_windows/tuberia.hpp"

namespace tavro::api {
namespace {

using namespace std::chrono_literals;

std::string nombre_unico() {
  return "\\\\.\\pipe\\tavro-api-prueba-" + std::to_string(::GetCurrentProcessId()) + "-" +
         std::to_string(::GetTickCount64());
}

// Un intercambio por una conexión nueva: la respuesta, o nada si el servidor
// cerró sin contestar.
std::optional<proto::RespuestaApi> intercambio(const std::string& nombre, const proto::Bytes& trama) {
  auto cliente = windows::abrir_tuberia_cliente(nombre, 5s);
  if (!cliente.ok()) {
    ADD_FAILURE() << cliente.error().texto();
    return std::nullopt;
  }
  if (!windows::escribir_con_plazo(*cliente, trama, 5s).ok()) return std::nullopt;
  proto::Bytes recibidos;
  for (;;) {
    std::uint8_t b[4096];
    auto n = windows::leer_con_plazo(*cliente, b, 5s);
    if (!n.ok() || *n == 0) break;
    recibidos.insert(recibidos.end(), b, b + *n);
    if (auto r = apoyo::respuesta_en(recibidos)) return r;
  }
  return std::nullopt;
}

class ServidorWin : public ::testing::Test {
 protected:
  ServidorWin() {
    configuracion_ = Configuracion::con_directorio(carpeta_.ruta() / "datos");
    configuracion_.api = nombre_unico();
  }
  tavro::pruebas::CarpetaTemporal carpeta_;
  Configuracion configuracion_;
  apoyo::ServicioEnSuHilo servicio_;
};

TEST_F(ServidorWin, EstadoYPeticionVaciaPorLaTuberia) {
  ASSERT_TRUE(servicio_.arrancar(configuracion_));
  proto::PeticionApi estado;
  estado.peticion.poner<proto::TipoPeticion::Estado>(true);
  const auto r = intercambio(configuracion_.api, proto::codificar_trama(estado));
  // Sin suplantación del cliente la petición se cierra sin respuesta.
  if (!r && tavro::pruebas::version_de_wine()) GTEST_SKIP() << "Wine no deja suplantar al cliente de la tubería";
  ASSERT_TRUE(r.has_value());
  EXPECT_EQ(r->red, "casa");
  // El cliente corre con la cuenta del servicio: administrador.
  EXPECT_EQ(r->dominio, "admin");
  const auto vacia = intercambio(configuracion_.api, proto::Bytes{0, 0, 0, 0});
  ASSERT_TRUE(vacia.has_value());
  EXPECT_EQ(vacia->error, "petición vacía");
  EXPECT_EQ(servicio_.vistas().size(), 1u);
}

TEST_F(ServidorWin, UnSegundoServidorConElMismoNombreNoAbre) {
  TAVRO_OMITIR_BAJO_WINE(tavro::pruebas::Facilidad::primera_instancia_de_tuberia);
  ASSERT_TRUE(servicio_.arrancar(configuracion_));
  apoyo::ServicioEnSuHilo segundo;
  EXPECT_FALSE(segundo.arrancar(configuracion_));
}

}  // namespace
}  // namespace tavro::api
