/*
 * Opens the encrypted key at a path and returns its seed only if its public key may sign for the
 * given network. The file is checked first, then the phrase is read, the key decrypted and its
 * public half compared with the state.
 */
#include "llave/firmante.hpp"

#include <fmt/format.h>

#include "identidad/firma.hpp"
#include "identidad/tiempo.hpp"
#include "llave/archivos.hpp"
#include "tavro/ruta.hpp"

namespace tavro::llave {

Resultado<Secreto> cargar_llave_firmante(const identidad::EstadoRed& estado, const std::filesystem::path& ruta,
                                         FuentesFrase& fuentes, std::uint64_t t) {
  const std::string texto = texto_de_ruta(ruta);
  // Antes de la frase: sin llave no tiene sentido pedirla.
  if (!es_archivo_normal(ruta))
    return Error::con_codigo(fmt::format("este equipo no tiene la llave para firmar ({} no existe)", texto), 3);
  TAVRO_PROBAR(const Secreto frase, leer_frase(false, fuentes));
  TAVRO_PROBAR(Secreto semilla, descifrar_llave(ruta, frase.bytes()));
  // This check must come before the fixed 32-byte span below, which requires exactly that size.
  if (semilla.size() != 32) return Error::mensaje(fmt::format("{} no contiene una llave válida", texto));
  const auto publica = identidad::publica_de_semilla(std::span<const std::uint8_t, 32>(semilla.data(), 32));
  // The root is accepted whatever the time; an administrator must be in force at t.
  if (publica == estado.raiz() || estado.admin_vigente(publica, t) != nullptr) return semilla;
  return Error::con_codigo(fmt::format("la llave {} no es la raíz de esta red ni un administrador vigente", texto), 2);
}

Resultado<Secreto> cargar_llave_firmante(const identidad::EstadoRed& estado, const std::filesystem::path& ruta) {
  return cargar_llave_firmante(estado, ruta, fuentes_del_proceso(), identidad::ahora_unix());
}

}  // namespace tavro::llave
