#pragma once
// Ayudas de las pruebas del relay: un servidor en loopback y un cliente
// crudo que habla las tramas a mano, para poder mandar lo que un endpoint
// de verdad nunca manda.

#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <array>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "kit/plazo.hpp"
#include "kit/runtime.hpp"
#include "nexo/id.hpp"
#include "relay_flujo.hpp"
#include "relay_trama.hpp"
#include "servidor.hpp"
#include "tavro/aleatorio.hpp"
#include "tavro/secreto.hpp"

namespace nexo::relay::pruebas {

using namespace std::chrono_literals;

inline tavro::Secreto semilla_nueva() {
  tavro::Secreto s(32);
  tavro::bytes_al_azar(s.bytes());
  return s;
}

inline std::array<std::uint8_t, LARGO_FIRMA> firmar(const tavro::Secreto& semilla, std::span<const std::uint8_t> m) {
  std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> llave(
      EVP_PKEY_new_raw_private_key(EVP_PKEY_ED25519, nullptr, semilla.bytes().data(), 32), EVP_PKEY_free);
  std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), EVP_MD_CTX_free);
  std::array<std::uint8_t, LARGO_FIRMA> f{};
  std::size_t largo = f.size();
  EVP_DigestSignInit(ctx.get(), nullptr, nullptr, nullptr, llave.get());
  EVP_DigestSign(ctx.get(), f.data(), &largo, m.data(), m.size());
  return f;
}

inline std::span<const std::uint8_t> bytes(std::string_view t) {
  return {reinterpret_cast<const std::uint8_t*>(t.data()), t.size()};
}

// Un cliente de relay escrito a mano sobre TCP.
class ClienteCrudo {
 public:
  explicit ClienteCrudo(const kit::Ejecutor& e) : flujo_(e) {}

  kit::Tarea<bool> conectar(std::uint16_t puerto) {
    asio::error_code ec;
    co_await flujo_.socket().async_connect({asio::ip::make_address("127.0.0.1"), puerto},
                                           asio::redirect_error(asio::use_awaitable, ec));
    if (ec) co_return false;
    const std::string p = "GET /nexo/relay HTTP/1.1\r\nHost: x\r\nUpgrade: nexo-relay/1\r\nConnection: Upgrade\r\n\r\n";
    if (!co_await flujo_.escribir(bytes(p))) co_return false;
    std::string sobrante;
    auto c = co_await leer_cabecera_http(flujo_, sobrante, 4096);
    if (!c || !c->starts_with("HTTP/1.1 101")) co_return false;
    pendiente_.assign(sobrante.begin(), sobrante.end());
    co_return true;
  }

  // La siguiente trama; nada al final del flujo o si no llega en `plazo`.
  kit::Tarea<std::optional<Trama>> leer(std::chrono::milliseconds plazo = 5000ms) {
    auto r = co_await kit::con_plazo(plazo, leer_sin_plazo());
    if (!r) co_return std::nullopt;
    co_return std::move(*r);
  }
  // true si el servidor cierra antes de `plazo` sin mandar nada más.
  kit::Tarea<bool> cierra_en(std::chrono::milliseconds plazo) {
    auto r = co_await kit::con_plazo(plazo, leer_sin_plazo());
    co_return r.has_value() && !r->has_value();
  }
  // Lee hasta el final del flujo y devuelve la última trama de error, si la hubo.
  kit::Tarea<std::optional<std::string>> error_y_cierre() {
    std::optional<std::string> error;
    for (;;) {
      auto t = co_await leer();
      if (!t) co_return error;
      if (t->tipo == TipoTrama::error) error = std::string(t->cuerpo.begin(), t->cuerpo.end());
    }
  }

  kit::Tarea<bool> enviar(TipoTrama tipo, std::span<const std::uint8_t> cuerpo) {
    co_return (co_await flujo_.escribir(codificar(tipo, cuerpo))).ok();
  }
  kit::Tarea<bool> enviar_crudo(std::span<const std::uint8_t> datos) { co_return (co_await flujo_.escribir(datos)).ok(); }

  // Conecta y manda la prueba de la llave de `semilla`, sin esperar respuesta.
  kit::Tarea<bool> probar(std::uint16_t puerto, const tavro::Secreto& semilla) {
    if (!co_await conectar(puerto)) co_return false;
    auto reto = co_await leer();
    if (!reto || reto->tipo != TipoTrama::reto) co_return false;
    Prueba p;
    p.id = *id_de_semilla(semilla.bytes());
    p.firma = firmar(semilla, mensaje_a_firmar(reto->cuerpo));
    co_return co_await enviar(TipoTrama::prueba, cuerpo_prueba(p));
  }

  // Conecta y prueba la llave de `semilla`; false si el servidor no la acepta.
  kit::Tarea<bool> entrar(std::uint16_t puerto, const tavro::Secreto& semilla) {
    if (!co_await probar(puerto, semilla)) co_return false;
    auto b = co_await leer();
    if (!b || b->tipo != TipoTrama::bienvenida) co_return false;
    auto bienvenida = leer_bienvenida(b->cuerpo);
    if (!bienvenida) co_return false;
    ficha = bienvenida->ficha;
    co_return true;
  }

  std::array<std::uint8_t, LARGO_FICHA> ficha{};

 private:
  kit::Tarea<std::optional<Trama>> leer_sin_plazo() {
    std::array<std::uint8_t, 4096> b;
    for (;;) {
      while (!pendiente_.empty()) {
        auto n = lector_.anadir(pendiente_);
        if (!n) co_return std::nullopt;
        pendiente_.erase(pendiente_.begin(), pendiente_.begin() + static_cast<std::ptrdiff_t>(*n));
        if (lector_.lista()) co_return lector_.tomar();
      }
      auto n = co_await flujo_.leer(b);
      if (!n || *n == 0) co_return std::nullopt;
      pendiente_.assign(b.begin(), b.begin() + static_cast<std::ptrdiff_t>(*n));
    }
  }

  FlujoTcp flujo_;
  LectorTramas lector_{65535};
  std::vector<std::uint8_t> pendiente_;
};

class ConServidor : public ::testing::Test {
 protected:
  void abrir(AjustesServidor a = {}) {
    a.direccion = "127.0.0.1";
    a.puerto = puerto_fijo_;
    a.puerto_dns = 0;
    auto s = ServidorRelay::abrir(rt_.ejecutor(), std::move(a));
    ASSERT_TRUE(s.ok()) << s.error().texto();
    servidor_ = *s;
    puerto_fijo_ = servidor_->puerto();
  }
  void TearDown() override {
    if (servidor_) servidor_->cerrar();
  }
  std::uint16_t puerto() const { return servidor_->puerto(); }
  std::string url() const { return "http://127.0.0.1:" + std::to_string(puerto()) + "/"; }

  kit::Runtime rt_{std::make_unique<asio::io_context>()};
  std::shared_ptr<ServidorRelay> servidor_;
  std::uint16_t puerto_fijo_ = 0;
};

}  // namespace nexo::relay::pruebas
