#pragma once
// Ayudas de las pruebas del plano de control: miembros de una red de prueba,
// cada uno con su entorno en memoria y su plano, unidos por conexiones en
// memoria, y un runtime que corre lo que haya pendiente.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <vector>

#include "identidad/pruebas/red_de_prueba.hpp"
#include "kit/plazo.hpp"
#include "kit/reloj_virtual.hpp"
#include "kit/runtime.hpp"
#include "tunel/control/conexion_modelo.hpp"
#include "tunel/control/entorno_modelo.hpp"
#include "tunel/control/plano.hpp"

namespace tavro::control::pruebas {

using namespace std::chrono_literals;
using identidad::TipoDeclaracion;
using identidad::prueba::Llaves;
using identidad::prueba::RedDePrueba;
using identidad::prueba::T;
using identidad::prueba::llaves;

struct Miembro {
  Llaves llaves;
  std::shared_ptr<EntornoModelo> entorno;
  Plano plano;
  const Id& id() const { return llaves.publica; }
};

// Las pruebas corren en un runtime de reloj virtual: los plazos son los de
// verdad (10 s, 20 s, 600 s) y no cuestan ese tiempo.
class ConRuntime : public ::testing::Test {
 protected:
  ConRuntime() : rt_(std::move(kit::crear_runtime_virtual().valor())) {}

  Miembro miembro(const Llaves& l, identidad::EstadoRed estado, TiemposControl tiempos = {}) {
    auto e = std::make_shared<EntornoModelo>(rt_.ejecutor(), std::move(estado), l.semilla, 0xe0 + l.semilla[0], T);
    auto p = std::make_shared<PlanoControl>(e, tiempos);
    return Miembro{l, std::move(e), std::move(p)};
  }

  // Une dos miembros con una conexión viva en cada sentido; devuelve la de `a` hacia `b`.
  std::shared_ptr<ConexionModelo> unir(Miembro& a, Miembro& b) {
    auto [ab, ba] = unir_en_memoria(a.plano, a.id(), b.plano, b.id());
    a.entorno->conectar(b.id(), ab);
    b.entorno->conectar(a.id(), ba);
    return ab;
  }

  template <class T>
  T correr(kit::Tarea<T> t, std::chrono::seconds limite = 60s) {
    auto r = rt_.bloquear(kit::con_plazo(limite, std::move(t)));
    if (!r) {
      ADD_FAILURE() << "la prueba no terminó a tiempo";
      std::abort();
    }
    return std::move(*r);
  }
  void correr(kit::Tarea<void> t, std::chrono::seconds limite = 60s) {
    if (!rt_.bloquear(kit::con_plazo(limite, std::move(t)))) {
      ADD_FAILURE() << "la prueba no terminó a tiempo";
      std::abort();
    }
  }
  // Corre lo que esté listo (mensajes sueltos, tareas lanzadas) hasta que no quede nada.
  void vaciar() {
    for (int i = 0; i < 1000; ++i) {
      rt_.contexto().restart();
      if (rt_.contexto().poll() == 0) return;
    }
  }

  kit::Runtime rt_;
};

// El estado de la red con su documento y lo que se le pase.
inline identidad::EstadoRed estado_con(const RedDePrueba& red, const std::vector<proto::Firmado>& declaraciones) {
  auto e = red.vacio();
  std::vector<proto::Firmado> todo{red.doc()};
  todo.insert(todo.end(), declaraciones.begin(), declaraciones.end());
  (void)e.aplicar_lote(std::move(todo), T);
  return e;
}

// Una política que nombra el nodo de control (y, si se da, la versión mínima).
inline proto::Firmado politica_con_control(const RedDePrueba& red, const Id& control, std::uint64_t version = 1,
                                           std::optional<proto::Version> minima = std::nullopt, bool excluir = false) {
  auto p = red.politica(version);
  p.ajustes.emplace();
  if (control != Id{}) p.ajustes->control.assign(control.begin(), control.end());
  p.ajustes->version_minima = minima;
  p.ajustes->excluir_viejas = excluir;
  return identidad::prueba::firmar(TipoDeclaracion::politica, p, red.raiz);
}

inline proto::Firmado certificado(const RedDePrueba& red, const Llaves& equipo, const std::string& nombre,
                                  std::uint64_t serie = 1) {
  return identidad::prueba::firmar(TipoDeclaracion::miembro, red.miembro(equipo, nombre, serie), red.raiz);
}

}  // namespace tavro::control::pruebas
