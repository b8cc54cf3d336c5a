// La interfaz espera paquetes sin mirar antes si ya los hay: cuenta con que
// una espera de Asio recién puesta avisa de lo que ya estaba en el
// descriptor, aunque epoll ya hubiera dado ese flanco antes. Si una versión
// de Asio dejara de hacerlo, la interfaz se quedaría dormida con paquetes.

#include <sys/socket.h>
#include <unistd.h>

#include <asio/io_context.hpp>
#include <asio/posix/stream_descriptor.hpp>
#include <gtest/gtest.h>

#include <chrono>

namespace tavro::interfaz {
namespace {

TEST(EsperaDeAsio, UnaEsperaNuevaVeLoQueYaEstabaSinLeerlo) {
  int par[2];
  ASSERT_EQ(::socketpair(AF_UNIX, SOCK_DGRAM | SOCK_NONBLOCK, 0, par), 0);
  asio::io_context contexto(1);
  asio::posix::stream_descriptor d(contexto, par[0]);
  int avisos = 0;
  const auto esperar = [&] {
    d.async_wait(asio::posix::stream_descriptor::wait_read, [&](const std::error_code& ec) {
      EXPECT_FALSE(ec) << ec.message();
      ++avisos;
    });
  };
  // El primer aviso se lleva el flanco del primer paquete, que no se lee.
  esperar();
  ASSERT_EQ(::write(par[1], "a", 1), 1);
  contexto.run_for(std::chrono::seconds(30));
  ASSERT_EQ(avisos, 1);
  // Sin nada nuevo, la espera siguiente también avisa: el paquete sigue ahí.
  contexto.restart();
  esperar();
  contexto.run_for(std::chrono::seconds(30));
  EXPECT_EQ(avisos, 2);
  char c;
  EXPECT_EQ(::read(par[0], &c, 1), 1);
  ::close(par[1]);
}

}  // namespace
}  // namespace tavro::interfaz
