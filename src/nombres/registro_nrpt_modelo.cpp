/*
 * Keeps the keys in a map from path to values. Creating a key hands out a ClaveModelo holding only
 * its path and a reference to the model, so its writes land in the same map that deletion and
 * subkey counting read; the model must outlive its open keys. A pending failure is checked before
 * the map is touched.
 */
#include "nombres/registro_nrpt_modelo.hpp"

#include <algorithm>

#include "tavro_windows/errores.hpp"
#include "tavro_windows/texto.hpp"

namespace tavro::nombres {

class ClaveModelo final : public windows::ClaveRegistro {
 public:
  ClaveModelo(ModeloRegistroMaquina& m, std::string ruta) : m_(m), ruta_(std::move(ruta)) { ++m_.abiertas; }
  ~ClaveModelo() override { --m_.abiertas; }
  Hecho poner_valor(const std::u16string& nombre, std::uint32_t tipo, std::span<const std::uint8_t> datos) override {
    // With a count of 3, two writes lower it to 2 and 1 and succeed; the third reaches 0 and
    // fails.
    if (m_.valor_que_falla_ > 0 && --m_.valor_que_falla_ == 0) return windows::error_win32(m_.codigo_valor_);
    auto& valores = m_.claves[ruta_].valores;
    const auto texto = windows::de_utf16(nombre);
    // Erasing first keeps one value per name and moves a rewritten one to the end.
    std::erase_if(valores, [&](const ValorRegistro& v) { return v.nombre == texto; });
    valores.push_back(ValorRegistro{texto, tipo, {datos.begin(), datos.end()}});
    return {};
  }

 private:
  ModeloRegistroMaquina& m_;
  std::string ruta_;
};

Resultado<std::unique_ptr<windows::ClaveRegistro>> ModeloRegistroMaquina::crear_volatil(std::string_view ruta) {
  ++creaciones;
  if (fallo_crear != 0) return windows::error_win32(std::exchange(fallo_crear, 0));
  auto [it, nueva] = claves.try_emplace(std::string(ruta));
  if (nueva) it->second.volatil = true;
  return std::unique_ptr<windows::ClaveRegistro>(std::make_unique<ClaveModelo>(*this, std::string(ruta)));
}

Resultado<bool> ModeloRegistroMaquina::borrar_arbol(std::string_view ruta) {
  ++borrados;
  if (fallo_borrar != 0) return windows::error_win32(std::exchange(fallo_borrar, 0));
  // The trailing backslash keeps siblings out: erasing A\B takes A\B\C but leaves A\BC.
  const std::string r(ruta), hijas = r + "\\";
  const bool estaba = claves.erase(r) > 0;
  std::erase_if(claves, [&](const auto& c) { return c.first.starts_with(hijas); });
  return estaba;
}

Resultado<std::uint32_t> ModeloRegistroMaquina::subclaves(std::string_view ruta) {
  if (fallo_subclaves != 0) return windows::error_win32(std::exchange(fallo_subclaves, 0));
  const std::string r(ruta), hijas = r + "\\";
  if (!claves.count(r)) return windows::error_win32(2);  // ERROR_FILE_NOT_FOUND
  std::uint32_t n = 0;
  // Only direct children count: under A\B, A\B\C does and A\B\C\D does not.
  for (const auto& [ruta_clave, _] : claves)
    if (ruta_clave.starts_with(hijas) && ruta_clave.find('\\', hijas.size()) == std::string::npos) ++n;
  return n;
}

}  // namespace tavro::nombres
