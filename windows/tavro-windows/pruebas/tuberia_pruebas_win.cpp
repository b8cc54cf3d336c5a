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
  ~Cliente() {
    ::SetEvent(cerrar_);
    hilo_.join();
    ::CloseHandle(cerrar_);
  }

 private:
  HANDLE cerrar_ = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
  std::thread hilo_;
};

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
    ASSERT_EQ(asio::read(otra->flujo(), asio::buffer(&c, 1)), 1u);
    EXPECT_EQ(c, 'x');
    auto token = otra->token_del_cliente();
    if (!token.ok()) GTEST_SKIP() << "sin suplantación del cliente: " << token.error().texto();
    auto propio = token_del_proceso();
    ASSERT_TRUE(propio.ok());
    EXPECT_TRUE(usuario_del_token(*token)->igual(*usuario_del_token(*propio)));
  }
}

}  // namespace
}  // namespace tavro::windows
