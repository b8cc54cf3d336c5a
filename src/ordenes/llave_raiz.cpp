/*
 * Turns a passphrase-encrypted key file into its 32-byte seed, held in a Secreto, and derives the
 * public key from that seed. The root variant opens the file through the general one first and
 * then compares public keys, so a wrong key is noticed only after the passphrase has been given.
 */
#include "ordenes/llave_raiz.hpp"

#include <fmt/format.h>

#include "identidad/firma.hpp"
#include "llave/archivos.hpp"
#include "llave/frase.hpp"
#include "tavro/ruta.hpp"

namespace tavro::ordenes {

Resultado<Secreto> abrir_llave_cifrada(const std::filesystem::path& ruta) {
  // Como con la llave de firmar: sin archivo no tiene sentido pedir la frase.
  if (!llave::es_archivo_normal(ruta))
    return Error::con_codigo(fmt::format("este equipo no tiene la llave raíz ({} no existe)", texto_de_ruta(ruta)), 3);
  TAVRO_PROBAR(const Secreto frase, llave::leer_frase(false));
  TAVRO_PROBAR(Secreto semilla, llave::descifrar_llave(ruta, frase.bytes()));
  // semilla_de builds a fixed 32-byte span without looking at the size, so publica_de depends on
  // this check.
  if (semilla.size() != 32)
    return Error::con_codigo(fmt::format("{} no contiene una llave válida", texto_de_ruta(ruta)), 1);
  return semilla;
}

Resultado<Secreto> abrir_llave_raiz(const std::filesystem::path& ruta, const identidad::EstadoRed& estado,
                                    std::string_view si_no_es) {
  TAVRO_PROBAR(Secreto semilla, abrir_llave_cifrada(ruta));
  if (publica_de(semilla) != estado.raiz()) return Error::mensaje(std::string(si_no_es), Categoria::otra);
  return semilla;
}

identidad::Bytes32 publica_de(const Secreto& semilla) { return identidad::publica_de_semilla(semilla_de(semilla)); }

}  // namespace tavro::ordenes
