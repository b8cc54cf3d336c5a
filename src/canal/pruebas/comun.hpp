#pragma once
// Lo que comparten las pruebas del canal y de la tubería de paquetes: el
// registro capturado, los dos extremos de una tubería privada de verdad y una
// interfaz virtual en memoria para los puentes del monitor.

#include <gtest/gtest.h>

#include <deque>
#include <mutex>
#include <string>
#include <vector>

#include "canal/canal.hpp"
#include "canal/dispositivo.hpp"
#include "kit/espera.hpp"
#include "kit/runtime.hpp"
#include "registro/capas.hpp"
#include "tavro_windows/tuberia.hpp"

namespace tavro::canal::prueba {

// Las líneas que registra el proceso de pruebas, sin hora; se instala una vez.
class Captura {
 public:
  static Captura& del_proceso() {
    static Captura c;
    return c;
  }
  std::vector<std::string> lineas() {
    std::lock_guard g(m_);
    return lineas_;
  }
  void limpiar() {
    std::lock_guard g(m_);
    lineas_.clear();
  }
  bool contiene(const std::string& linea) {
    for (const auto& l : lineas())
      if (l == linea) return true;
    return false;
  }

 private:
  Captura() {
    registro::instalar(registro::Despachador({registro::Capa{
        registro::Filtro::analizar("tavro=trace").valor(), registro::ClaseDeProceso::monitor, false,
        [this](std::string_view l) {
          std::lock_guard g(m_);
          lineas_.emplace_back(l);
        }}}));
  }
  std::mutex m_;
  std::vector<std::string> lineas_;
};

// Un runtime y los dos extremos de una tubería privada.
class ConTuberia : public ::testing::Test {
 protected:
  void SetUp() override {
    Captura::del_proceso().limpiar();
    auto r = kit::crear_runtime();
    ASSERT_TRUE(r.ok());
    runtime_.emplace(std::move(r).valor());
    auto par = windows::crear_par_de_tuberias();
    ASSERT_TRUE(par.ok()) << par.error().texto();
    servidor_ = std::move(par->servidor);
    cliente_ = std::move(par->cliente);
  }
  kit::Ejecutor ejecutor() { return runtime_->ejecutor(); }
  template <class T>
  T bloquear(kit::Tarea<T> t) {
    return runtime_->bloquear(std::move(t));
  }
  void bloquear(kit::Tarea<void> t) { runtime_->bloquear(std::move(t)); }

  std::optional<kit::Runtime> runtime_;
  windows::Handle servidor_, cliente_;
};

// Una interfaz virtual en memoria: lo que se le pone sale por `recibir`, lo
// que se le envía queda en `enviados`. Todo en el hilo del runtime.
class DispositivoDePrueba final : public DispositivoVirtual {
 public:
  void poner(proto::Bytes paquete) {
    entrantes_.push_back(std::move(paquete));
    esperas_.avisar_todas();
  }
  Resultado<std::optional<std::span<const std::uint8_t>>> recibir() override {
    if (entrantes_.empty()) return std::optional<std::span<const std::uint8_t>>();
    actual_ = std::move(entrantes_.front());
    entrantes_.pop_front();
    ++tomados;
    return std::optional<std::span<const std::uint8_t>>(actual_);
  }
  kit::Tarea<Hecho> esperar_paquetes() override {
    co_await kit::esperar_hasta(esperas_, [this]() -> std::optional<bool> {
      if (entrantes_.empty()) return std::nullopt;
      return true;
    });
    co_return Hecho{};
  }
  Resultado<bool> enviar(std::span<const std::uint8_t> paquete) override {
    if (fallar_envios > 0) {
      --fallar_envios;
      return Error::mensaje("la interfaz no lo aceptó");
    }
    if (ocupada_una_vez) {
      ocupada_una_vez = false;
      return false;
    }
    enviados.emplace_back(paquete.begin(), paquete.end());
    llegadas_.avisar_todas();
    return true;
  }
  kit::Tarea<Hecho> enviar_esperando(std::span<const std::uint8_t> paquete) override {
    ++envios_esperando;
    enviados.emplace_back(paquete.begin(), paquete.end());
    llegadas_.avisar_todas();
    co_return Hecho{};
  }
  // Espera a que la interfaz haya recibido `n` paquetes.
  kit::Tarea<void> esperar_enviados(std::size_t n) {
    co_await kit::esperar_hasta(llegadas_, [this, n]() -> std::optional<bool> {
      if (enviados.size() < n) return std::nullopt;
      return true;
    });
  }

  std::size_t tomados = 0;
  std::vector<proto::Bytes> enviados;
  int fallar_envios = 0;
  bool ocupada_una_vez = false;
  int envios_esperando = 0;

 private:
  std::deque<proto::Bytes> entrantes_;
  proto::Bytes actual_;
  kit::ListaEsperas esperas_, llegadas_;
};

inline proto::Bytes paquete(std::size_t largo, std::uint32_t numero = 0) {
  proto::Bytes p(largo, static_cast<std::uint8_t>(numero * 7 + 1));
  for (std::size_t i = 0; i < 4 && i < largo; ++i) p[i] = static_cast<std::uint8_t>(numero >> (24 - 8 * i));
  return p;
}

}  // namespace tavro::canal::prueba
