#include "registro/anexo.hpp"

#include "tavro/aleatorio.hpp"
#include "tavro_windows/archivos.hpp"
#include "tavro_windows/descriptor.hpp"

namespace tavro::registro {

namespace {
// SYNCHRONIZE: la espera en el propio manejador, como pide una escritura síncrona.
constexpr std::uint32_t SINCRONIZAR = 0x00100000;
}  // namespace

Resultado<ArchivoAnexo> ArchivoAnexo::abrir(const std::filesystem::path& ruta) {
  TAVRO_PROBAR(const auto descriptor, windows::descriptor_privado(false));
  TAVRO_PROBAR(auto h, windows::abrir_sin_enlaces(texto_de_ruta(ruta), windows::ANEXAR_A_ARCHIVO | SINCRONIZAR,
                                                  windows::Disposicion::abrir_siempre, &descriptor,
                                                  windows::COMPARTIR_LECTURA | windows::COMPARTIR_ESCRITURA));
  return ArchivoAnexo(std::move(h));
}

Resultado<bool> ArchivoAnexo::crear_con(const std::filesystem::path& ruta, std::string_view contenido) {
  // Un temporal privado en la misma carpeta, escrito entero y luego puesto con
  // el nombre final sin sustituir nada.
  // El nombre sale del generador del sistema en cada llamada (una vez al día):
  // un estado de generador copiado, como el de un fork, daría el mismo nombre
  // a dos procesos.
  const std::uint64_t n = numero_al_azar();
  const std::filesystem::path temporal = ruta.parent_path() / (".tavro-nuevo-" + std::to_string(n));
  TAVRO_PROBAR(const auto descriptor, windows::descriptor_privado(false));
  {
    TAVRO_PROBAR(auto h, windows::abrir_sin_enlaces(texto_de_ruta(temporal), windows::ESCRITURA_DE_ARCHIVO,
                                                    windows::Disposicion::crear_nuevo, &descriptor, 0));
    ArchivoAnexo archivo(std::move(h));
    if (Hecho escrito = archivo.escribir_todo(contenido); !escrito) {
      std::error_code ec;
      archivo.manejador_.cerrar();
      std::filesystem::remove(temporal, ec);
      return std::move(escrito).error();
    }
  }
  return colocar_sin_sustituir(temporal, ruta);
}

}  // namespace tavro::registro
