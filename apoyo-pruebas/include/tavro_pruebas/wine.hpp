#pragma once
// Pruebas de los motores Win32 bajo Wine. Wine implementa tuberías con nombre,
// SID, descriptores, el administrador de servicios y los objetos de trabajo,
// pero no todo: una prueba que necesita lo que falta se omite bajo Wine con un
// motivo que nombra la facilidad, y en un Windows de verdad corre igual.
//
//   TEST(Filtros, ...) {
//     TAVRO_OMITIR_BAJO_WINE(tavro::pruebas::Facilidad::plataforma_de_filtrado);
//     ...
//   }

#include <optional>
#include <string>
#include <string_view>

#include <gtest/gtest.h>

namespace tavro::pruebas {

// Lo que Wine no implementa y los motores Win32 usan.
enum class Facilidad {
  plataforma_de_filtrado,  // la plataforma de filtrado de Windows (WFP)
  appcontainer,            // los perfiles y tokens de AppContainer
  lista_de_redes,          // el Network List Manager (perfil de la red)
  regla_de_cortafuegos,    // la regla del cortafuegos por COM (INetFwPolicy2)
  // Los descriptores de los archivos: Wine no guarda el que se pide ni cambia
  // el dueño; los deriva del dueño y el modo de Unix (el usuario, SYSTEM y
  // Todos según los bits). Las negativas por permisos abiertos sí se prueban.
  descriptores_de_archivo,
  // FILE_FLAG_FIRST_PIPE_INSTANCE: Wine lo acepta y no rechaza la segunda.
  primera_instancia_de_tuberia,
  // ChangeServiceConfig2W más allá de la descripción y las acciones de fallo:
  // fallos sin caída, tipo de SID y privilegios requeridos.
  configuracion_de_servicio,
  // Un socket UDP asociado a otra dirección de loopback (127.0.0.2): Wine lo
  // asocia a la interfaz y lo que envía sale desde 127.0.0.1.
  origen_de_loopback,
};

// Nombre de la facilidad para los mensajes.
std::string_view nombre(Facilidad facilidad);

// La versión de Wine si el proceso corre bajo Wine (ntdll exporta
// `wine_get_version`); vacío en Windows de verdad y en Linux.
std::optional<std::string> version_de_wine();

// El motivo para omitir una prueba que necesita `facilidad`: solo bajo Wine.
std::optional<std::string> motivo_para_omitir(Facilidad facilidad);

}  // namespace tavro::pruebas

// Omite la prueba en curso bajo Wine si necesita `facilidad`. Va en el cuerpo
// de la prueba (o del SetUp), porque GTEST_SKIP vuelve de la función.
#define TAVRO_OMITIR_BAJO_WINE(facilidad)                                                \
  do {                                                                                    \
    if (const auto tavro_motivo_ = ::tavro::pruebas::motivo_para_omitir(facilidad)) \
      GTEST_SKIP() << *tavro_motivo_;                                                     \
  } while (false)
