#pragma once
// Dobles de las pruebas del bucle: una lanzadera cuyos procesos de red son
// tareas del propio runtime (viven lo que se les diga, o hasta que se les
// termina el Job) y un canal interno de verdad (un par de sockets) cuyo otro
// extremo queda en manos de la prueba.

#include <gtest/gtest.h>

#include <chrono>
#include <deque>
#include <memory>
#include <optional>
#include <vector>

#include "canal/canal.hpp"
#include "kit/cola.hpp"
#include "kit/espera.hpp"
#include "kit/plazo.hpp"
#include "kit/reloj.hpp"
#include "tavro_windows/tuberia.hpp"
#include "tunel/monitor/supervision.hpp"

namespace tavro::monitor::prueba {

using namespace std::chrono_literals;

// Cómo acaba un proceso de la prueba.
struct Guion {
  // Cuánto vive antes de salir solo; nada: no sale nunca por su cuenta.
  std::optional<kit::Duracion> vida = kit::Duracion::zero();
  // Cierra su canal al empezar (como un hijo que deja de leer), sin salir.
  bool cierra_el_canal = false;
};

struct Registro {
  std::vector<kit::Instante> lanzamientos;
  int terminados_a_la_fuerza = 0;
  int terminados_en_orden = 0;
  std::vector<proto::Inicio> inicios;
  std::optional<canal::Canal> otro_extremo;  // el del último lanzamiento
};

class ProcesoDePrueba final : public ProcesoVigilado {
 public:
  ProcesoDePrueba(kit::Ejecutor ej, Guion g, canal::Canal propio, Registro& r)
      : ej_(std::move(ej)), guion_(g), canal_(std::move(propio)), registro_(r) {
    inicio_ = kit::ahora(ej_);
  }
  kit::Tarea<sandbox::ResultadoDeEspera> esperar() override {
    for (;;) {
      if (muerto_) co_return salida(1);
      if (guion_.vida && kit::ahora(ej_) >= inicio_ + *guion_.vida) co_return salida(3);
      if (guion_.vida) {
        // Despierta a su hora, o antes si lo matan.
        (void)co_await kit::con_plazo(inicio_ + *guion_.vida - kit::ahora(ej_), esperar_muerte());
        // Abandonada por quien esperaba: que lo note y no vuelva a dar vueltas.
        if ((co_await asio::this_coro::cancellation_state).cancelled() != asio::cancellation_type::none)
          co_return sandbox::ResultadoDeEspera(Error::mensaje("abandonada"));
        continue;
      }
      auto r = co_await esperar_muerte();
      if (!r) co_return sandbox::ResultadoDeEspera(Error::mensaje("abandonada"));
    }
  }
  Hecho terminar_trabajo(std::uint32_t) override {
    ++registro_.terminados_a_la_fuerza;
    muerto_ = true;
    esperas_.avisar_todas();
    return {};
  }
  kit::Tarea<void> terminar() override {
    ++registro_.terminados_en_orden;
    canal_.cerrar();
    muerto_ = true;
    esperas_.avisar_todas();
    co_return;
  }
  canal::Canal& canal() override { return canal_; }

 private:
  static sandbox::ResultadoDeEspera salida(std::uint32_t codigo) {
    sandbox::SalidaDelProceso s;
    s.codigo = codigo;
    return s;
  }
  kit::Tarea<bool> esperar_muerte() {
    auto r = co_await kit::esperar_hasta(esperas_, [this]() -> std::optional<bool> {
      if (muerto_) return true;
      return std::nullopt;
    });
    co_return !r.cancelada();
  }
  kit::Ejecutor ej_;
  Guion guion_;
  canal::Canal canal_;
  Registro& registro_;
  kit::Instante inicio_;
  bool muerto_ = false;
  kit::ListaEsperas esperas_;
};

class LanzaderaDePrueba final : public Lanzadera {
 public:
  LanzaderaDePrueba(kit::Ejecutor ej, std::deque<Guion> guiones, Registro& r)
      : ej_(std::move(ej)), guiones_(std::move(guiones)), registro_(r) {}
  kit::Tarea<Resultado<std::unique_ptr<ProcesoVigilado>>> lanzar(proto::Inicio inicio) override {
    registro_.lanzamientos.push_back(kit::ahora(ej_));
    Guion g;
    if (!guiones_.empty()) {
      g = guiones_.front();
      guiones_.pop_front();
    } else {
      g.vida.reset();  // los que sobran viven hasta que los paren
    }
    registro_.inicios.push_back(std::move(inicio));
    auto par = windows::crear_par_de_tuberias();
    EXPECT_TRUE(par.ok());
    auto propio = canal::desde_servidor(ej_, std::move(par->servidor));
    auto otro = canal::desde_servidor(ej_, std::move(par->cliente));
    EXPECT_TRUE(propio.ok() && otro.ok());
    if (g.cierra_el_canal) otro->cerrar();
    registro_.otro_extremo.emplace(std::move(otro).valor());
    co_return std::unique_ptr<ProcesoVigilado>(
        std::make_unique<ProcesoDePrueba>(ej_, g, std::move(propio).valor(), registro_));
  }

 private:
  kit::Ejecutor ej_;
  std::deque<Guion> guiones_;
  Registro& registro_;
};

// Las señales de la prueba: se mandan por una cola.
struct SenalesDePrueba {
  std::pair<kit::Emisor<bool>, kit::Receptor<bool>> cola = kit::cola<bool>(8);
  std::function<kit::Tarea<bool>()> esperar() {
    return [this]() -> kit::Tarea<bool> {
      auto r = co_await cola.second.recibir();
      if (r.cancelada() || !*r) co_return false;
      co_return **r;
    };
  }
  void parar() { (void)cola.first.intentar_enviar(false); }
  void recargar() { (void)cola.first.intentar_enviar(true); }
};

}  // namespace tavro::monitor::prueba
