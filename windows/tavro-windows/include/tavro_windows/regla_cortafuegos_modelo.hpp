#pragma once
// Un almacén de reglas en memoria: guarda reglas por nombre, anota cada
// operación y puede fallar con el error que se le pida.

#include <map>
#include <mutex>
#include <vector>

#include "tavro_windows/fallos_com_modelo.hpp"
#include "tavro_windows/regla_cortafuegos.hpp"

namespace tavro::windows {

class ModeloDeReglas final : public AlmacenDeReglas {
 public:
  enum class Operacion { entrar, reglas, buscar, quitar, anadir };

  Hecho entrar() override;
  void salir() override;
  Resultado<std::unique_ptr<ReglasDelCortafuegos>> reglas() override;

  // Esa operación falla con el HRESULT dado (0 la arregla).
  void fallar(Operacion op, std::int32_t hresult) { fallos_.fallar(op, hresult); }

  std::map<std::string, ReglaCortafuegos> reglas_guardadas;
  std::vector<std::string> registro;  // "quitar X", "anadir X"
  int apartamentos() const { return fallos_.apartamentos(); }  // entradas sin su salida

 private:
  friend class ColeccionModelo;
  std::optional<Error> fallo(Operacion op) { return fallos_.fallo(op); }
  std::mutex m_;
  interno::FallosCom<Operacion> fallos_;
};

}  // namespace tavro::windows
