#pragma once
// `DescriptorSeguridad`: un descriptor de seguridad autorrelativo, construido
// byte a byte, cuyo único contenido es una DACL protegida de entradas de
// permiso. Es el mismo formato en los dos sistemas: en Linux el dueño y los
// modos de un archivo se traducen a esta DACL para pasar la misma revisión.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "tavro/resultado.hpp"
#include "tavro_windows/cuentas.hpp"

namespace tavro::windows {

// Máscaras de acceso.
inline constexpr std::uint32_t GENERICO_TODO = 0x10000000;                  // GENERIC_ALL
inline constexpr std::uint32_t GENERICO_LECTURA = 0x80000000;               // GENERIC_READ
inline constexpr std::uint32_t GENERICO_ESCRITURA = 0x40000000;             // GENERIC_WRITE
inline constexpr std::uint32_t GENERICO_EJECUCION = 0x20000000;             // GENERIC_EXECUTE
inline constexpr std::uint32_t GENERICO_LECTURA_ESCRITURA = 0xC0000000;
inline constexpr std::uint32_t GENERICO_LECTURA_EJECUCION = 0xA0000000;
inline constexpr std::uint32_t ARCHIVO_TODO = 0x1F01FF;                     // FILE_ALL_ACCESS

// Tipos y banderas de las entradas.
inline constexpr std::uint8_t ENTRADA_PERMITIR = 0;   // ACCESS_ALLOWED_ACE_TYPE
inline constexpr std::uint8_t ENTRADA_DENEGAR = 1;    // ACCESS_DENIED_ACE_TYPE
inline constexpr std::uint8_t HEREDAR_OBJETOS_Y_CARPETAS = 3;
inline constexpr std::uint8_t SOLO_HERENCIA = 0x08;   // INHERIT_ONLY_ACE

struct Permiso {
  Sid sid;
  std::uint32_t mascara = 0;
};

class DescriptorSeguridad {
 public:
  static constexpr std::size_t DESPLAZAMIENTO_DACL = 20;

  // "ACL demasiado grande" si una entrada o el total no caben en 16 bits.
  static Resultado<DescriptorSeguridad> con_permisos(const std::vector<Permiso>& permisos, bool heredables);

  std::span<const std::uint8_t> bytes() const {
    return {reinterpret_cast<const std::uint8_t*>(palabras_.data()), largo_};
  }
  // La DACL, que empieza en el byte 20.
  std::span<const std::uint8_t> dacl() const { return bytes().subspan(DESPLAZAMIENTO_DACL); }
  // Para SECURITY_ATTRIBUTES (PSECURITY_DESCRIPTOR) y para pasar la DACL (PACL).
  void* puntero() const { return const_cast<std::uint64_t*>(palabras_.data()); }
  void* puntero_dacl() const { return reinterpret_cast<std::uint8_t*>(puntero()) + DESPLAZAMIENTO_DACL; }

 private:
  std::vector<std::uint64_t> palabras_;
  std::size_t largo_ = 0;
};

// Lo que dice una DACL sobre quién puede entrar.
struct LecturaDacl {
  std::vector<Permiso> admitidos;            // las entradas de permiso, en orden
  std::optional<std::uint8_t> tipo_extrano;  // un tipo que no se sabe comprobar
};

// Recorre una DACL (sus AclSize bytes): salta las entradas de solo herencia,
// ignora las de denegación, recoge las de permiso y se para en otro tipo.
// "ACL mal formada" o "SID mal formado" si los bytes no cuadran.
Resultado<LecturaDacl> leer_dacl(std::span<const std::uint8_t> acl);

// La revisión de un archivo protegido: dueño de confianza, DACL presente,
// sin tipos extraños y nadie más admitido. `dacl` nulo es una DACL nula.
Hecho revisar_protegido(std::string_view ruta, const Sid& dueno, const std::optional<LecturaDacl>& dacl,
                        const std::vector<Sid>& confianza);

// Para las cuentas de confianza: GENERIC_ALL heredable para una carpeta,
// FILE_ALL_ACCESS sin herencia para un archivo.
Resultado<DescriptorSeguridad> descriptor_privado(bool carpeta);

}  // namespace tavro::windows
