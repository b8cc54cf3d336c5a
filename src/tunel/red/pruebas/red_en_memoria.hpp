#pragma once
// Varios procesos de red de una misma red dentro del proceso de pruebas, en
// loopback, cada uno con su conducto de paquetes y su vía del monitor en
// memoria: lo que la prueba escribe en la «interfaz» de uno sale, si todo va
// bien, por la «interfaz» de otro.

#include <gtest/gtest.h>

#include <asio/ip/udp.hpp>
#include <asio/ip/v6_only.hpp>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "identidad/pruebas/red_de_prueba.hpp"
#include "kit/cola.hpp"
#include "kit/plazo.hpp"
#include "kit/ranura.hpp"
#include "kit/runtime.hpp"
#include "registro/capas.hpp"
#include "tunel/red/proceso_de_red.hpp"
#include "tunel/red/pruebas/en_memoria.hpp"

namespace tavro::red::prueba {

using namespace std::chrono_literals;
using namespace identidad::prueba;

struct Equipo {
  Llaves llaves;
  std::string nombre;
  std::uint32_t ipv4 = 0;
  std::uint16_t puerto = 0;
  std::shared_ptr<ConductoEnMemoria> tun;
  kit::Emisor<proto::Orden> ordenes;
  kit::Receptor<proto::Aviso> avisos;
  Contexto ctx;
  std::optional<kit::RanuraReceptor<Hecho>> fin;

  const IdEquipo& id() const { return llaves.publica; }
};

// Con TAVRO_LOG puesto, los registros de los procesos de prueba salen por la
// salida de errores, para ver qué pasó en una prueba que falla.
inline void registro_de_pruebas() {
  static const bool hecho = [] {
    const char* directiva = std::getenv("TAVRO_LOG");
    if (!directiva) return false;
    auto f = registro::Filtro::analizar(directiva);
    if (!f) return false;
    return registro::instalar(registro::Despachador(
        {registro::capa_terminal(std::move(*f), registro::ClaseDeProceso::red, true)}));
  }();
  (void)hecho;
}

class RedEnMemoria : public ::testing::Test {
 protected:
  RedEnMemoria() : rt_(std::move(kit::crear_runtime().valor())) {
    registro_de_pruebas();
    tiempos.plazo_llamada = 10s;
    tiempos.retiro_duplicada = 500ms;
  }

  Equipo& nuevo(std::uint16_t n, std::string nombre, std::uint32_t ipv4 = 0) {
    auto e = std::make_unique<Equipo>();
    e->llaves = llaves(n);
    e->nombre = std::move(nombre);
    e->ipv4 = ipv4;
    e->puerto = puerto_libre(rt_.contexto());
    equipos_.push_back(std::move(e));
    return *equipos_.back();
  }

  proto::Firmado certificado(const Equipo& e, const Llaves& emisor) const {
    auto m = red.miembro(e.llaves, e.nombre);
    m.ipv4 = e.ipv4;
    return firmar(identidad::TipoDeclaracion::miembro, m, emisor);
  }
  proto::Firmado certificado(const Equipo& e) const { return certificado(e, red.raiz); }

  // El estado de la red con el documento y estas declaraciones.
  identidad::EstadoRed estado(std::vector<proto::Firmado> declaraciones) const {
    auto s = red.vacio();
    declaraciones.insert(declaraciones.begin(), red.doc());
    s.aplicar_declaraciones(std::move(declaraciones), T);
    return s;
  }

  std::vector<nexo::Direccion> en_loopback(const Equipo& e) const {
    return {nexo::Direccion(asio::ip::make_address("127.0.0.1"), e.puerto)};
  }

