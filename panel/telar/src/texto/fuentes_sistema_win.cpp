// Las fuentes de Windows: las carpetas del sistema y del usuario, leídas con
// FreeType. Segoe UI hace de sans-serif y Consolas de monoespaciada; para
// los caracteres que les faltan se prueban las de respaldo que Windows trae.
#include <cstdlib>
#include <string>
#include <vector>

#include "telar/texto/fuentes_sistema.hpp"

namespace telar::escritura {

namespace {

std::string variable(const char* nombre) {
  const char* v = std::getenv(nombre);
  return v ? std::string(v) : std::string();
}

}  // namespace

std::unique_ptr<FuentesSistema> fuentes_del_sistema() {
  std::vector<std::string> carpetas;
  std::string windir = variable("WINDIR");
  if (windir.empty()) windir = variable("SystemRoot");
  if (windir.empty()) windir = "C:\\Windows";
  carpetas.push_back(windir + "\\Fonts");
  // Las que el usuario instala sin permisos de administrador.
  if (std::string local = variable("LOCALAPPDATA"); !local.empty())
    carpetas.push_back(local + "\\Microsoft\\Windows\\Fonts");
  NombresGenericos n;
  n.sans = "Segoe UI";
  n.mono = "Consolas";
  n.respaldo = {"Segoe UI Symbol", "Segoe UI Emoji", "Segoe UI Historic", "Microsoft YaHei", "Yu Gothic",
                "Malgun Gothic", "Nirmala UI", "Ebrima", "Gadugi", "Leelawadee UI", "Arial", "Tahoma"};
  return fuentes_de_carpetas(std::move(carpetas), std::move(n));
}

}  // namespace telar::escritura
