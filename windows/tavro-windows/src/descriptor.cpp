/*
 * Builds and reads Windows access lists byte by byte and decides whether a path is closed to
 * accounts outside a given list. For creation, descriptor_privado turns the trusted accounts into
 * permissions and con_permisos packs them into a descriptor. For checking, leer_dacl extracts the
 * accounts granted access and revisar_protegido compares them, and the owner, with the trusted
 * ones. The reader stops at an entry type it does not know and records it, and the check then
 * refuses the path.
 */
#include "tavro_windows/descriptor.hpp"

#include <algorithm>
#include <cstring>
#include <string>

#include "tavro_windows/seguridad.hpp"
#include "tavro_windows/textos.hpp"

namespace tavro::windows {

namespace {
constexpr std::size_t MAXIMO = 0xFFF7;  // lo que cabe en AclSize tras la cabecera
constexpr std::size_t CABECERA_ACL = 8;
constexpr std::size_t CABECERA_ENTRADA = 8;

void poner16(std::vector<std::uint8_t>& b, std::size_t en, std::size_t v) {
  b[en] = static_cast<std::uint8_t>(v);
  b[en + 1] = static_cast<std::uint8_t>(v >> 8);
}
void poner32(std::vector<std::uint8_t>& b, std::size_t en, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) b[en + i] = static_cast<std::uint8_t>(v >> (8 * i));
}
std::size_t leer16(std::span<const std::uint8_t> b, std::size_t en) {
  return static_cast<std::size_t>(b[en]) | static_cast<std::size_t>(b[en + 1]) << 8;
}

Error acl_mal_formada() { return Error::mensaje(std::string(textos::ACL_MAL_FORMADA), Categoria::datos_invalidos); }
Error denegado(std::string texto) { return Error::mensaje(std::move(texto), Categoria::permiso_denegado); }

bool contiene(const std::vector<Sid>& lista, const Sid& sid) {
  return std::any_of(lista.begin(), lista.end(), [&](const Sid& s) { return s.igual(sid); });
}
}  // namespace

Resultado<DescriptorSeguridad> DescriptorSeguridad::con_permisos(const std::vector<Permiso>& permisos,
                                                                 bool heredables) {
  auto grande = [] { return Error::mensaje(std::string(textos::ACL_DEMASIADO_GRANDE), Categoria::entrada_invalida); };
  // Entries are built first because the ACL header needs their total size and count.
  std::vector<std::uint8_t> entradas;
  for (const auto& p : permisos) {
    if (p.sid.largo() > MAXIMO) return grande();
    // Eight bytes of header and mask, then the SID: a 12-byte SID makes a 20-byte entry.
    const std::size_t tam = CABECERA_ENTRADA + p.sid.largo();
    if (entradas.size() + tam > MAXIMO) return grande();
    const std::size_t en = entradas.size();
    entradas.resize(en + tam);
    entradas[en] = ENTRADA_PERMITIR;
    entradas[en + 1] = heredables ? HEREDAR_OBJETOS_Y_CARPETAS : 0;
    poner16(entradas, en + 2, tam);
    poner32(entradas, en + 4, p.mascara);
    std::memcpy(entradas.data() + en + CABECERA_ENTRADA, p.sid.datos(), p.sid.largo());
  }
  if (permisos.size() >= 65536) return grande();

  // Fields left at zero mean no owner, group or SACL. The fixed positions 20, 22 and 24 below
  // require the DACL to start at byte 20.
  std::vector<std::uint8_t> b(DESPLAZAMIENTO_DACL + CABECERA_ACL, 0);
  b[0] = 1;                                      // Revision
  // The protected bit keeps the parent folder's inheritable entries from being added to this list.
  poner16(b, 2, 0x9004);                         // autorrelativo, DACL protegida y presente
  poner32(b, 16, DESPLAZAMIENTO_DACL);           // OffsetDacl
  b[20] = 2;                                     // ACL_REVISION
  poner16(b, 22, CABECERA_ACL + entradas.size());  // AclSize
  poner16(b, 24, permisos.size());               // AceCount
  b.insert(b.end(), entradas.begin(), entradas.end());

  DescriptorSeguridad d;
  // Rounds up to whole eight-byte words: 28 bytes take 4 words, while largo_ keeps the exact 28.
  d.palabras_.assign((b.size() + 7) / 8, 0);
  std::memcpy(d.palabras_.data(), b.data(), b.size());
  d.largo_ = b.size();
  return d;
}

