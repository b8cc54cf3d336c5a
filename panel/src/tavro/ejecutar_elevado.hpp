#pragma once
// Una ejecución elevada entera del programa de consola: se lanza con sus
// palabras, recibe la frase como una línea, se leen a la vez su salida (tramas
// `SalidaPanel`) y sus errores, y se espera a que termine.

#include <optional>
#include <span>
#include <string>
#include <vector>

#include "kit/asio.hpp"
#include "proto/api.hpp"
#include "tavro/cliente_servicio.hpp"
#include "windows/sistema/sistema.hpp"

namespace panel::tavro {

// Con salida 0, todas las tramas en orden (también una de `Error`); si no,
// una frase para el usuario. La frase se borra con ceros en todos los caminos.
//
// El programa elevado lee siempre la configuración del sistema (la de por
// omisión): la de `--config` del panel no se le pasa. Un usuario sin
// privilegios no debe poder elegir qué archivo lee un proceso de root o de
// administrador (sus carpetas de datos, de registro, el archivo hosts), y el
// modo del panel de la consola rechaza por eso toda ruta. El `--config` del
// panel solo cambia de dónde lee el panel el nombre de la tubería.
kit::Tarea<ResultadoPanel<std::vector<proto::SalidaPanel>>> ejecutar_elevado(ClienteServicio cliente,
                                                                             std::vector<std::string> palabras,
                                                                             std::optional<std::string> frase);

// Escribe el texto y "\n" de una vez; un fallo se deja pasar sin aviso. El
// búfer de la línea se borra con ceros antes de soltarse.
kit::Tarea<void> escribir_linea(sistema::TuberiaPanel& entrada, std::string_view texto);

// Parte la salida en tramas `SalidaPanel` (a lo sumo 4 MiB cada una): se
// para sin decir nada en una trama cortada, demasiado larga, mal codificada o
// sin valor, y se queda con las anteriores.
std::vector<proto::SalidaPanel> partir_tramas(std::span<const std::uint8_t> salida);

}  // namespace panel::tavro
