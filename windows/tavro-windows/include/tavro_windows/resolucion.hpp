#pragma once
// Lo que necesita la regla de resolución de nombres: escribir un valor del
// registro, pasar texto UTF-16 a datos de valor y vaciar la caché del
// resolvedor. `ClaveRegistro` es una clave abierta de Windows, o el registro
// modelo de las pruebas (resolucion_modelo.hpp; Linux no tiene registro).

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "tavro/resultado.hpp"

namespace tavro::windows {

inline constexpr std::uint32_t REG_TEXTO = 1;        // REG_SZ
inline constexpr std::uint32_t REG_DWORD_LE = 4;     // REG_DWORD
inline constexpr std::uint32_t REG_MULTITEXTO = 7;   // REG_MULTI_SZ

class ClaveRegistro {
 public:
  virtual ~ClaveRegistro() = default;
  // RegSetValueExW(clave, nombre terminado en NUL, 0, tipo, datos, largo).
  virtual Hecho poner_valor(const std::u16string& nombre, std::uint32_t tipo, std::span<const std::uint8_t> datos) = 0;
};

#if defined(_WIN32)
// Una clave ya abierta (HKEY) de quien la abrió; no se cierra aquí.
class ClaveDeWindows final : public ClaveRegistro {
 public:
  explicit ClaveDeWindows(void* hkey) : hkey_(hkey) {}
  Hecho poner_valor(const std::u16string& nombre, std::uint32_t tipo, std::span<const std::uint8_t> datos) override;

 private:
  void* hkey_;
};
#endif

Hecho escribir_valor_registro(ClaveRegistro& clave, std::string_view nombre, std::uint32_t tipo,
                              std::span<const std::uint8_t> datos);

// Las unidades UTF-16 como bytes little-endian (quien llama añade los NUL que
// pida el tipo del valor).
std::vector<std::uint8_t> copiar_utf16(std::u16string_view texto);

// DnsFlushResolverCache en Windows; en Linux `resolvectl flush-caches` donde
// corre systemd-resolved, y nada si no (los nombres van al archivo hosts).
Hecho vaciar_cache_dns();

}  // namespace tavro::windows
