#include <fmt/format.h>

#include "auditoria/auditoria.hpp"
#include "registro/anexo.hpp"
#include "registro/capas.hpp"
#include "registro/formato.hpp"

namespace tavro::auditoria {

std::string hora_rfc3339(const HoraLocal& h) {
  return fmt::format("{}T{:02}:{:02}:{:02}{}", registro::texto_de_fecha(h.fecha), h.hora, h.minuto, h.segundo,
                     registro::texto_de_desfase(h.desfase));
}

std::string linea_de_auditoria(const HoraLocal& hora, std::string_view texto) {
  std::string linea = hora_rfc3339(hora);
  linea.reserve(linea.size() + texto.size() + 2);
  linea += ' ';
  for (char c : texto) linea += c == '\n' ? ' ' : c;
  linea += '\n';
  return linea;
}

void anotar(const std::filesystem::path& ruta, std::string_view texto, const RelojDePared& reloj) {
  const std::string linea = linea_de_auditoria(reloj.ahora(), texto);
  // Se abre y se cierra en cada evento: nada queda abierto entre uno y otro, y
  // cada línea es una sola escritura al final, así que las de varios procesos
  // no se mezclan.
  Hecho r = [&]() -> Hecho {
    TAVRO_PROBAR(auto archivo, registro::ArchivoAnexo::abrir(ruta));
    return archivo.escribir_todo(linea);
  }();
  if (!r)
    TAVRO_AVISO("tavro::auditoria", fmt::format("no se pudo escribir la auditoría: {}", r.error().externo().texto),
                registro::campo("ruta", texto_de_ruta(ruta)));
}

}  // namespace tavro::auditoria
