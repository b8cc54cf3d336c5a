/*
 * Adds UTF-8 validation to the platform's byte reader and holds the error values that both
 * platform readers share.
 */
#include "configuracion/lectura.hpp"

#include "tavro/unicode.hpp"

namespace tavro {

Resultado<std::string> leer_texto_de_archivo(const std::filesystem::path& ruta, Exigencia exigencia,
                                            std::size_t maximo) {
  TAVRO_PROBAR(std::string texto, leer_bytes_de_archivo(ruta, exigencia, maximo));
  // Validates the complete text, since a block read from disk may end in the middle of a
  // character.
  if (!unicode::utf8_valido(texto))
    return Error::mensaje("el archivo no es texto UTF-8 válido", Categoria::datos_invalidos);
  return texto;
}

// Both conditions matter: the category alone would also match a not-found error that did not come
// from the system.
bool es_archivo_ausente(const Error& error) {
  return error.externo().tipo == TipoEslabon::sistema && error.externo().categoria == Categoria::no_encontrado;
}

namespace detalle {
Error no_es_archivo_normal() { return Error::mensaje("no es un archivo normal", Categoria::entrada_invalida); }
Error demasiado_grande() { return Error::mensaje("el archivo es demasiado grande", Categoria::datos_invalidos); }
// A refusal over ownership is a permission error, so callers can tell it from bad content.
Error dueno_ajeno(const std::string& dueno) {
  return Error::mensaje("el archivo es de " + dueno + ", no de SYSTEM, Administradores ni root",
                        Categoria::permiso_denegado);
}
Error escribible_por(const std::string& cuenta) {
  return Error::mensaje("otra cuenta puede escribir en el archivo (" + cuenta + ")", Categoria::permiso_denegado);
}
}  // namespace detalle

}  // namespace tavro
