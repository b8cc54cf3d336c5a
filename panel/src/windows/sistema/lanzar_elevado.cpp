/*
 * Launches the console program elevated and hands back its three connected pipes plus the reader
 * for its exit code. The pipes are created first; then one thread asks for elevation and a second
 * takes the process and waits for its end, both reporting through channels so that the coroutine
 * doesn't block. Three connection waits then race against the exit, and each client's pid must
 * match the launched one before the streams are handed over. A failure once the pipes exist closes
 * them all, which also ends the pending connection waits.
 */
#include <fmt/format.h>

#include <array>

#include "kit/cola.hpp"
#include "kit/seleccion.hpp"
#include "tavro/aleatorio.hpp"
#include "tavro/hex.hpp"
#include "tavro_windows/descriptor.hpp"
#include "tavro_windows/hilo.hpp"
#include "tavro_windows/seguridad.hpp"
#include "windows/sistema/sistema.hpp"
#include "windows/sistema/tuberia_del_panel.hpp"

namespace panel::sistema {

namespace {

// The position here is the pipe's index everywhere below: 0 for e, 1 for s, 2 for r.
constexpr char SUFIJOS[3] = {'e', 's', 'r'};

// Solo el usuario del panel puede abrir sus tuberías (ni los administradores).
::tavro::Resultado<::tavro::windows::DescriptorSeguridad> descriptor_del_panel() {
  TAVRO_PROBAR(::tavro::windows::Token token, ::tavro::windows::token_del_proceso());
  TAVRO_PROBAR(::tavro::windows::Sid usuario, ::tavro::windows::usuario_del_token(token));
  return ::tavro::windows::DescriptorSeguridad::con_permisos(
      {{std::move(usuario), ::tavro::windows::GENERICO_LECTURA_ESCRITURA}}, false);
}

// La espera de la salida como fuente de `kit::elegir`: mira sin tomar, así
// que el valor sigue ahí para `esperar_proceso`.
struct FuenteDeSalida {
  using Elemento = std::optional<ValorDeSalida>;
  LectorDeSalida& lector;
  FuenteDeSalida(LectorDeSalida& l, const kit::Ejecutor& ejecutor) : lector(l) { lector.fijar_ejecutor(ejecutor); }
  std::optional<Elemento> intentar() { return lector.mirar(); }
  void apuntar(kit::Espera* e) { lector.apuntar(e); }
  void quitar(kit::Espera* e) { lector.quitar(e); }
};

struct Conexion {
  std::size_t tuberia;
  ::tavro::Hecho hecho;
};

// Parameters are taken by value because this coroutine runs on its own: its shared pointer keeps
// the pipe alive even if lanzar_elevado has already returned.
kit::Tarea<void> esperar_conexion(std::shared_ptr<TuberiaDelPanel> tuberia, std::size_t i, kit::Emisor<Conexion> avisos) {
  auto hecho = co_await tuberia->esperar_cliente();
  (void)avisos.intentar_enviar(Conexion{i, std::move(hecho)});
}

// Empty slots are skipped, so this also serves when creation stops halfway: if pipe 1 fails, only
// pipe 0 is closed.
void cerrar_todas(std::array<std::shared_ptr<TuberiaDelPanel>, 3>& tuberias) {
  for (auto& t : tuberias)
    if (t) t->cerrar();
}

}  // namespace

kit::Tarea<ResultadoPanel<EjecucionElevada>> lanzar_elevado(const ClienteServicio& cliente,
                                                            std::vector<std::string> palabras) {
  std::vector<std::string> parametros = std::move(palabras);
  parametros.emplace_back("--panel");
  std::array<std::uint8_t, 16> azar;
  ::tavro::bytes_al_azar(azar);
  // One random id per launch names the three pipes and also goes to the program as an argument, so
  // both sides arrive at the same names.
  const std::string id = ::tavro::a_hex(azar);

  const auto ejecutor = co_await asio::this_coro::executor;
  auto descriptor = descriptor_del_panel();
  if (!descriptor.ok())
    co_return fmt::format("No se pudieron crear las tuberías del panel: {}", descriptor.error().texto());
  std::array<std::shared_ptr<TuberiaDelPanel>, 3> tuberias;
  for (std::size_t i = 0; i < 3; ++i) {
    auto t = TuberiaDelPanel::crear(ejecutor, *descriptor, id, SUFIJOS[i]);
    if (!t.ok()) {
      cerrar_todas(tuberias);
      co_return fmt::format("No se pudieron crear las tuberías del panel: {}", t.error().texto());
    }
    tuberias[i] = std::move(t).valor();
  }
  // Goes first: with palabras a and b, the program receives --tuberias=..., a, b, --panel.
  parametros.insert(parametros.begin(), "--tuberias=" + id);
  const std::string programa = cliente.programa;
  auto no_se_pudo = [&](const std::string& error) { return fmt::format("No se pudo ejecutar {}: {}", programa, error); };

  // La elevación, en su hilo "tavro-panel": el diálogo bloquea.
  auto [emisor_lanzamiento, receptor_lanzamiento] = CanalEntreHilos<Lanzamiento>::crear(1);
  {
    // The thread shares ownership of its arguments and sender and copies programa, so it can go on
    // after this coroutine ends without touching its frame.
    auto partes = std::make_shared<std::pair<std::vector<std::string>, CanalEntreHilos<Lanzamiento>::Emisor>>(
        parametros, std::move(emisor_lanzamiento));
    auto hilo = ::tavro::windows::hilo_suelto("tavro-panel", [partes, programa] {
      // Si ya nadie espera, el proceso lanzado se suelta con su handle.
      (void)partes->second.enviar_ya(ejecutar_como_administrador(programa, partes->first));
      partes->second.soltar();
    });
    if (!hilo.ok()) {
      cerrar_todas(tuberias);
      co_return no_se_pudo(hilo.error().texto());
    }
  }
  auto llegado = co_await receptor_lanzamiento.recibir_async();
  // Two different endings: the wait itself was cancelled, or the channel finished with no value in
  // it.
  if (llegado.cancelada() || !*llegado) {
    cerrar_todas(tuberias);
    co_return no_se_pudo("el hilo terminó sin responder");
  }
  Lanzamiento lanzamiento = std::move(**llegado);
  if (std::holds_alternative<Lanzamiento::Denegado>(lanzamiento.valor)) {
    cerrar_todas(tuberias);
    co_return std::string("No se autorizó la operación.");
  }
  if (auto* fallo = std::get_if<Lanzamiento::Fallido>(&lanzamiento.valor)) {
    cerrar_todas(tuberias);
    co_return no_se_pudo(fallo->error.texto());
  }
  auto& lanzado = std::get<Lanzamiento::Lanzado>(lanzamiento.valor);
  // Copied now because the process handle is about to move to the waiting thread, while the pid is
  // still needed for the client check.
  const std::uint32_t pid = lanzado.id;

  // La espera de la salida, en su hilo "tavro-panel-espera", que se queda el proceso.
  auto [escritor, lector] = espera_de_salida();
  {
    auto partes = std::make_shared<std::pair<::tavro::windows::Handle, EscritorDeSalida>>(std::move(lanzado.proceso),
                                                                                          std::move(escritor));
    auto hilo = ::tavro::windows::hilo_suelto("tavro-panel-espera", [partes] {
      esperar_salida(std::move(partes->first), std::move(partes->second));
    });
    if (!hilo.ok()) {
      cerrar_todas(tuberias);
      co_return hilo.error().texto();
    }
  }

  // Las tres conexiones a la vez, contra la salida del programa.
  auto [avisos, conexiones] = kit::cola<Conexion>(3);
  for (std::size_t i = 0; i < 3; ++i) kit::lanzar(ejecutor, esperar_conexion(tuberias[i], i, avisos));
  // With this copy dropped, only the three coroutines hold senders. When they have all ended, the
  // queue can report its end as an empty value instead of leaving the loop waiting.
  avisos = kit::Emisor<Conexion>();
  FuenteDeSalida salida(lector, ejecutor);
  std::array<bool, 3> conectada{};
  std::size_t cuantas = 0;
  // Each turn either counts one connection or settles the exit case; success needs all three
  // counted.
  while (cuantas < 3) {
    // Las conexiones se miran antes: un programa que se conectó y ya
    // terminó (una orden rápida) se conectó, aunque su salida llegue a la vez.
    std::optional<kit::Eleccion<kit::Receptor<Conexion>, FuenteDeSalida>> eleccion;
    if (auto c = conexiones.intentar()) {
      eleccion.emplace(std::in_place_index<0>, std::move(*c));
    } else {
      auto e = co_await kit::elegir(conexiones, salida);
      if (e.cancelada()) {
        cerrar_todas(tuberias);
        co_return std::string("tavro no se conectó con el panel: la espera se canceló");
      }
      eleccion.emplace(std::move(*e));
    }
    if (eleccion->index() == 0) {
      auto& c = std::get<0>(*eleccion);
      if (!c) {
        cerrar_todas(tuberias);
        co_return std::string("tavro no se conectó con el panel: la espera terminó sin conexión");
      }
      if (!c->hecho.ok()) {
        cerrar_todas(tuberias);
        co_return fmt::format("tavro no se conectó con el panel: {}", c->hecho.error().texto());
      }
      conectada[c->tuberia] = true;
      ++cuantas;
      continue;
    }
    auto& v = std::get<1>(*eleccion);
    if (!v) {
      cerrar_todas(tuberias);
      co_return std::string("se perdió la espera");
    }
    // Terminó. Si ya se había conectado a las que faltan, las conexiones
    // están al llegar: se esperan ellas, y la salida se lee después.
    bool todas = true;
    // With pipes 0 and 1 counted and a client already on pipe 2, todas is true and the inner loop
    // waits for one more notice. If pipe 2 has had no client, the program has ended without
    // reaching it and the launch fails.
    for (std::size_t i = 0; i < 3; ++i) todas = todas && (conectada[i] || tuberias[i]->cliente_llegado());
    if (todas) {
      while (cuantas < 3) {
        auto c = co_await conexiones.recibir();
        // A failed notice leaves cuantas below 3, so control falls through to the closing and the
        // exit code message.
        if (c.cancelada() || !*c || !(*c)->hecho.ok()) break;
        conectada[(*c)->tuberia] = true;
        ++cuantas;
      }
      // Leaves the outer loop with a program that has already ended; its code stays in lector,
      // since mirar doesn't take it, for the caller to read.
      if (cuantas == 3) break;
    }
    cerrar_todas(tuberias);
    if (!v->ok()) co_return std::string("no se pudo leer el código de salida de tavro");
    const std::uint32_t codigo = v->valor();
    // On Linux a 126 gives the refusal message, while a 1 gives the early end message with its
    // exit code.
    if (detalle::salida_de_autorizacion_negada(codigo)) co_return std::string("No se autorizó la operación.");
    co_return fmt::format("tavro terminó antes de conectarse con el panel ({}).", texto_de_estado(codigo));
  }

  // Las tres del proceso lanzado, en el orden e, s, r.
  for (std::size_t i = 0; i < 3; ++i) {
    // Must run before tomar_flujo, which takes away the stream this query uses.
    auto cliente_pid = tuberias[i]->proceso_del_cliente();
    if (!cliente_pid.ok()) {
      cerrar_todas(tuberias);
      co_return cliente_pid.error().texto();
    }
    if (*cliente_pid != pid) {
      cerrar_todas(tuberias);
      co_return std::string("Otro programa se conectó a las tuberías del panel: se cancela la operación.");
    }
  }
  EjecucionElevada ejecucion;
  ejecucion.entrada = tuberias[0]->tomar_flujo();
  ejecucion.salida = tuberias[1]->tomar_flujo();
  ejecucion.errores = tuberias[2]->tomar_flujo();
  ejecucion.espera = std::move(lector);
  co_return std::move(ejecucion);
}

}  // namespace panel::sistema
