#pragma once
// La tabla de casos de la máquina de estados de las transacciones de un motor
// de filtrado, con el texto exacto de cada error. La corren el motor en
// memoria, nftables en un espacio de red propio y WFP en un Windows de verdad:
// los tres tienen que dar lo mismo, paso a paso.

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "tavro_windows/wfp.hpp"
#include "tavro_windows/wfp_modelo.hpp"

namespace tavro::windows {
// Para que GoogleTest nombre el estado en vez de volcar su byte.
inline void PrintTo(EstadoTransaccion e, std::ostream* os) {
  *os << (e == EstadoTransaccion::en_transaccion ? "en_transaccion" : "sin_transaccion");
}
}  // namespace tavro::windows

namespace tavro::windows::casos_transaccion {

// Los textos de los motores, escritos aquí a mano: si alguno cambia, estas
// pruebas lo dicen. "{}" es el id del filtro.
inline constexpr const char* YA_HAY = "ya hay una transacción en curso (os error 2150760461)";
inline constexpr const char* NO_HAY = "no hay transacción en curso (os error 2150760460)";
inline constexpr const char* NO_EXISTE = "no existe el filtro {} (os error 2150760451)";
inline constexpr const char* RANGO_INVERTIDO = "rango de puertos invertido: 80-22";

enum class Accion : std::uint8_t { empezar, confirmar, abortar, alta, alta_invalida, baja, fallar };

struct Paso {
  Accion accion;
  int indice = -1;                // baja: el índice del alta, en su orden; -1 es un id que nunca existió
  const char* error = nullptr;    // nulo si sale bien; si no, el texto exacto
  ModeloWfp::Operacion operacion = ModeloWfp::Operacion::abrir;  // fallar: la que fallará la próxima vez

