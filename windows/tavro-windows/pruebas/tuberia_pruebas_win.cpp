/*
 * Exercises the pipe server and client on Windows named pipes: first-instance creation, accepting
 * clients, reading a client's token, waiting on a busy pipe and asking for its owner. Each test
 * makes one name and uses it for both ends. Server waits are coroutines, so `esperar` runs the
 * io_context on the test thread while `Cliente` connects from a thread of its own.
 */
#include <windows.h>

#include <gtest/gtest.h>

#include <thread>

#include "tavro_pruebas/wine.hpp"
#include "tavro_windows/texto.hpp"
#include "tavro_windows/tuberia.hpp"

namespace tavro::windows {
namespace {

using namespace std::chrono_literals;

std::string nombre_unico() {
  return "\\\\.\\pipe\\tavro-prueba-" + std::to_string(::GetCurrentProcessId()) + "-" +
         std::to_string(::GetTickCount64());
}

// Does not wait: with no free instance it returns INVALID_HANDLE_VALUE at once. Otherwise the
// caller owns the handle and must close it.
HANDLE conectar(const std::string& nombre) {
  const std::u16string ancha = a_utf16(nombre);
  return ::CreateFileW(reinterpret_cast<const wchar_t*>(ancha.c_str()), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                       OPEN_EXISTING, 0, nullptr);
}

TEST(TuberiaWin, SegundaPrimeraInstanciaRechazada) {
  TAVRO_OMITIR_BAJO_WINE(tavro::pruebas::Facilidad::primera_instancia_de_tuberia);
  asio::io_context io;
  const std::string nombre = nombre_unico();
  auto primera = crear_tuberia_servidor(io.get_executor(), nombre, true);
  ASSERT_TRUE(primera.ok()) << primera.error().texto();
  auto segunda = crear_tuberia_servidor(io.get_executor(), nombre, true);
  ASSERT_FALSE(segunda.ok());
  EXPECT_EQ(segunda.error().categoria(), Categoria::permiso_denegado);
  // The same name is accepted while `primera` is still open, which shows that the rejection above
  // comes from asking to be the first instance.
  EXPECT_TRUE(crear_tuberia_servidor(io.get_executor(), nombre, false).ok());
}

// Un cliente que escribe un byte y no cierra hasta que se le diga.
class Cliente {
 public:
  explicit Cliente(std::string nombre) : hilo_([this, nombre] {
      HANDLE h = conectar(nombre);
      if (h == INVALID_HANDLE_VALUE) return;
      DWORD escritos = 0;
      ::WriteFile(h, "x", 1, &escritos, nullptr);
      ::WaitForSingleObject(cerrar_, 10000);
      ::CloseHandle(h);
    }) {}
  // The order matters: the signal lets the thread leave its wait, the join makes sure it no longer
  // uses the event, and only then is the event closed.
  ~Cliente() {
    ::SetEvent(cerrar_);
    hilo_.join();
    ::CloseHandle(cerrar_);
  }

 private:
  // Must stay declared before `hilo_`: members are initialised in declaration order, and the
  // thread may use the event as soon as it starts.
  HANDLE cerrar_ = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
  std::thread hilo_;
};

// The initial error survives if the wait does not finish within 5 s, so a timeout reads as a
// failure. `restart` lets the same io_context run again for a later call.
Hecho esperar(asio::io_context& io, TuberiaServidor& instancia) {
  Hecho conectado = Error::mensaje("no terminó");
  asio::co_spawn(io, [&]() -> asio::awaitable<void> { conectado = co_await instancia.esperar_cliente(); },
                 asio::detached);
  io.run_for(5s);
  io.restart();
  return conectado;
}

TEST(TuberiaWin, InstanciasYClientes) {
  asio::io_context io;
  const std::string nombre = nombre_unico();
  auto primera = crear_tuberia_servidor(io.get_executor(), nombre, true);
  ASSERT_TRUE(primera.ok()) << primera.error().texto();
  for (int vuelta = 0; vuelta < 2; ++vuelta) {
    // La segunda vuelta, con una instancia más del mismo nombre.
    auto otra = vuelta == 0 ? std::move(primera) : crear_tuberia_servidor(io.get_executor(), nombre, false);
    ASSERT_TRUE(otra.ok()) << otra.error().texto();
    Cliente cliente(nombre);
    auto conectado = esperar(io, *otra);
    ASSERT_TRUE(conectado.ok()) << conectado.error().texto();
    char c = 0;
    // The byte is read before asking for the token because Windows refuses to impersonate a pipe
    // client until data has been read from that pipe.
    ASSERT_EQ(asio::read(otra->flujo(), asio::buffer(&c, 1)), 1u);
    EXPECT_EQ(c, 'x');
    auto token = otra->token_del_cliente();
    if (!token.ok()) GTEST_SKIP() << "sin suplantación del cliente: " << token.error().texto();
    auto propio = token_del_proceso();
    ASSERT_TRUE(propio.ok());
    // The client is a thread of this process, so both tokens must name the same user.
    EXPECT_TRUE(usuario_del_token(*token)->igual(*usuario_del_token(*propio)));
  }
}

TEST(TuberiaWin, ClienteEsperaSiEstaOcupadaYVeAlDueno) {
  asio::io_context io;
  const std::string nombre = nombre_unico();
  auto unica = crear_tuberia_servidor(io.get_executor(), nombre, true);
  ASSERT_TRUE(unica.ok()) << unica.error().texto();
  auto cliente = abrir_tuberia_cliente(nombre, 1s);
  ASSERT_TRUE(cliente.ok()) << cliente.error().texto();
  // La única instancia está tomada: el siguiente espera y se rinde al plazo.
  auto ocupada = abrir_tuberia_cliente(nombre, 100ms);
  ASSERT_FALSE(ocupada.ok());
  EXPECT_EQ(ocupada.error().texto(), "el servicio está ocupado");
  EXPECT_EQ(ocupada.error().categoria(), Categoria::plazo_agotado);

  // El dueño es el dueño por omisión del token que la creó (TokenOwner): el
  // usuario, o Administradores en un proceso elevado.
  auto dueno = dueno_de_la_tuberia(*cliente);
  ASSERT_TRUE(dueno.ok()) << dueno.error().texto();
  auto propio = token_del_proceso();
  ASSERT_TRUE(propio.ok());
  auto info = info_del_token(*propio, TokenOwner);
  ASSERT_TRUE(info.ok());
  // `owner` points into the buffer held by `info`, so `info` must stay alive until the SID is
  // copied.
  const auto* owner = reinterpret_cast<const TOKEN_OWNER*>(info->datos());
  auto esperado = Sid::copiar(owner->Owner, ::GetLengthSid(owner->Owner));
  ASSERT_TRUE(esperado.ok());
  if (!dueno->igual(*esperado) && tavro::pruebas::version_de_wine())
    GTEST_SKIP() << "Wine da a las tuberías otro dueño que el del token: " << dueno->texto_o_vacio();
  EXPECT_TRUE(dueno->igual(*esperado)) << dueno->texto_o_vacio() << " frente a " << esperado->texto_o_vacio();
}

}  // namespace
}  // namespace tavro::windows
