#include "panel/principal.hpp"

#include <cstdio>
#include <cstdlib>

#include "panel/aplicacion_panel.hpp"
#include "panel/configuracion_del_panel.hpp"
#include "panel/icono.hpp"
#include "panel/linea_de_ordenes.hpp"
#include "panel/sistema_del_panel.hpp"

namespace panel {
namespace {

[[noreturn]] void terminar_con(const std::string& texto, int estado) {
  std::fputs((texto + "\n").c_str(), stderr);
  std::fflush(stderr);
  std::exit(estado);
}

}  // namespace

std::string programa_junto_a(const std::optional<std::string>& ejecutable) {
  // Sin ruta del panel, o sin carpeta en ella, el nombre solo.
  if (!ejecutable) return arranque::nombre_del_programa();
  const std::size_t corte = ejecutable->find_last_of(arranque::separador());
  if (corte == std::string::npos) return arranque::nombre_del_programa();
  return ejecutable->substr(0, corte + 1) + arranque::nombre_del_programa();
}

std::optional<Arranque> preparar(int argc, char** argv, int& estado) {
  // 1. La línea de órdenes. Un argumento que no es Unicode válido se trata
  // como cualquier otro que no se acepta.
  auto argumentos = arranque::argumentos(argc, argv);
  const OrdenDelPanel orden = argumentos ? leer_argumentos(*argumentos) : OrdenDelPanel{OrdenDelPanel::Tipo::Uso, {}};
  if (orden.tipo == OrdenDelPanel::Tipo::Version) {
    std::fputs((std::string(TEXTO_VERSION) + "\n").c_str(), stdout);
    std::fflush(stdout);
    estado = 0;
    return std::nullopt;
  }
  if (orden.tipo == OrdenDelPanel::Tipo::Uso) terminar_con(TEXTO_USO, 2);

  // 2. La ruta de la configuración, absoluta y resuelta.
  ClienteServicio cliente;
  std::string ruta = arranque::configuracion_por_omision();
  if (orden.config) {
    auto r = arranque::resolver(*orden.config);
    if (!r.ok()) terminar_con("error: " + r.error().texto(), 1);
    cliente.config = r.valor();
    ruta = r.valor();
  }
  // 3. La tubería de la API local, o el texto del error de lectura.
  cliente.tuberia = tuberia_de_configuracion(ruta);
  // 4. El programa de consola junto al del panel.
  cliente.programa = programa_junto_a(arranque::ruta_del_ejecutable());
  // 5. El icono de la ventana.
  Arranque a{std::move(cliente), std::nullopt};
  auto icono = decodificar_icono(png_del_icono());
  if (auto* img = std::get_if<ImagenIcono>(&icono)) icono = comprobar_icono(std::move(*img));
  if (auto* img = std::get_if<ImagenIcono>(&icono)) {
    a.icono = std::move(*img);
  } else {
    std::fputs(("sin icono de ventana: " + std::get<std::string>(icono) + "\n").c_str(), stderr);
    std::fflush(stderr);
  }
  return a;
}

}  // namespace panel
