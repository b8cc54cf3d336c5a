#pragma once
// `Nombres`: hace usables en esta máquina los nombres de la red, cada miembro
// vigente y cada recurso enrutable bajo su nombre, un punto y el dominio de la
// red. O bien una regla de resolución manda el dominio al servidor de nombres
// del proceso de red, o bien un bloque del archivo hosts da las direcciones.
//
// El monitor crea uno al arrancar, llama a `actualizar` en seguida y tras
// cada cambio del estado, desde su tarea, y lo destruye al parar: el
// destructor quita el bloque que escribió esta ejecución y la regla.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "identidad/estado.hpp"
#include "nombres/regla_nrpt.hpp"

namespace tavro::nombres {

class Nombres {
 public:
  // `hosts`: nada si la configuración dice "no". `con_ipv4`: si este equipo
  // tiene una IPv4 de la red en su interfaz. `regla_permitida`: la
  // configuración permite la regla y `nrpt_por_directiva` dijo que sí.
  Nombres(std::optional<std::filesystem::path> hosts, bool con_ipv4, bool regla_permitida,
          DireccionIp servidor, std::unique_ptr<DestinoRegla> destino);
  ~Nombres();
  Nombres(const Nombres&) = delete;
  Nombres& operator=(const Nombres&) = delete;

  // Pone la regla y el bloque de acuerdo con el estado. Ningún fallo se
  // devuelve: se registra y se reintenta en la siguiente.
  void actualizar(const identidad::EstadoRed& estado, std::uint64_t ahora);

  const std::optional<std::string>& ultimo_bloque() const { return ultimo_bloque_; }
  const ReglaNrpt& regla() const { return regla_; }

 private:
  std::optional<std::filesystem::path> hosts_;
  bool con_ipv4_;
  std::optional<std::string> ultimo_bloque_;
  ReglaNrpt regla_;
};

}  // namespace tavro::nombres
