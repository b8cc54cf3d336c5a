#pragma once
// Las órdenes que muestran lo que este equipo anotó: `registro` (un día del
// registro) y `auditoria` (la auditoría local), en la terminal o, en modo
// panel, como una trama para la página del panel.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "proto/api.hpp"
#include "proto/argumentos.hpp"
#include "tavro/reloj_de_pared.hpp"
#include "tavro/resultado.hpp"

namespace tavro::ordenes {

// Lo más que lleva una trama del panel: así queda por debajo de su tope.
inline constexpr std::size_t LINEAS_POR_TRAMA = 1000;

// Lo que se muestra de la auditoría: el texto de la terminal (lo más nuevo
// primero) y la lista del panel (las 1000 líneas más nuevas, en el orden del
// archivo, con la hora tal como está guardada).
struct VistaDeAuditoria {
  std::string terminal;
  proto::ListaAuditoria panel;
};
VistaDeAuditoria vista_de_auditoria(std::string_view texto, const RelojDePared& reloj);
// El cuerpo de `auditoria` sobre el archivo dado.
Hecho orden_auditoria(const std::filesystem::path& ruta);

// Un día del registro, ya leído.
struct DiaDeRegistro {
  std::vector<std::string> dias;  // los días con archivo, el más nuevo primero
  std::string dia;                // AAAA-MM-DD
  std::vector<proto::LineaRegistro> lineas;  // las que se quedan, en el orden del archivo
};
// Lee la carpeta y el archivo del día; `avisos` deja solo ERROR y WARN.
Resultado<DiaDeRegistro> leer_dia_de_registro(const std::filesystem::path& carpeta,
                                             const std::chrono::year_month_day& dia, bool avisos);
// El texto de la terminal.
std::string texto_de_registro(const DiaDeRegistro& d, bool avisos);
// La lista del panel: las 1000 últimas líneas, la más nueva primero, con la
// hora pasada a la local "%H:%M:%S" cuando se puede.
proto::ListaRegistro lista_de_registro(const DiaDeRegistro& d, const RelojDePared& reloj);

Hecho orden_registro(const proto::Argumentos& a);
Hecho orden_auditoria(const proto::Argumentos& a);

}  // namespace tavro::ordenes
