#pragma once
// Ayudas de las pruebas de nexo: endpoints en loopback y pares conectados.

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <utility>

#include "kit/plazo.hpp"
#include "kit/ranura.hpp"
#include "kit/reloj_virtual.hpp"
#include "kit/runtime.hpp"
#include "kit/splitmix.hpp"
#include "nexo/endpoint.hpp"
#include "tavro/aleatorio.hpp"

namespace nexo::pruebas {

using namespace std::chrono_literals;

inline constexpr const char* ALPN = "tavro/prueba/1";

inline tavro::Secreto semilla_nueva() {
  tavro::Secreto s(32);
  tavro::bytes_al_azar(s.bytes());
  return s;
}

inline Ajustes ajustes(std::string alpn = ALPN) {
  Ajustes a;
  a.semilla = semilla_nueva();
  a.alpn = std::move(alpn);
  a.relay = ModoRelay::ninguno();
  // Sin vigilante de la red: estas pruebas no dependen de lo que cambie en
  // la máquina mientras corren. Las de los cambios de red lo encienden.
  a.vigilar_red = false;
  return a;
}

inline Direccion en_loopback(const Endpoint& e) {
  return Direccion(asio::ip::make_address("127.0.0.1"), e.puertos().at(0));
}

// Acepta un intento y espera su handshake.
inline kit::Tarea<tavro::Resultado<Conexion>> aceptar_una(Endpoint& e) {
  auto entrante = co_await e.aceptar();
  if (!entrante) co_return tavro::Error::mensaje("el endpoint se cerró");
  auto c = entrante->aceptar();
  if (!c) co_return std::move(c).error();
  auto h = co_await c->handshake();
  if (!h) co_return std::move(h).error();
  co_return std::move(*c);
}

struct Par {
  tavro::Resultado<Conexion> cliente;
  tavro::Resultado<Conexion> servidor;
};

// `cliente` llama a `servidor` por su id en loopback mientras este acepta.
// `id`: el que se llama (por omisión, el del servidor).
inline kit::Tarea<Par> conectar_par(Endpoint& cliente, Endpoint& servidor, const IdEquipo* id = nullptr) {
  auto canal = kit::ranura<tavro::Resultado<Conexion>>();
  auto& tx = canal.first;
  auto& rx = canal.second;
  kit::lanzar(co_await asio::this_coro::executor,
              [](Endpoint& s, kit::RanuraEmisor<tavro::Resultado<Conexion>> t) -> kit::Tarea<void> {
                t.enviar(co_await aceptar_una(s));
              }(servidor, std::move(tx)));
  const IdEquipo& destino = id ? *id : servidor.id();
  // Sin lista entre llaves: GCC 12 no sabe guardar su arreglo en el marco de la corrutina.
  std::vector<Direccion> pistas;
  pistas.push_back(en_loopback(servidor));
  auto c = co_await cliente.conectar(destino, std::move(pistas));
  if (!c) servidor.cerrar();  // para que la aceptación no espere para siempre
  auto s = co_await rx.recibir();
  co_return Par{std::move(c), !s.cancelada() && *s ? std::move(**s) : tavro::Resultado<Conexion>(tavro::Error::mensaje("sin servidor"))};
}

// El runtime de estas pruebas, según el sistema (runtime_de_las_pruebas_*.cpp).
tavro::Resultado<kit::Runtime> runtime_de_las_pruebas();

// Las pruebas corren en tiempo virtual donde se puede: los plazos de
// inactividad, los latidos, el cierre y los escalones entre pistas no gastan
// tiempo de verdad. Los paquetes sí van por loopback de verdad, y el sistema
// los entrega en el acto, así que el reloj virtual solo salta cuando nadie
// tiene nada que hacer.
class ConRuntime : public ::testing::Test {
 protected:
  ConRuntime() : ConRuntime(runtime_de_las_pruebas()) {}
  explicit ConRuntime(tavro::Resultado<kit::Runtime> rt) : rt_(std::move(rt).valor()) {}
  kit::Instante ahora() { return rt_.reloj().ahora(); }
  Endpoint abrir(Ajustes a) {
    auto e = Endpoint::abrir(rt_.ejecutor(), std::move(a));
    EXPECT_TRUE(e.ok()) << (e.ok() ? "" : e.error().texto());
    return std::move(e).valor();
  }
  // Corre una tarea con un límite generoso para que un fallo no cuelgue la prueba.
  template <class T>
  T correr(kit::Tarea<T> t, std::chrono::seconds limite = 60s) {
    auto r = rt_.bloquear(kit::con_plazo(limite, std::move(t)));
    if (!r) {
      ADD_FAILURE() << "tiempo agotado";
      std::abort();
    }
    return std::move(*r);
  }
  void correr(kit::Tarea<void> t, std::chrono::seconds limite = 60s) {
    if (!rt_.bloquear(kit::con_plazo(limite, std::move(t)))) {
      ADD_FAILURE() << "tiempo agotado";
      std::abort();
    }
  }
  kit::Runtime rt_;
};

// Con el reloj del sistema, para las pruebas que vigilan que algo no gire: un
// bucle que gira no deja pasar el tiempo virtual, y la prueba se quedaría
// colgada en lugar de fallar por su plazo.
class ConRuntimeDelSistema : public ConRuntime {
 protected:
  ConRuntimeDelSistema() : ConRuntime(kit::crear_runtime()) {}
};

}  // namespace nexo::pruebas