  static Paso empezar(const char* e = nullptr) { return {Accion::empezar, -1, e}; }
  static Paso confirmar(const char* e = nullptr) { return {Accion::confirmar, -1, e}; }
  static Paso abortar(const char* e = nullptr) { return {Accion::abortar, -1, e}; }
  static Paso alta(const char* e = nullptr) { return {Accion::alta, -1, e}; }
  static Paso alta_invalida() { return {Accion::alta_invalida, -1, RANGO_INVERTIDO}; }
  static Paso baja(int indice, const char* e = nullptr) { return {Accion::baja, indice, e}; }
  // Solo el modelo sabe fallar a propósito: los casos que lo usan no corren en los motores reales.
  static Paso fallar(ModeloWfp::Operacion op) { return {Accion::fallar, -1, nullptr, op}; }
};

struct Caso {
  const char* nombre;
  std::vector<Paso> pasos;
  EstadoTransaccion estado_final;
  std::vector<int> en_vigor;  // los índices de las altas que quedan confirmadas
};

inline std::vector<Caso> casos() {
  using P = Paso;
  using O = ModeloWfp::Operacion;
  const auto S = EstadoTransaccion::sin_transaccion, T = EstadoTransaccion::en_transaccion;
  return {
      // Las transiciones.
      {"confirmar aplica las altas", {P::empezar(), P::alta(), P::alta(), P::confirmar()}, S, {0, 1}},
      {"abortar descarta las altas", {P::empezar(), P::alta(), P::abortar()}, S, {}},
      {"sin transacción el alta vale en el acto", {P::alta()}, S, {0}},
      {"sin transacción la baja vale en el acto", {P::alta(), P::alta(), P::baja(0)}, S, {1}},
      {"confirmar hace las bajas", {P::alta(), P::alta(), P::empezar(), P::baja(0), P::confirmar()}, S, {1}},
      {"abortar deja las bajas sin hacer", {P::alta(), P::empezar(), P::baja(0), P::abortar()}, S, {0}},
      {"abierta se queda abierta", {P::alta(), P::empezar(), P::baja(0), P::alta()}, T, {0}},
      {"una transacción tras otra",
       {P::empezar(), P::alta(), P::confirmar(), P::empezar(), P::baja(0), P::alta(), P::confirmar()}, S, {1}},
      {"baja de un alta de la misma transacción", {P::empezar(), P::alta(), P::baja(0), P::confirmar()}, S, {}},
      // El mal uso: un error y ningún cambio, ni en el estado ni en lo abierto.
      {"confirmar sin transacción", {P::confirmar(NO_HAY)}, S, {}},
      {"abortar sin transacción", {P::alta(), P::abortar(NO_HAY)}, S, {0}},
      {"empezar con una abierta no la toca", {P::empezar(), P::alta(), P::empezar(YA_HAY), P::confirmar()}, S, {0}},
      {"confirmar dos veces", {P::empezar(), P::alta(), P::confirmar(), P::confirmar(NO_HAY)}, S, {0}},
      {"abortar dos veces", {P::empezar(), P::alta(), P::abortar(), P::abortar(NO_HAY)}, S, {}},
      {"abortar tras confirmar no deshace", {P::empezar(), P::alta(), P::confirmar(), P::abortar(NO_HAY)}, S, {0}},
      {"baja de un id que nunca existió", {P::baja(-1, NO_EXISTE)}, S, {}},
      {"baja inexistente dentro no rompe la transacción",
       {P::empezar(), P::alta(), P::baja(-1, NO_EXISTE), P::confirmar()}, S, {0}},
      {"baja doble dentro de la transacción",
       {P::alta(), P::empezar(), P::baja(0), P::baja(0, NO_EXISTE), P::confirmar()}, S, {}},
      {"la baja de un alta abortada no existe", {P::empezar(), P::alta(), P::abortar(), P::baja(0, NO_EXISTE)}, S, {}},
      {"un alta inválida no rompe la transacción", {P::empezar(), P::alta(), P::alta_invalida(), P::confirmar()}, S, {0}},
      // Una primitiva que falla no cambia el estado.
      {"un fallo al empezar deja sin transacción",
       {P::fallar(O::empezar), P::empezar("fallo inyectado en empezar (os error 2147500037)"), P::alta(),
        P::confirmar(NO_HAY)}, S, {0}},
      {"un fallo al confirmar deja la transacción abierta",
       {P::alta(), P::empezar(), P::baja(0), P::alta(), P::fallar(O::confirmar),
        P::confirmar("fallo inyectado en confirmar (os error 2147500037)")}, T, {0}},
      {"tras un fallo al confirmar se reintenta",
       {P::empezar(), P::alta(), P::fallar(O::confirmar),
        P::confirmar("fallo inyectado en confirmar (os error 2147500037)"), P::confirmar()}, S, {0}},
      {"tras un fallo al confirmar se aborta",
       {P::empezar(), P::alta(), P::fallar(O::confirmar),
        P::confirmar("fallo inyectado en confirmar (os error 2147500037)"), P::abortar()}, S, {}},
      {"un fallo al abortar deja la transacción abierta",
       {P::empezar(), P::alta(), P::fallar(O::abortar), P::abortar("fallo inyectado en abortar (os error 2147500037)"),
        P::confirmar()}, S, {0}},
      {"un alta que falla dentro no rompe la transacción",
       {P::empezar(), P::alta(), P::fallar(O::anadir), P::alta("fallo inyectado en anadir (os error 2147500037)"),
        P::confirmar()}, S, {0}},
      {"una baja que falla dentro no se hace",
       {P::alta(), P::empezar(), P::fallar(O::borrar), P::baja(0, "fallo inyectado en borrar (os error 2147500037)"),
        P::confirmar()}, S, {0}},
      // El mal uso no llega al motor: el fallo preparado espera a la llamada que sí llega.
      {"empezar con una abierta no llama al motor",
       {P::empezar(), P::fallar(O::empezar), P::empezar(YA_HAY), P::abortar(),
        P::empezar("fallo inyectado en empezar (os error 2147500037)")}, S, {}},
      {"confirmar sin transacción no llama al motor",
       {P::fallar(O::confirmar), P::confirmar(NO_HAY), P::empezar(), P::alta(),
        P::confirmar("fallo inyectado en confirmar (os error 2147500037)"), P::abortar()}, S, {}},
  };
}

// El motor que corre la tabla.
struct Motor {
  std::function<Resultado<SesionWfp>()> abrir;  // una sesión de política nueva en cada caso
  // Los ids en vigor según lo que el motor tiene instalado de verdad, si se puede mirar.
  std::function<std::set<std::uint64_t>()> en_vigor;
  ModeloWfp* modelo = nullptr;  // solo con él corren los casos con fallos
};

// Bloqueos, para que nftables los registre con su id en la tabla.
inline FiltroWfp filtro_de_alta(std::size_t k) {
  const auto puerto = static_cast<std::uint16_t>(9100 + k);
  return {CapaWfp::EntradaV4, {condicion::Protocolo{6}, condicion::PuertosLocales{{puerto, puerto}}}, true, 0};
}

inline std::string con_id(const char* texto, std::uint64_t id) {
  std::string t = texto;
  if (const auto p = t.find("{}"); p != std::string::npos) t.replace(p, 2, std::to_string(id));
  return t;
}

// Un id que ningún motor ha dado en estas pruebas.
inline constexpr std::uint64_t ID_QUE_NUNCA_EXISTIO = 0x7461767200000001;

inline void correr(const Motor& motor) {
  for (const auto& c : casos()) {
    bool con_fallos = false;
    for (const auto& p : c.pasos) con_fallos |= p.accion == Accion::fallar;
    if (con_fallos && motor.modelo == nullptr) continue;
    SCOPED_TRACE(c.nombre);
    auto s = motor.abrir();
    ASSERT_TRUE(s.ok()) << s.error().texto();
    std::vector<std::uint64_t> ids;  // de cada alta, 0 si falló
    for (std::size_t k = 0; k < c.pasos.size(); ++k) {
      const auto& p = c.pasos[k];
      Hecho r;
      std::uint64_t id_baja = 0;
      switch (p.accion) {
        case Accion::empezar: r = s->empezar_transaccion(); break;
        case Accion::confirmar: r = s->confirmar_transaccion(); break;
        case Accion::abortar: r = s->abortar_transaccion(); break;
        case Accion::alta:
        case Accion::alta_invalida: {
          auto f = filtro_de_alta(ids.size());
          if (p.accion == Accion::alta_invalida) f.condiciones.push_back(condicion::PuertosLocales{{80, 22}});
          auto id = s->anadir_filtro(f);
          if (p.accion == Accion::alta) ids.push_back(id.ok() ? *id : 0);
          if (!id.ok()) r = std::move(id).error();
          break;
        }
        case Accion::baja:
          id_baja = p.indice < 0 ? ID_QUE_NUNCA_EXISTIO : ids.at(static_cast<std::size_t>(p.indice));
          r = s->borrar_filtro(id_baja);
          break;
        case Accion::fallar: motor.modelo->inyectar_fallo(p.operacion, 1); continue;
      }
      if (p.error == nullptr) {
        ASSERT_TRUE(r.ok()) << "paso " << k << ": " << r.error().texto();
      } else {
        ASSERT_FALSE(r.ok()) << "paso " << k;
        EXPECT_EQ(r.error().texto(), con_id(p.error, id_baja)) << "paso " << k;
      }
    }
    EXPECT_EQ(s->estado_transaccion(), c.estado_final);
    std::set<std::uint64_t> esperados;
    for (int k : c.en_vigor) esperados.insert(ids.at(static_cast<std::size_t>(k)));
    if (motor.en_vigor) {
      EXPECT_EQ(motor.en_vigor(), esperados);
    }
    // Lo abierto se descarta sin tocar lo confirmado; después, dar de baja lo
    // que está en vigor sale bien y todo lo demás no existe.
    if (c.estado_final == EstadoTransaccion::en_transaccion) {
      ASSERT_TRUE(s->abortar_transaccion().ok());
    }
    for (const auto id : ids) {
      if (id == 0) continue;
      auto r = s->borrar_filtro(id);
      if (esperados.count(id)) {
        EXPECT_TRUE(r.ok()) << id;
      } else {
        EXPECT_EQ(r.ok() ? "" : r.error().texto(), con_id(NO_EXISTE, id));
      }
    }
  }
}

}  // namespace tavro::windows::casos_transaccion
