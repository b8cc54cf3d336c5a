#pragma once
// Lo que el arranque del panel pide al sistema; cada motor (_linux, _win) lo
// da a su manera.

#include <optional>
#include <string>
#include <vector>

#include "tavro/resultado.hpp"

namespace panel::arranque {

// "C:\ProgramData\Tavro\tavro.conf" o "/etc/tavro/tavro.conf".
const char* configuracion_por_omision();
// "\\.\pipe\tavro" o el socket del servicio en Linux.
const char* tuberia_por_omision();
// "tavro.exe" o "tavro".
const char* nombre_del_programa();
char separador();

// Los argumentos del proceso sin el nombre del programa, en UTF-8; nada si
// alguno no es texto Unicode válido.
std::optional<std::vector<std::string>> argumentos(int argc, char** argv);

// La ruta absoluta y resuelta (enlaces seguidos) tal como la da el sistema;
// el error lleva el texto del sistema.
::tavro::Resultado<std::string> resolver(const std::string& ruta);

// La ruta del ejecutable del panel, si el sistema la da.
std::optional<std::string> ruta_del_ejecutable();

struct Lectura {
  enum class Tipo { Leido, NoExiste, Fallo } tipo = Tipo::Leido;
  std::string datos;  // leído
  std::string error;  // el texto del sistema en un fallo
};
Lectura leer_archivo(const std::string& ruta);

}  // namespace panel::arranque
