#pragma once
// Tuberías entre los procesos de Tavro: la API local entre el servicio y sus
// clientes, los pares privados entre el monitor y el proceso de red y las
// tuberías del panel. En Windows son tuberías con nombre; en Linux, sockets
// Unix de flujo (la API en una carpeta de root, los pares de socketpair y las
// del panel en el espacio abstracto).

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include <asio.hpp>

#include "tavro/resultado.hpp"
#include "tavro_windows/descriptor.hpp"
#include "tavro_windows/handle.hpp"
#include "tavro_windows/seguridad.hpp"

namespace tavro::windows {

#if defined(_WIN32)
using FlujoTuberia = asio::windows::stream_handle;
#else
using FlujoTuberia = asio::local::stream_protocol::socket;
#endif

// Acceso de los usuarios autenticados a la tubería de la API: leer y
// escribir (FILE_GENERIC_READ | FILE_GENERIC_WRITE) sin FILE_CREATE_PIPE_INSTANCE
// (0x4), que dejaría a cualquier cuenta local abrir más instancias con el
// mismo nombre y contestar ella a los clientes del servicio.
inline constexpr std::uint32_t ACCESO_CLIENTE_API = (0x120089 | 0x120116) & ~0x4u;

// El descriptor de la tubería de la API: el usuario del proceso con todo y
// los usuarios autenticados con `ACCESO_CLIENTE_API`.
Resultado<DescriptorSeguridad> descriptor_de_tuberia_api(const Sid& usuario);

// Una instancia de servidor de la tubería de la API, registrada en el
// ejecutor de Asio. Espera a un cliente y pasa a ser su conexión; para el
// siguiente cliente se crea otra instancia.
class TuberiaServidor {
 public:
  struct Escucha;  // lo que comparten las instancias de un nombre en Linux

  TuberiaServidor(TuberiaServidor&&) noexcept;
  TuberiaServidor& operator=(TuberiaServidor&&) noexcept;
  ~TuberiaServidor();

  // Espera a que un cliente se conecte a esta instancia.
  asio::awaitable<Hecho> esperar_cliente();
  // El flujo de la conexión, para leer y escribir tramas.
  FlujoTuberia& flujo() { return *flujo_; }
  // La identidad del cliente conectado (SO_PEERCRED en Linux; la
  // suplantación del cliente en Windows).
  Resultado<Token> token_del_cliente() const;
  // La identidad del proceso cliente tal como se conectó, sin que haya
  // mandado nada: en Linux la misma que `token_del_cliente`; en Windows el
  // token de su proceso (la suplantación solo vale tras leer de la tubería).
  // Para repartir recursos, no para autorizar: eso lo decide la suplantación.
  Resultado<Token> token_del_proceso_cliente() const;

 private:
  friend Resultado<TuberiaServidor> crear_tuberia_servidor(const asio::any_io_executor&, const std::string&, bool);
  TuberiaServidor(std::unique_ptr<FlujoTuberia> flujo, std::shared_ptr<Escucha> escucha);
  std::unique_ptr<FlujoTuberia> flujo_;
  std::shared_ptr<Escucha> escucha_;
#if !defined(_WIN32)
  std::unique_ptr<asio::local::stream_protocol::acceptor> aceptador_;
#endif
};

// `primera` para la primera instancia que crea el servicio: falla si otro
// servidor vivo ya tiene el nombre (en Linux, un socket viejo sin servidor se
// reemplaza).
Resultado<TuberiaServidor> crear_tuberia_servidor(const asio::any_io_executor& ejecutor, const std::string& nombre,
                                                  bool primera);

// Abre como cliente la tubería de la API, para E/S con plazo
// (`leer_con_plazo`, `escribir_con_plazo`) y solo con identificación: el
// servidor sabe quién es el cliente pero no puede actuar como él. Mientras
// todas las instancias están ocupadas espera, hasta `plazo` desde la
// llamada: "el servicio está ocupado".
Resultado<Handle> abrir_tuberia_cliente(const std::string& nombre, std::chrono::nanoseconds plazo);

// El dueño del servidor de una tubería abierta como cliente: el dueño del
// objeto en Windows; en Linux, la cuenta del proceso que escucha (SO_PEERCRED).
Resultado<Sid> dueno_de_la_tuberia(const Handle& cliente);

// Los dos extremos de una tubería privada, no heredables.
struct ParDeTuberias {
  Handle servidor;
  Handle cliente;
};
Resultado<ParDeTuberias> crear_par_de_tuberias();

// Los tres extremos de cliente de las tuberías del panel.
struct TuberiasDelPanel {
  Handle entrada;  // "e", la entrada estándar
  Handle salida;   // "s", la salida estándar
  Handle error;    // "r", el error estándar
  void cerrar() {
    entrada.cerrar();
    salida.cerrar();
    error.cerrar();
  }
};

// "\\.\pipe\tavro-panel-<id>-<sufijo>"; en Linux, el nombre abstracto
// "tavro-panel-<id>-<sufijo>" (sin el NUL inicial).
std::string nombre_tuberia_del_panel(std::string_view id, char sufijo);
// Abre una tubería del panel para E/S síncrona; "no es una tubería" si el
// nombre abre otra cosa.
Resultado<Handle> abrir_tuberia_del_panel(std::string_view id, char sufijo);

enum class Estandar { entrada, salida, error };
// Se queda con el handle estándar, que debe ser una tubería (en Linux, un
// socket de flujo: una FIFO no), y pone en su lugar el dispositivo nulo
// (abierto una vez por proceso).
Resultado<Handle> tomar_handle_estandar(Estandar cual);

// E/S síncrona con plazo sobre un handle de tubería (sin plazo, espera sin
// límite): "el servicio no respondió a tiempo" si vence, aunque la operación
// cancelada llegara a completarse.
// Una sola lectura: devuelve lo que haya llegado, hasta `destino.size()` bytes.
Resultado<std::size_t> leer_con_plazo(const Handle& handle, std::span<std::uint8_t> destino,
                                      std::optional<std::chrono::nanoseconds> plazo);
// Escribe todo `datos`; devuelve cuántos bytes (todos).
Resultado<std::size_t> escribir_con_plazo(const Handle& handle, std::span<const std::uint8_t> datos,
                                          std::optional<std::chrono::nanoseconds> plazo);

// Los milisegundos de espera de un plazo: nada es sin límite (INFINITE) y lo
// que no cabe en 32 bits se queda en 0xFFFFFFFE.
std::uint32_t milisegundos_de_plazo(std::optional<std::chrono::nanoseconds> plazo);

}  // namespace tavro::windows
