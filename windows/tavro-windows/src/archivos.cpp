/*
 * Holds the part of file access that does not depend on the system: the accounts and permissions
 * applied to data, the shared error texts, and a bounded read into a Secreto. The caller of that
 * read supplies a callback that delivers bytes and returns zero at the end. leer_archivo_normal
 * opens without following links and then reads through the open handle.
 */
#include "tavro_windows/archivos.hpp"

#include <algorithm>

#include "tavro_windows/seguridad.hpp"

namespace tavro::windows::detalle {

Resultado<std::vector<Sid>> confianza_de_lectura() {
  // SYSTEM y Administradores siempre; sin elevar, también el propio usuario.
  TAVRO_PROBAR(auto confianza, cuentas_de_confianza());
  TAVRO_PROBAR(Sid sistema, Sid::de_texto(SID_SISTEMA));
  TAVRO_PROBAR(Sid administradores, Sid::de_texto(SID_ADMINISTRADORES));
  confianza.push_back(std::move(sistema));
  confianza.push_back(std::move(administradores));
  return confianza;
}

Resultado<DescriptorSeguridad> descriptor_de_datos() {
  TAVRO_PROBAR(Sid sistema, Sid::de_texto(SID_SISTEMA));
  TAVRO_PROBAR(Sid administradores, Sid::de_texto(SID_ADMINISTRADORES));
  TAVRO_PROBAR(Sid autenticados, Sid::de_texto(SID_USUARIOS_AUTENTICADOS));
  return DescriptorSeguridad::con_permisos({{std::move(sistema), GENERICO_TODO},
                                            {std::move(administradores), GENERICO_TODO},
                                            {std::move(autenticados), GENERICO_LECTURA_EJECUCION}},
                                           true);
}

Resultado<Secreto> leer_hasta_el_limite(std::size_t tamano, std::size_t maximo, const std::string& ruta,
                                        const std::function<Resultado<std::size_t>(std::uint8_t*, std::size_t)>& leer) {
  // The given size is only a first guess, since the file may change during the read. One spare
  // byte lets the end show up as a zero read without growing the buffer: size 10 and limit 100
  // start with 11 bytes. maximo must be below the largest size_t, or this sum wraps to zero.
  const std::size_t tope = maximo + 1;
  Secreto datos(std::min(tamano, maximo) + 1);
  std::size_t leidos = 0;
  for (;;) {
    if (leidos == datos.size()) {
      // A full buffer of maximo + 1 bytes proves the limit was passed; exactly maximo bytes still
      // fit.
      if (datos.size() == tope) return demasiado_grande(ruta);
      // Creció mientras se leía: más sitio, sin dejar copias sin borrar.
      datos.redimensionar(std::min(2 * datos.size(), tope));
    }
    TAVRO_PROBAR(const std::size_t n, leer(datos.data() + leidos, datos.size() - leidos));
    if (n == 0) break;
    leidos += n;
  }
  // Drops the spare bytes so that the size equals what was read.
  datos.redimensionar(leidos);
  return datos;
}

Error demasiado_grande(const std::string& ruta) { return Error::mensaje(ruta + " es demasiado grande", Categoria::otra); }
Error es_un_enlace(const std::string& ruta) { return Error::mensaje(ruta + " es un enlace", Categoria::entrada_invalida); }
Error no_es_archivo_normal(const std::string& ruta) {
  return Error::mensaje(ruta + " no es un archivo normal", Categoria::entrada_invalida);
}
Error no_es_carpeta_normal(const std::string& ruta) {
  return Error::mensaje(ruta + " no es una carpeta normal", Categoria::entrada_invalida);
}

}  // namespace tavro::windows::detalle

namespace tavro::windows {

// There is no owner or permission review here; leer_protegido adds it.
Resultado<Secreto> leer_archivo_normal(const std::string& ruta, std::size_t maximo) {
  auto abierto = abrir_sin_enlaces(ruta, LECTURA_DE_ARCHIVO, Disposicion::abrir_existente, nullptr, COMPARTIR_LECTURA);
  if (!abierto.ok()) return std::move(abierto).error().contexto("no se pudo abrir " + ruta);
  return detalle::leer_abierto(*abierto, ruta, maximo);
}

}  // namespace tavro::windows
