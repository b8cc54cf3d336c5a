#include "api/administrador.hpp"

namespace tavro::api {

Resultado<bool> es_admin_segun(windows::FuenteDeIdentidad& cliente, const windows::Sid& cuenta_del_servicio) {
  TAVRO_PROBAR(const windows::Sid usuario, cliente.usuario());
  TAVRO_PROBAR(const windows::Sid sistema, windows::Sid::de_texto(windows::SID_SISTEMA));
  TAVRO_PROBAR(const windows::Sid administradores, windows::Sid::de_texto(windows::SID_ADMINISTRADORES));
  if (usuario.igual(sistema)) return true;
  TAVRO_PROBAR(const bool elevado, cliente.elevado());
  if (elevado) {
    // Un administrador sin elevar no cuenta: su consola no pidió serlo.
    TAVRO_PROBAR(const bool miembro, cliente.es_miembro(administradores));
    if (miembro) return true;
  }
  return usuario.igual(cuenta_del_servicio);
}

Resultado<bool> es_admin_del_cliente(const windows::TuberiaServidor& conexion) {
  // La suplantación empieza y acaba dentro de esta llamada, sin ningún punto
  // de espera: ninguna otra tarea corre en el hilo con la identidad del cliente.
  TAVRO_PROBAR(const windows::Token token, conexion.token_del_cliente());
  TAVRO_PROBAR(const windows::Token propio, windows::token_del_proceso());
  TAVRO_PROBAR(const windows::Sid cuenta_del_servicio, windows::usuario_del_token(propio));
  windows::IdentidadDelToken cliente(token);
  return es_admin_segun(cliente, cuenta_del_servicio);
}

Resultado<CuentaCliente> cuenta_del_cliente(const windows::TuberiaServidor& conexion) {
  TAVRO_PROBAR(const windows::Token token, conexion.token_del_proceso_cliente());
  TAVRO_PROBAR(const windows::Token propio, windows::token_del_proceso());
  TAVRO_PROBAR(const windows::Sid cuenta_del_servicio, windows::usuario_del_token(propio));
  windows::IdentidadDelToken cliente(token);
  TAVRO_PROBAR(const windows::Sid usuario, cliente.usuario());
  TAVRO_PROBAR(std::string sid, usuario.a_texto());
  TAVRO_PROBAR(const bool administrador, es_admin_segun(cliente, cuenta_del_servicio));
  return CuentaCliente{std::move(sid), administrador};
}

}  // namespace tavro::api
