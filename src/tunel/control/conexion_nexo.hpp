#pragma once
// Una conexión de control sobre una conexión de nexo ya adoptada.

#include "nexo/conexion.hpp"
#include "tunel/control/conexion.hpp"

namespace tavro::control {

class ConexionNexo final : public ConexionControl {
 public:
  ConexionNexo(kit::Ejecutor ejecutor, nexo::Conexion conexion)
      : ejecutor_(std::move(ejecutor)), conexion_(std::move(conexion)) {}

  kit::Tarea<Resultado<std::unique_ptr<Respuesta>>> enviar_peticion(proto::Bytes mensaje) override;
  // Abre un stream, escribe, termina y espera a lo sumo 10 s a que el otro lo
  // tome; cualquier fallo acaba en silencio.
  void enviar_mensaje(proto::Mensaje mensaje) override;
  bool por_relay() const override;
  bool viva() const override { return !conexion_.motivo_cierre().has_value(); }
  void cerrar(std::uint64_t codigo, std::string_view motivo) override { conexion_.cerrar(codigo, motivo); }

  const nexo::Conexion& nexo() const { return conexion_; }

 private:
  kit::Ejecutor ejecutor_;
  nexo::Conexion conexion_;
};

// Una petición por un stream nuevo de `conexion`: escribe el mensaje, termina
// la mitad de envío y deja la respuesta por leer. Sirve a toda conexión de
// control que vaya sobre nexo. La conexión va por valor: vive en la corrutina
// aunque quien la pidió se vaya antes de esperarla.
kit::Tarea<Resultado<std::unique_ptr<Respuesta>>> peticion_por_stream(nexo::Conexion conexion,
                                                                      proto::Bytes mensaje);

// Escribe la respuesta entera en la mitad de envío de un stream recibido, lo
// termina y espera a lo sumo `plazo` a que el otro la tome (lo que pase en esa
// espera no importa).
kit::Tarea<Hecho> responder(nexo::StreamEnvio& envio, std::span<const std::uint8_t> respuesta,
                            kit::Duracion plazo = PLAZO_RESPUESTA);

}  // namespace tavro::control
