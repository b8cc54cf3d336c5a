#pragma once
// Dónde vive la regla de resolución que manda las consultas del dominio de
// la red al servidor de nombres del proceso de red: en Windows, una regla de
// la NRPT en el registro; en Linux, el DNS y el dominio de enrutado de la
// interfaz del túnel en systemd-resolved.

#include <memory>
#include <string>
#include <string_view>

#include "tavro/resultado.hpp"
#include "tavro/direccion_ip.hpp"

namespace tavro::nombres {

class DestinoRegla {
 public:
  virtual ~DestinoRegla() = default;
  // Crea o reescribe la regla para ese dominio y ese servidor (sin vaciar la caché).
  virtual Hecho escribir(std::string_view dominio, const DireccionIp& servidor) = 0;
  // Quita la regla; false si no había ninguna que quitar.
  virtual Resultado<bool> quitar() = 0;
  // Vacía la caché del resolvedor del sistema.
  virtual Hecho vaciar_cache() = 0;
  // El medio en los textos: "NRPT", "systemd-resolved".
  virtual std::string_view nombre() const = 0;
  // El medio tras "la regla de": "la NRPT", "systemd-resolved".
  virtual std::string_view con_articulo() const = 0;
};

// El destino del sistema para la interfaz del túnel.
std::unique_ptr<DestinoRegla> destino_del_sistema(std::string_view interfaz);

// Si la regla puede usarse en este sistema. En Windows: que ninguna directiva
// de grupo defina reglas de la NRPT (si las define, Windows ignora las demás,
// y se avisa). En Linux: que corra systemd-resolved. El monitor solo lo
// pregunta cuando su configuración permite la regla.
bool nrpt_por_directiva();

}  // namespace tavro::nombres
