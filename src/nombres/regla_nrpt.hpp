#pragma once
// La regla de resolución de nombres de una ejecución del servicio: si se usa,
// qué dominio tiene escrito y si esta ejecución empezó a escribirla (solo
// entonces la quita al final). Un fallo la apaga para el resto de la
// ejecución y los nombres pasan al archivo hosts.

#include <memory>
#include <optional>
#include <string>

#include "nombres/destino_regla.hpp"
#include "tavro/direccion_ip.hpp"

namespace tavro::nombres {

enum class EstadoRegla : std::uint8_t {
  Desactivada,  // no se usa: los nombres van al archivo hosts
  SinInstalar,  // puede usarse y aún no se escribió
  Instalada,    // escrita, para el dominio de `dominio()`
};

class ReglaNrpt {
 public:
  // Desactivada si no está permitida o no hay destino.
  ReglaNrpt(bool permitida, DireccionIp servidor, std::unique_ptr<DestinoRegla> destino);
  // Quita lo que escribió esta ejecución.
  ~ReglaNrpt();
  ReglaNrpt(const ReglaNrpt&) = delete;
  ReglaNrpt& operator=(const ReglaNrpt&) = delete;

  // Deja la regla escrita para el dominio del estado (nada sin dominio o desactivada).
  void actualizar(const std::optional<std::string>& dominio);

  EstadoRegla estado() const { return estado_; }
  const std::string& dominio() const { return dominio_; }
  bool instalada() const { return instalada_; }
  const DireccionIp& servidor() const { return servidor_; }

 private:
  void quitar();

  EstadoRegla estado_;
  std::string dominio_;  // solo en Instalada
  bool instalada_ = false;
  DireccionIp servidor_;
  std::unique_ptr<DestinoRegla> destino_;
};

}  // namespace tavro::nombres
