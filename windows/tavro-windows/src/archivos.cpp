#include "tavro_windows/archivos.hpp"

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

Error demasiado_grande(const std::string& ruta) { return Error::mensaje(ruta + " es demasiado grande", Categoria::otra); }
Error es_un_enlace(const std::string& ruta) { return Error::mensaje(ruta + " es un enlace", Categoria::entrada_invalida); }
Error no_es_archivo_normal(const std::string& ruta) {
  return Error::mensaje(ruta + " no es un archivo normal", Categoria::entrada_invalida);
}
Error no_es_carpeta_normal(const std::string& ruta) {
  return Error::mensaje(ruta + " no es una carpeta normal", Categoria::entrada_invalida);
}

}  // namespace tavro::windows::detalle
