#pragma once
// La regla de la NRPT en el registro de la máquina: su clave, sus cinco
// valores y la comprobación de las directivas de grupo. Es portable sobre un
// registro abstracto: el de Windows (registro_nrpt_win.cpp) o el modelo de
// las pruebas.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "nombres/destino_regla.hpp"
#include "tavro_windows/resolucion.hpp"

namespace tavro::nombres {

// Bajo HKEY_LOCAL_MACHINE.
inline constexpr std::string_view RUTA_REGLA_NRPT =
    "SYSTEM\\CurrentControlSet\\Services\\Dnscache\\Parameters\\DnsPolicyConfig\\"
    "{74617672-6F00-4E52-5054-000000000001}";
inline constexpr std::string_view RUTA_DIRECTIVA_NRPT =
    "SOFTWARE\\Policies\\Microsoft\\Windows NT\\DNSClient\\DnsPolicyConfig";

// Lo que la regla necesita del registro de la máquina (HKEY_LOCAL_MACHINE).
class RegistroMaquina {
 public:
  virtual ~RegistroMaquina() = default;
  // Crea o abre la clave, volátil (no sobrevive a un reinicio), para escribir;
  // se cierra al destruirse.
  virtual Resultado<std::unique_ptr<windows::ClaveRegistro>> crear_volatil(std::string_view ruta) = 0;
  // Borra la clave con todo lo que tiene; false si no existía.
  virtual Resultado<bool> borrar_arbol(std::string_view ruta) = 0;
  // Cuántas subclaves tiene la clave, abierta para leer.
  virtual Resultado<std::uint32_t> subclaves(std::string_view ruta) = 0;
};

struct ValorRegistro {
  std::string nombre;
  std::uint32_t tipo = 0;
  std::vector<std::uint8_t> datos;
  friend bool operator==(const ValorRegistro&, const ValorRegistro&) = default;
};

// Los cinco valores de la regla, en el orden en que se escriben.
std::vector<ValorRegistro> valores_de_regla(std::string_view dominio, const DireccionIp& servidor);

// La comprobación de las directivas sobre un registro dado.
bool nrpt_por_directiva(RegistroMaquina& registro);

// La regla en un registro; `vaciar` vacía la caché del resolvedor.
class DestinoRegistro final : public DestinoRegla {
 public:
  explicit DestinoRegistro(RegistroMaquina& registro, std::function<Hecho()> vaciar = windows::vaciar_cache_dns)
      : registro_(registro), vaciar_(std::move(vaciar)) {}
  Hecho escribir(std::string_view dominio, const DireccionIp& servidor) override;
  Resultado<bool> quitar() override { return registro_.borrar_arbol(RUTA_REGLA_NRPT); }
  Hecho vaciar_cache() override { return vaciar_(); }
  std::string_view nombre() const override { return "NRPT"; }
  std::string_view con_articulo() const override { return "la NRPT"; }

 private:
  RegistroMaquina& registro_;
  std::function<Hecho()> vaciar_;
};

}  // namespace tavro::nombres
