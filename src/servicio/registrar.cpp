#include "servicio/registrar.hpp"

#include "tavro_windows/procesos.hpp"

namespace tavro::servicio {

const std::vector<std::string>& privilegios_requeridos() {
  static const std::vector<std::string> p{"SeTcbPrivilege", "SeAssignPrimaryTokenPrivilege",
                                          "SeIncreaseQuotaPrivilege", "SeLoadDriverPrivilege",
                                          "SeChangeNotifyPrivilege"};
  return p;
}

std::string linea_de_orden(std::string_view ejecutable) { return windows::citar_argumento(ejecutable) + " arrancar"; }

std::string unidad_de_systemd(std::string_view ejecutable) {
  // systemd separa los argumentos como un intérprete de órdenes: la ruta va
  // entre comillas dobles, con sus barras y comillas escapadas.
  std::string citada = "\"";
  for (const char c : ejecutable) {
    if (c == '"' || c == '\\') citada += '\\';
    if (c == '%') citada += '%';  // un % se escribe %% en una unidad
    citada += c;
  }
  citada += '"';
  return "[Unit]\n"
         "Description=" + std::string(DESCRIPCION_DEL_SERVICIO) + "\n"
         "After=network-online.target\n"
         "Wants=network-online.target\n"
         "\n"
         "[Service]\n"
         "Type=notify\n"
         "ExecStart=" + citada + " arrancar\n"
         "Restart=on-failure\n"
         "RestartSec=5\n"
         "\n"
         "[Install]\n"
         "WantedBy=multi-user.target\n";
}

}  // namespace tavro::servicio
