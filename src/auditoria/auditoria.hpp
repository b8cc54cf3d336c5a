#pragma once
// El registro de auditoría: un archivo de texto permanente, una línea por
// evento, "{fecha} {texto}\n"; la fecha en RFC 3339 con segundos enteros y el
// desfase con dos puntos (nunca Z). Se abre, se añade y se cierra por evento;
// nada lo rota ni lo recorta.

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "tavro/reloj_de_pared.hpp"
#include "tavro/resultado.hpp"

namespace tavro::auditoria {

// "2026-03-05T14:07:09+01:00".
std::string hora_rfc3339(const HoraLocal& hora);
// La línea de un evento: cada LF del texto pasa a ser un blanco; nada más cambia.
std::string linea_de_auditoria(const HoraLocal& hora, std::string_view texto);

// Añade un evento. No falla hacia el llamador: un fallo queda en WARN
// (`tavro::auditoria`) con el campo `ruta`, y el evento se pierde.
void anotar(const std::filesystem::path& ruta, std::string_view texto,
            const RelojDePared& reloj = reloj_de_pared());

// La hora de una línea para mostrarla: un RFC 3339 con desfase pasa a la hora
// local de ese instante, "%Y-%m-%d %H:%M:%S"; lo demás se devuelve igual.
std::string hora_legible(std::string_view texto, const RelojDePared& reloj = reloj_de_pared());
// Lo mismo con solo la hora local, "%H:%M:%S" (la página del registro del panel).
std::string hora_del_dia(std::string_view texto, const RelojDePared& reloj = reloj_de_pared());

struct EntradaAuditoria {
  std::string fecha;   // tal como está guardada
  std::string evento;
};

// Una línea sin su LF (o CR LF) partida en su primer blanco; sin blanco, la
// fecha queda vacía y la línea entera es el evento.
EntradaAuditoria partir_linea_de_auditoria(std::string_view linea);
// Todas las líneas de un texto, en el orden del archivo; una última sin LF cuenta.
std::vector<EntradaAuditoria> partir_auditoria(std::string_view texto);
// El archivo entero: si falta o está vacío, ninguna entrada; otro fallo de
// lectura (o un texto que no es UTF-8) es "no se pudo leer {}".
Resultado<std::vector<EntradaAuditoria>> leer_auditoria(const std::filesystem::path& ruta);

}  // namespace tavro::auditoria
