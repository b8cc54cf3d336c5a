/*
 * Carries out the single word given by the installer: prepare and register, stop, start, or remove
 * the service. The work goes through an environment passed in, so the same steps run against the
 * real system or a substitute. Results travel back as values, and only the outermost command turns
 * one of them into a process exit.
 */
#include "ordenes/instalador.hpp"

#include <cstdlib>

#include "configuracion/configuracion.hpp"
#include "consola/estados.hpp"
#include "servicio/registrar.hpp"
#include "tavro_windows/archivos.hpp"

namespace tavro::ordenes {

namespace {

namespace servicio = windows::servicio;

Error uso() { return Error::mensaje(std::string(USO_DEL_INSTALADOR), Categoria::entrada_invalida); }

Resultado<bool> existe_la_marca(const std::filesystem::path& marca) {
  std::error_code ec;
  // Looks at the entry itself without following links, so a dangling link still counts as a
  // marker.
  const auto estado = std::filesystem::symlink_status(marca, ec);
  // Absence is a normal answer here, but any other failure is returned; otherwise an unreadable
  // marker would pass for no active network and registration would be skipped silently.
  if (ec && ec != std::errc::no_such_file_or_directory)
    return Error::sistema(ec.message(), Categoria::otra, ec.value());
  return std::filesystem::exists(estado);
}

Hecho registrar(const EntornoDeInstalador& e) {
  // Done before the marker is looked at, so the folder is ready even when there is no network to
  // register yet.
  auto preparada = windows::preparar_carpeta_de_datos(e.carpeta_del_programa);
  if (!preparada.ok()) return std::move(preparada).error().contexto("no se pudo preparar " + e.carpeta_del_programa);
  TAVRO_PROBAR(const bool activa, existe_la_marca(e.marca_activa));
  // Sin red activa no hay nada que registrar todavía: lo registran después
  // las órdenes que crean una red, se unen a ella o cambian de red.
  if (!activa) return {};
  return e.registrar_servicio().contexto("no se pudo registrar el servicio");
}

Hecho quitar(const EntornoDeInstalador& e) {
  TAVRO_PROBAR(const bool existe, servicio::existe(e.servicios));
  // A missing service is success, so removal can be repeated.
  if (!existe) return {};
  // The order matters: the running service has to stop before it can start again with the cleaning
  // argument, and deletion waits until that run has ended. A failure at any step leaves the
  // service registered.
  auto detenido = servicio::detener(e.servicios);
  if (!detenido.ok()) return std::move(detenido).error().contexto("no se pudo detener el servicio");
  // El servicio arrancado con «olvidar» quita su regla del cortafuegos y el
  // perfil del proceso de red, y se para solo.
  TAVRO_COMPROBAR(servicio::arrancar(e.servicios, std::string("olvidar")).contexto("no se pudo pedir al servicio que limpie"));
  TAVRO_COMPROBAR(servicio::esperar_detenido(e.servicios).contexto("el servicio no terminó de limpiar"));
  return servicio::borrar(e.servicios).contexto("no se pudo quitar el servicio");
}

}  // namespace

EntornoDeInstalador entorno_de_instalador_del_sistema() {
  return {servicio::entorno_del_sistema(), windows::carpeta_de_programa(),
          Configuracion::por_omision().marca_activa(), tavro::servicio::registrar_servicio};
}

Resultado<FinDeInstalador> instalador_con(const proto::Argumentos& a, const EntornoDeInstalador& e) {
  if (a.posicionales.size() != 1) return uso();
  const std::string& palabra = a.posicionales.front();
  if (palabra == "registrar") {
    TAVRO_COMPROBAR(registrar(e));
  } else if (palabra == "detener") {
    auto detenido = servicio::detener(e.servicios);
    if (!detenido.ok()) return std::move(detenido).error().contexto("no se pudo detener el servicio");
    // True becomes a distinct outcome; false falls through to `hecho`, so both are successes that
    // the caller can tell apart.
    if (*detenido) return FinDeInstalador::servicio_detenido;
  } else if (palabra == "arrancar") {
    TAVRO_COMPROBAR(servicio::arrancar(e.servicios, std::nullopt).contexto("no se pudo arrancar el servicio"));
  } else if (palabra == "quitar") {
    TAVRO_COMPROBAR(quitar(e));
  } else {
    return uso();
  }
  return FinDeInstalador::hecho;
}

Hecho orden_instalador(const proto::Argumentos& a) {
  TAVRO_PROBAR(const auto fin, instalador_con(a, entorno_de_instalador_del_sistema()));
  // `_Exit` ends the process at once with this status, running no destructors or `atexit`
  // handlers, so nothing may be left pending for them.
  if (fin == FinDeInstalador::servicio_detenido) std::_Exit(estados::SERVICIO_DETENIDO);
  return {};
}

}  // namespace tavro::ordenes
