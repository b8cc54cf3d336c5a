#pragma once
// El servidor de la API con el reloj del sistema: el runtime del servicio
// corre en su propio hilo, con un monitor de prueba que contesta con
// `respuesta_de_prueba` y anota cada petición, y la prueba llama desde el
// suyo con un cliente que bloquea.

#include <gtest/gtest.h>

#include <future>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include "api/pruebas/apoyo.hpp"
#include "api/servidor.hpp"
#include "kit/cola.hpp"
#include "kit/runtime.hpp"

namespace tavro::api::apoyo {

class ServicioEnSuHilo {
 public:
  ServicioEnSuHilo() = default;
  ServicioEnSuHilo(const ServicioEnSuHilo&) = delete;
  ServicioEnSuHilo& operator=(const ServicioEnSuHilo&) = delete;
  ~ServicioEnSuHilo() { parar(); }

  // Abre la API en el hilo del servicio; false si no se pudo abrir.
  bool arrancar(const Configuracion& configuracion) {
    configuracion_ = configuracion;
    auto abierta = std::make_shared<std::promise<bool>>();
    auto lista = abierta->get_future();
    hilo_ = std::thread([this, abierta] { rt_.bloquear(servicio(this, abierta)); });
    return lista.get();
  }
  void parar() {
    if (!hilo_.joinable()) return;
    asio::post(rt_.ejecutor(), [this] { parar_ = {}; });
    hilo_.join();
  }

  std::vector<proto::PeticionApi> vistas() {
    std::lock_guard g(candado_);
    return vistas_;
  }

 private:
  static kit::Tarea<void> servicio(ServicioEnSuHilo* yo, std::shared_ptr<std::promise<bool>> aviso) {
    auto cola = co_await api::abrir(yo->configuracion_);
    aviso->set_value(cola.has_value());
    if (!cola) co_return;
    kit::lanzar(co_await asio::this_coro::executor, monitor_de_prueba(std::move(*cola), [yo](PeticionLocal p) {
                  std::lock_guard g(yo->candado_);
                  yo->vistas_.push_back(p.peticion);
                  p.responder.enviar(respuesta_de_prueba(p));
                }));
    // Hasta que la prueba acabe: soltar el emisor de parada lo despierta.
    (void)co_await yo->parada_.recibir();
  }

  Configuracion configuracion_;
  kit::Runtime rt_ = kit::crear_runtime().valor();
  std::pair<kit::Emisor<int>, kit::Receptor<int>> cola_de_parada_ = kit::cola<int>(1);
  kit::Emisor<int>& parar_ = cola_de_parada_.first;
  kit::Receptor<int>& parada_ = cola_de_parada_.second;
  std::mutex candado_;
  std::vector<proto::PeticionApi> vistas_;
  std::thread hilo_;
};

}  // namespace tavro::api::apoyo
