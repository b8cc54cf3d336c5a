/*
 * Joins the detected version and a fixed phrase for each feature into the reason for skipping a
 * test; when no version is detected there is no reason, and the test runs.
 */
#include "tavro_pruebas/wine.hpp"

namespace tavro::pruebas {

std::string_view nombre(Facilidad facilidad) {
  switch (facilidad) {
    case Facilidad::plataforma_de_filtrado: return "la plataforma de filtrado (WFP)";
    case Facilidad::appcontainer: return "AppContainer";
    case Facilidad::lista_de_redes: return "el Network List Manager";
    case Facilidad::regla_de_cortafuegos: return "la regla COM del cortafuegos";
    case Facilidad::descriptores_de_archivo: return "los descriptores de seguridad de los archivos";
    case Facilidad::configuracion_de_servicio:
      return "la configuración de seguridad de un servicio (tipo de SID y privilegios requeridos)";
    case Facilidad::primera_instancia_de_tuberia: return "la primera instancia de una tubería (FILE_FLAG_FIRST_PIPE_INSTANCE)";
    case Facilidad::origen_de_loopback:
      return "el origen de un socket UDP asociado a otra dirección de loopback (envía desde 127.0.0.1)";
  }
  // Reached only by a value outside the enumerators listed above.
  return "una facilidad desconocida";
}

std::optional<std::string> motivo_para_omitir(Facilidad facilidad) {
  const auto version = version_de_wine();
  if (!version) return std::nullopt;
  // With version "?" and `appcontainer` this gives "Wine ? no implementa AppContainer"; the tests
  // check both the prefix and the phrase.
  return "Wine " + *version + " no implementa " + std::string(nombre(facilidad));
}

}  // namespace tavro::pruebas
