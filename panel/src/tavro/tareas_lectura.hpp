#pragma once
// Las tareas que leen: el estado y el ping por la API local, y las redes, la
// auditoría y el registro por una ejecución elevada sin frase. Cada una da el
// valor o el texto de error tal como llegó; la actualización lo convierte en
// su mensaje.

#include <optional>
#include <string>
#include <vector>

#include "kit/asio.hpp"
#include "proto/api.hpp"
#include "tavro/cliente_servicio.hpp"

namespace panel::tavro {

// La respuesta entera, también con su campo `error` puesto.
kit::Tarea<ResultadoPanel<proto::RespuestaApi>> tarea_estado(ClienteServicio cliente);
// Sin `pong`: "El servicio respondió sin el ping."; un `pong` con `error`
// (aunque vacío) da ese texto.
kit::Tarea<ResultadoPanel<proto::Pong>> tarea_ping(ClienteServicio cliente, std::vector<std::uint8_t> llave);
// Sin la trama de su clase, la lista vacía (no es un error).
kit::Tarea<ResultadoPanel<std::vector<proto::RedEquipo>>> tarea_redes(ClienteServicio cliente);
kit::Tarea<ResultadoPanel<std::vector<proto::EntradaAuditoria>>> tarea_auditoria(ClienteServicio cliente);
kit::Tarea<ResultadoPanel<proto::ListaRegistro>> tarea_registro(ClienteServicio cliente, std::optional<std::string> dia,
                                                                bool solo_avisos);

// Las palabras de `registro`: `--fecha` con el día tal cual, y `--avisos` al final.
std::vector<std::string> palabras_de_registro(const std::optional<std::string>& dia, bool solo_avisos);

// Lo que las lecturas toman de las tramas de una ejecución: la primera de su clase.
std::vector<proto::RedEquipo> redes_de(std::vector<proto::SalidaPanel>& tramas);
std::vector<proto::EntradaAuditoria> auditoria_de(std::vector<proto::SalidaPanel>& tramas);
proto::ListaRegistro registro_de(std::vector<proto::SalidaPanel>& tramas);
// Lo que el ping toma de la respuesta del servicio.
ResultadoPanel<proto::Pong> pong_de(proto::RespuestaApi respuesta);

}  // namespace panel::tavro
