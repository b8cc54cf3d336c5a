#pragma once
// El extremo de servidor de una tubería del panel mientras espera a su
// cliente: en Windows una tubería con nombre de una sola instancia, solo para
// el usuario del panel; en Linux un socket del espacio abstracto. Nadie más
// que el proceso lanzado debe conectarse: eso lo comprueba quien la crea con
// `proceso_del_cliente` tras la conexión.

#include <cstdint>
#include <memory>
#include <string_view>

#include "kit/asio.hpp"
#include "tavro/resultado.hpp"
#include "tavro_windows/descriptor.hpp"
#include "windows/sistema/sistema.hpp"

namespace panel::sistema {

class TuberiaDelPanel {
 public:
  struct Interno;  // lo de cada sistema

  // "\\.\pipe\tavro-panel-{id}-{sufijo}" (en Linux, el nombre abstracto);
  // falla si el nombre ya existe.
  static ::tavro::Resultado<std::shared_ptr<TuberiaDelPanel>> crear(const kit::Ejecutor& ejecutor,
                                                                    const ::tavro::windows::DescriptorSeguridad& descriptor,
                                                                    std::string_view id, char sufijo);
  ~TuberiaDelPanel();
  TuberiaDelPanel(const TuberiaDelPanel&) = delete;
  TuberiaDelPanel& operator=(const TuberiaDelPanel&) = delete;

  // Espera a un cliente. Cerrar la tubería acaba la espera con un error.
  kit::Tarea<::tavro::Hecho> esperar_cliente();
  // Sin esperar: ya hay un cliente que se conectó (aunque la espera no lo
  // haya visto todavía, o el cliente ya se haya ido).
  bool cliente_llegado() const;
  // El id del proceso cliente (GetNamedPipeClientProcessId; SO_PEERCRED en Linux).
  ::tavro::Resultado<std::uint32_t> proceso_del_cliente() const;
  // El flujo conectado, para leer y escribir.
  std::unique_ptr<TuberiaPanel> tomar_flujo();
  void cerrar();

 private:
  explicit TuberiaDelPanel(std::unique_ptr<Interno> interno);
  std::unique_ptr<Interno> i_;
};

namespace detalle {
// Una salida antes de conectarse que quiere decir que la elevación no se
// autorizó: en Linux, los 126 y 127 de pkexec; en Windows ninguna (el
// rechazo llega por el lanzamiento).
bool salida_de_autorizacion_negada(std::uint32_t codigo);
}  // namespace detalle

}  // namespace panel::sistema
