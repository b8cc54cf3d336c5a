/*
 * Turns a domain and a name server into registry values and writes them through an abstract
 * registry. The byte encoding is done here by hand, so the same values can be compared in memory
 * on any platform. A separate check reports whether group policy leaves room for the rule.
 */
#include "nombres/registro_nrpt.hpp"

#include "registro/capas.hpp"
#include "tavro_windows/texto.hpp"

namespace tavro::nombres {

namespace {

std::vector<std::uint8_t> texto_registro(std::string_view texto, std::size_t nuls) {
  auto datos = windows::copiar_utf16(windows::a_utf16(texto));
  // `nuls` counts UTF-16 units, two bytes each: "abc" with one gives 6 + 2 = 8 bytes.
  datos.insert(datos.end(), 2 * nuls, 0);
  return datos;
}

std::vector<std::uint8_t> dword(std::uint32_t v) {
  // Little-endian whatever the host: 8 becomes 8, 0, 0, 0.
  return {static_cast<std::uint8_t>(v), static_cast<std::uint8_t>(v >> 8), static_cast<std::uint8_t>(v >> 16),
          static_cast<std::uint8_t>(v >> 24)};
}

}  // namespace

std::vector<ValorRegistro> valores_de_regla(std::string_view dominio, const DireccionIp& servidor) {
  // El punto delante: la regla cubre los nombres bajo el dominio. Una
  // multicadena termina con el NUL de su cadena y el de la lista.
  return {
      {"Name", windows::REG_MULTITEXTO, texto_registro("." + std::string(dominio), 2)},
      {"GenericDNSServers", windows::REG_TEXTO, texto_registro(servidor.texto(), 1)},
      {"ConfigOptions", windows::REG_DWORD_LE, dword(8)},
      {"Version", windows::REG_DWORD_LE, dword(2)},
      {"IPSECCARestriction", windows::REG_TEXTO, texto_registro("", 1)},
  };
}

bool nrpt_por_directiva(RegistroMaquina& registro) {
  const auto n = registro.subclaves(RUTA_DIRECTIVA_NRPT);
  // A failed query counts like zero subkeys; only a confirmed policy rule gives false.
  if (!n.ok() || *n == 0) return true;
  TAVRO_AVISO("tavro::sistema",
              "una directiva de grupo define la NRPT: Windows ignora la de Tavro; los nombres van en el archivo hosts");
  return false;
}

Hecho DestinoRegistro::escribir(std::string_view dominio, const DireccionIp& servidor) {
  TAVRO_PROBAR(auto clave, registro_.crear_volatil(RUTA_REGLA_NRPT));
  // A failure midway leaves the earlier values in the key; `quitar` removes them.
  for (const auto& v : valores_de_regla(dominio, servidor))
    TAVRO_COMPROBAR(windows::escribir_valor_registro(*clave, v.nombre, v.tipo, v.datos));
  return {};
}

}  // namespace tavro::nombres
