#pragma once
// Las plazas de las conexiones de la API, repartidas por cuenta. Cualquier
// cuenta local puede abrir la tubería, y una conexión retiene su plaza hasta
// 5 s sin mandar nada: con un solo tope para todos, una cuenta que renueva
// sus conexiones cada 4 s deja sin API a todas las demás. Por eso ninguna
// cuenta que no sea administradora tiene más de `por_cuenta` a la vez, y las
// `reservadas` últimas solo las toma un administrador: root (SYSTEM y
// Administradores) siempre llega, aunque varias cuentas llenen las demás.
// A un administrador no se le pone tope propio: puede parar el servicio, así
// que no tiene nada que ganar dejándolo sin plazas.

#include <cstddef>
#include <map>
#include <memory>
#include <optional>
#include <string>

namespace tavro::api {

namespace detalle {
struct EstadoPlazas {
  std::size_t total = 0;
  std::size_t por_cuenta = 0;
  std::size_t reservadas = 0;
  std::size_t ocupadas = 0;
  std::map<std::string, std::size_t> de_cada_cuenta;
};
}  // namespace detalle

// Una plaza tomada; se devuelve al destruirse.
class Plaza {
 public:
  // Sin `cuenta`, la plaza no cuenta para ninguna (la de un administrador).
  Plaza(std::shared_ptr<detalle::EstadoPlazas> e, std::optional<std::string> cuenta)
      : e_(std::move(e)), cuenta_(std::move(cuenta)) {}
  Plaza(Plaza&&) noexcept = default;
  Plaza& operator=(Plaza&& otra) noexcept;
  ~Plaza() { devolver(); }

 private:
  void devolver();
  std::shared_ptr<detalle::EstadoPlazas> e_;
  std::optional<std::string> cuenta_;
};

class Plazas {
 public:
  Plazas(std::size_t total, std::size_t por_cuenta, std::size_t reservadas);

  // Una plaza para `cuenta` (su SID en texto): nada si no queda ninguna
  // libre; para quien no es administrador, tampoco si ya tiene `por_cuenta`
  // o si solo quedan las reservadas.
  std::optional<Plaza> intentar_tomar(const std::string& cuenta, bool administrador);

  std::size_t ocupadas() const { return e_->ocupadas; }
  std::size_t de(const std::string& cuenta) const;

 private:
  std::shared_ptr<detalle::EstadoPlazas> e_;
};

}  // namespace tavro::api
