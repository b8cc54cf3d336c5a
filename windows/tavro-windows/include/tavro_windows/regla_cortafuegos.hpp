#pragma once
// La regla de entrada del cortafuegos para el proceso de red: UDP entrante
// hacia su paquete AppContainer. Se conserva si ya es como debe y se rehace
// si no. `AlmacenDeReglas` es el cortafuegos de Windows por COM, una tabla de
// nftables en Linux y un modelo en memoria en las pruebas.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "tavro/resultado.hpp"

namespace tavro::windows {

inline constexpr std::int32_t DIRECCION_ENTRADA = 1;  // NET_FW_RULE_DIR_IN
inline constexpr std::int32_t DIRECCION_SALIDA = 2;
inline constexpr std::int32_t ACCION_PERMITIR = 1;    // NET_FW_ACTION_ALLOW
inline constexpr std::int32_t ACCION_BLOQUEAR = 0;
inline constexpr std::int32_t PROTOCOLO_UDP = 17;
inline constexpr std::int32_t TODOS_LOS_PERFILES = 0x7FFFFFFF;
inline constexpr std::int32_t HRESULT_NO_EXISTE = static_cast<std::int32_t>(0x80070002);

struct ReglaCortafuegos {
  std::string nombre;
  std::string descripcion;
  std::string agrupacion;
  std::int32_t direccion = DIRECCION_ENTRADA;
  std::int32_t accion = ACCION_PERMITIR;
  std::int32_t protocolo = PROTOCOLO_UDP;
  std::int32_t perfiles = TODOS_LOS_PERFILES;
  std::string paquete;  // LocalAppPackageId: el SID del paquete en texto
  bool activa = true;
};

// La colección de reglas (INetFwRules).
class ReglasDelCortafuegos {
 public:
  virtual ~ReglasDelCortafuegos() = default;
  // Item: nada cuando no existe (0x80070002). Lee dirección, acción,
  // protocolo, si está activa y el paquete, en ese orden.
  virtual Resultado<std::optional<ReglaCortafuegos>> buscar(std::string_view nombre) = 0;
  virtual Hecho quitar(std::string_view nombre) = 0;
  virtual Hecho anadir(const ReglaCortafuegos& regla) = 0;
};

class AlmacenDeReglas {
 public:
  virtual ~AlmacenDeReglas() = default;
  // Entrar y salir del apartamento multihilo de COM en el hilo que llama.
  virtual Hecho entrar() = 0;
  virtual void salir() = 0;
  // `reglas_del_cortafuegos`: INetFwPolicy2::get_Rules.
  virtual Resultado<std::unique_ptr<ReglasDelCortafuegos>> reglas() = 0;
};

AlmacenDeReglas& almacen_de_reglas_del_sistema();

Hecho asegurar_regla_cortafuegos(AlmacenDeReglas& almacen, std::string_view nombre, std::string_view paquete,
                                 std::string_view descripcion);
Hecho quitar_regla_cortafuegos(AlmacenDeReglas& almacen, std::string_view nombre);

// Los cuerpos del hilo "tavro-cortafuegos": corren la operación en un hilo
// propio y devuelven su resultado a quien lo lanzó, o "el hilo del
// cortafuegos terminó con un pánico" si el hilo acabó sin darlo.
Hecho hilo_cortafuegos(AlmacenDeReglas& almacen, std::string nombre, std::string paquete, std::string descripcion);
Hecho hilo_cortafuegos_quitar(AlmacenDeReglas& almacen, std::string nombre);

}  // namespace tavro::windows
