/*
 * Launches the network process as a single coroutine whose order matters. The account gives the
 * container name, and the container's SID is what the firewall rule, the outgoing limits and the
 * access to the binary are tied to, all in place before the process exists. Then come the pipes,
 * the process itself and the threads that watch it. Last, `Inicio` goes over the channel and the
 * caller receives a `ProcesoRed` that owns everything still alive. A failure at any step returns
 * at once, and the destructors undo what is held in memory.
 */
#include "windows/sandbox/lanzamiento.hpp"

#include <fmt/format.h>

#include <system_error>
#include <thread>

#include "registro/capas.hpp"
#include "tavro_windows/hilo.hpp"
#include "tavro_windows/regla_cortafuegos.hpp"
#include "tavro_windows/tuberia.hpp"
#include "tavro_windows/wfp.hpp"
#include "windows/sandbox/contenedor.hpp"
#include "windows/sandbox/relevo.hpp"
#include "windows/sandbox/salidas.hpp"

namespace tavro::sandbox {

namespace {

// La llave del `Inicio` se borra al salir, por cualquier camino.
struct BorrarLlave {
  // A reference, so what gets erased is the coroutine's own `Inicio` and not a copy.
  proto::Inicio& inicio;
  ~BorrarLlave() { proto::borrar_secretos(inicio); }
};

}  // namespace

// Everything is taken by value because the coroutine suspends, and references to the caller's
// objects could dangle by then.
kit::Tarea<Resultado<ProcesoRed>> lanzar_validado(proto::Inicio inicio, std::vector<std::string> relays_propios,
                                                  std::optional<windows::Handle> tuberia_de_paquetes,
                                                  OpcionesDeLanzamiento opciones) {
  BorrarLlave borrar{inicio};
  const kit::Ejecutor ejecutor = co_await asio::this_coro::executor;

  TAVRO_CO_PROBAR(const CuentaDelProcesoDeRed cuenta, cuenta_del_proceso_de_red());
  TAVRO_CO_PROBAR(const std::string nombre, nombre_del_contenedor(cuenta.sid));
  TAVRO_CO_PROBAR(const Contenedor contenedor, preparar_contenedor(nombre, cuenta));

  // La regla de entrada, en su hilo "tavro-cortafuegos" (su COM lo necesita).
  {
    // A SID that cannot be turned into text becomes the error of `regla`, so it leaves with the
    // same firewall message.
    auto paquete = contenedor.paquete.a_texto();
    Hecho regla = paquete.ok() ? windows::hilo_cortafuegos(windows::almacen_de_reglas_del_sistema(),
                                                           nombre_de_la_regla(nombre), *paquete, DESCRIPCION_DE_LA_REGLA)
                               : Hecho(std::move(paquete).error());
    if (!regla.ok())
      co_return Error::mensaje("no se pudo permitir la entrada al proceso de red en el Firewall de Windows")
          .sobre(std::move(regla).error());
  }

  // Placed before the process is created, so it never runs without its outgoing limits.
  TAVRO_CO_COMPROBAR(limite_de_salidas().aplicar(windows::plataforma_wfp_del_sistema(), contenedor.paquete,
                                                 puertos_permitidos(relays_propios)));

  std::string ejecutable;
  // Without an explicit path, the launcher starts its own binary again.
  if (opciones.ejecutable) {
    ejecutable = *opciones.ejecutable;
  } else {
    TAVRO_CO_PROBAR(ejecutable, ruta_del_ejecutable());
  }
  TAVRO_CO_COMPROBAR(dar_acceso_al_binario(contenedor, cuenta, ejecutable));

  auto par = windows::crear_par_de_tuberias();
  if (!par.ok()) co_return Error::mensaje("no se pudo crear el canal interno").sobre(std::move(par).error());
  TAVRO_CO_PROBAR(TuberiaDeRegistro registro, crear_tuberia_de_registro());
  TAVRO_CO_PROBAR(const Variables variables, variables_del_proceso_de_red(cuenta));

  ExtremosDelHijo extremos;
  // These are borrowed pointers: the three pipes must stay open and in place until
  // `crear_proceso_aislado` returns. Without a packet pipe the input is null.
  extremos.entrada = tuberia_de_paquetes ? &*tuberia_de_paquetes : nullptr;
  extremos.salida = &par->cliente;
  extremos.error = &registro.escritura;
  TAVRO_CO_PROBAR(ProcesoAislado aislado, crear_proceso_aislado(cuenta, contenedor, ejecutable, extremos, variables));

  // Desde aquí, todo fallo suelta `aislado`, y soltar su Job acaba con el hijo.
  auto [emisor, vigia] = vigia_de_salida(ejecutor);
  {
    // The waiting thread gets its own copy of the handle, because `aislado.proceso` is later moved
    // to the caller. The pair sits behind a shared pointer so the lambda can be copied while its
    // contents are moved just once, when the thread runs.
    TAVRO_CO_PROBAR(windows::Handle copia, copia_para_esperar(aislado.proceso));
    auto compartido = std::make_shared<std::pair<windows::Handle, EmisorDeSalida>>(std::move(copia), std::move(emisor));
    TAVRO_CO_COMPROBAR(windows::hilo_suelto("tavro-espera-red", [compartido] {
      hilo_de_espera(std::move(compartido->first), std::move(compartido->second));
    }));
    // Called only once the waiting thread has started; if that fails, the coroutine has already
    // returned.
    aislado.trabajo.vigilado();
  }

  // Los extremos del hijo ya son suyos.
  par->cliente.cerrar();
  tuberia_de_paquetes.reset();
  // A pipe's reader sees the end only when every write end is closed. If the launcher kept this
  // one, the log reader would not see it when the child exits.
  registro.escritura.cerrar();

  {
    auto lectura = std::make_shared<windows::Handle>(std::move(registro.lectura));
    // Losing the log is only a warning and the launch goes on, unlike the waiting thread, without
    // which it is abandoned.
    if (auto r = windows::hilo_suelto("registro-red", [lectura] { hilo_de_registro(std::move(*lectura)); }); !r.ok())
      TAVRO_AVISO("tavro::sandbox", fmt::format("sin registro del proceso de red: {}", r.error().texto()));
  }

  TAVRO_CO_PROBAR(canal::Canal canal, canal::desde_servidor(ejecutor, std::move(par->servidor)));
  // Lo primero y lo único antes de las órdenes: el `Inicio`, con la llave.
  TAVRO_CO_COMPROBAR(co_await canal.escritor.enviar(inicio));

  // Moving the Job out hands the child's life to the caller; otherwise it would end with this
  // coroutine.
  co_return ProcesoRed(std::move(vigia), std::move(aislado.proceso), std::move(aislado.trabajo), std::move(canal),
                       aislado.id);
}

}  // namespace tavro::sandbox