  // Arranca el proceso de red de `e` con ese estado, y las pistas de los demás.
  void arrancar(Equipo& e, identidad::EstadoRed s, bool ipv4 = true, GanchosControl ganchos = {}) {
    InicioRedValidado inicio{{ModoRelay::ninguno(), false}, e.puerto, "tavro0", {}, std::move(s),
                             Secreto(e.llaves.semilla), ipv4};
    for (const auto& otro : equipos_)
      if (otro.get() != &e) inicio.pistas[otro->id()] = en_loopback(*otro);
    e.tun = std::make_shared<ConductoEnMemoria>();
    auto [otx, orx] = kit::cola<proto::Orden>(64);
    auto [atx, arx] = kit::cola<proto::Aviso>(1024);
    e.ordenes = std::move(otx);
    e.avisos = std::move(arx);
    ExtremosRed extremos{e.tun, std::make_unique<ViaEnMemoria>(std::move(orx), std::move(atx)), nullptr};
    OpcionesRed opciones;
    opciones.tiempos = tiempos;
    opciones.ganchos = std::move(ganchos);
    opciones.reloj = &identidad::prueba::reloj_en_T();
    opciones.al_arrancar = [&e](const Contexto& c) { e.ctx = c; };
    auto [ftx, frx] = kit::ranura<Hecho>();
    e.fin.emplace(std::move(frx));
    kit::lanzar(rt_.ejecutor(), [](InicioRedValidado i, ExtremosRed x, OpcionesRed o,
                                   kit::RanuraEmisor<Hecho> fin) -> kit::Tarea<void> {
      fin.enviar(co_await proceso_de_red(std::move(i), std::move(x), std::move(o)));
    }(std::move(inicio), std::move(extremos), std::move(opciones), std::move(ftx)));
    ASSERT_TRUE(esperar([&] { return e.ctx != nullptr; }, 10s)) << "el proceso de red no arrancó";
  }

  // Corre el runtime hasta que `cond` se cumpla o pase `plazo`.
  bool esperar(const std::function<bool()>& cond, std::chrono::milliseconds plazo = 15s) {
    return rt_.bloquear([](std::function<bool()> c, std::chrono::milliseconds p) -> kit::Tarea<bool> {
      const auto fin = std::chrono::steady_clock::now() + p;
      while (!c()) {
        if (std::chrono::steady_clock::now() > fin) co_return false;
        (void)co_await kit::dormir(5ms);
      }
      co_return true;
    }(cond, plazo));
  }
  void dormir(std::chrono::milliseconds d) { (void)rt_.bloquear(kit::dormir(d)); }

  // Los paquetes que han salido ya por la interfaz de `e`.
  std::vector<Paquete> salidos(Equipo& e) {
    std::vector<Paquete> v;
    while (auto p = e.tun->salida.intentar()) {
      if (!*p) break;
      v.push_back(std::move(**p));
    }
    return v;
  }
  std::vector<proto::Aviso> avisos(Equipo& e) {
    std::vector<proto::Aviso> v;
    while (auto a = e.avisos.intentar()) {
      if (!*a) break;
      v.push_back(std::move(**a));
    }
    return v;
  }

  // Espera a que salga por `e` un paquete igual a `p`; los demás que salgan se guardan en `otros`.
  bool llega(Equipo& e, const Paquete& p, std::vector<Paquete>* otros = nullptr, std::chrono::milliseconds plazo = 15s) {
    bool visto = false;
    esperar(
        [&] {
          for (auto& x : salidos(e)) {
            if (x == p) visto = true;
            else if (otros) otros->push_back(std::move(x));
          }
          return visto;
        },
        plazo);
    return visto;
  }

  void escribir(Equipo& e, Paquete p) { ASSERT_EQ(e.tun->hacia_red.intentar_enviar(std::move(p)), kit::Envio::enviado); }

  DireccionIp ipv6_de(const Equipo& e) const { return DireccionIp::v6(red.vacio().ipv6_de_equipo(e.id())); }

  // Para cerrar: el monitor de cada uno cierra su canal y se espera el final.
  void TearDown() override {
    for (auto& e : equipos_) e->ordenes = {};
    for (auto& e : equipos_)
      if (e->fin) esperar([&] { return e->fin->intentar().has_value(); }, 10s);
  }

  kit::Runtime rt_;
  RedDePrueba red;
  TiemposRed tiempos;
  std::vector<std::unique_ptr<Equipo>> equipos_;
};

}  // namespace tavro::red::prueba
