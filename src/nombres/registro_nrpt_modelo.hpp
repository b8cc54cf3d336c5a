#pragma once
// Un registro de la máquina en memoria para las pruebas de la regla de la
// NRPT: claves por ruta con sus valores en el orden en que se escribieron,
// si se crearon volátiles, cuántas siguen abiertas, y fallos a la carta.

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "nombres/registro_nrpt.hpp"

namespace tavro::nombres {

class ModeloRegistroMaquina final : public RegistroMaquina {
 public:
  struct Clave {
    bool volatil = false;
    std::vector<ValorRegistro> valores;  // en orden de escritura; uno por nombre
  };

  Resultado<std::unique_ptr<windows::ClaveRegistro>> crear_volatil(std::string_view ruta) override;
  Resultado<bool> borrar_arbol(std::string_view ruta) override;
  Resultado<std::uint32_t> subclaves(std::string_view ruta) override;

  std::map<std::string, Clave> claves;
  int abiertas = 0;  // claves abiertas y aún sin cerrar
  // Código de Win32 con que fallan la próxima creación, el n-ésimo valor
  // escrito desde ahora (1 es el próximo), el próximo borrado o la próxima
  // consulta de subclaves; 0 no falla.
  std::uint32_t fallo_crear = 0;
  std::uint32_t fallo_borrar = 0;
  std::uint32_t fallo_subclaves = 0;
  void fallar_valor(unsigned n, std::uint32_t codigo) { valor_que_falla_ = n, codigo_valor_ = codigo; }
  unsigned creaciones = 0;
  unsigned borrados = 0;

 private:
  friend class ClaveModelo;
  unsigned valor_que_falla_ = 0;
  std::uint32_t codigo_valor_ = 0;
};

}  // namespace tavro::nombres