Resultado<LecturaDacl> leer_dacl(std::span<const std::uint8_t> acl) {
  if (acl.size() < 4) return acl_mal_formada();
  // The buffer may be longer or shorter than the declared AclSize; the smaller of the two bounds
  // every read.
  const std::size_t tam = std::min(leer16(acl, 2), acl.size());
  // The entry count occupies bytes 4 and 5, so at least six bytes are needed.
  if (tam <= 5) return acl_mal_formada();
  const std::size_t cuantas = leer16(acl, 4);
  LecturaDacl lectura;
  std::size_t en = CABECERA_ACL;
  for (std::size_t i = 0; i < cuantas; ++i) {
    if (en + 4 > tam) return acl_mal_formada();
    const std::uint8_t tipo = acl[en];
    const std::uint8_t banderas = acl[en + 1];
    const std::size_t largo = leer16(acl, en + 2);
    // A minimum of 4 guarantees that the loop advances, and the upper bound keeps the entry inside
    // the list.
    if (largo < 4 || en + largo > tam) return acl_mal_formada();
    // Inherit-only entries apply to children, not to this object, so they grant nothing here.
    if ((banderas & SOLO_HERENCIA) == 0) {
      if (tipo == ENTRADA_PERMITIR) {
        if (largo < CABECERA_ENTRADA) return acl_mal_formada();
        TAVRO_PROBAR(Sid sid, Sid::copiar(acl.data() + en + CABECERA_ENTRADA, largo - CABECERA_ENTRADA));
        const std::uint32_t mascara = static_cast<std::uint32_t>(leer16(acl, en + 4) | leer16(acl, en + 6) << 16);
        lectura.admitidos.push_back({std::move(sid), mascara});
      } else if (tipo != ENTRADA_DENEGAR) {
        // Denying entries are passed over because they only take access away. An unknown type
        // might grant it, so reading ends here and the type is reported.
        lectura.tipo_extrano = tipo;
        break;
      }
    }
    en += largo;
  }
  return lectura;
}

Hecho revisar_protegido(std::string_view ruta, const Sid& dueno, const std::optional<LecturaDacl>& dacl,
                        const std::vector<Sid>& confianza) {
  const std::string r(ruta);
  // The owner comes first because an owner can rewrite the DACL whatever it says.
  if (!contiene(confianza, dueno)) return denegado(r + " pertenece a otra cuenta (" + dueno.texto_o_vacio() + ")");
  // A null DACL gives everyone full access, whereas an empty one grants nothing and passes.
  if (!dacl) return denegado(r + " no tiene permisos (DACL nula)");
  if (dacl->tipo_extrano)
    return denegado(r + " tiene permisos de un tipo que no se puede comprobar (" +
                    std::to_string(*dacl->tipo_extrano) + ")");
  // The mask is not looked at: even read access for an account outside the list is refused.
  for (const auto& p : dacl->admitidos)
    if (!contiene(confianza, p.sid))
      return denegado(r + " es accesible por otra cuenta (" + p.sid.texto_o_vacio() + ")");
  return {};
}

Resultado<DescriptorSeguridad> descriptor_privado(bool carpeta) {
  TAVRO_PROBAR(auto cuentas, cuentas_de_confianza());
  std::vector<Permiso> permisos;
  // A folder's entries are also inheritable, so what is created inside it receives them.
  for (auto& sid : cuentas) permisos.push_back({std::move(sid), carpeta ? GENERICO_TODO : ARCHIVO_TODO});
  return DescriptorSeguridad::con_permisos(permisos, carpeta);
}

}  // namespace tavro::windows
