#pragma once
// El servicio de una regla de acceso: todo, ICMP, o TCP o UDP con sus puertos.

#include <cstdint>
#include <string>
#include <string_view>

#include "proto/puertos.hpp"
#include "tavro/resultado.hpp"

namespace proto {

struct ServicioRegla {
  enum class Tipo : std::uint8_t { Todo, Icmp, Tcp, Udp };

  Tipo tipo = Tipo::Todo;
  ListaPuertos puertos;  // solo en `Tcp` y `Udp`; vacía: todos los puertos

  static ServicioRegla todo() { return {Tipo::Todo, {}}; }
  static ServicioRegla icmp() { return {Tipo::Icmp, {}}; }
  static ServicioRegla tcp(ListaPuertos puertos = {}) { return {Tipo::Tcp, std::move(puertos)}; }
  static ServicioRegla udp(ListaPuertos puertos = {}) { return {Tipo::Udp, std::move(puertos)}; }

  // "todo", "icmp", "tcp", "udp", "tcp/22,8000-8100"… recortado y sin
  // distinguir mayúsculas ASCII.
  static tavro::Resultado<ServicioRegla> analizar(std::string_view texto);

  // La forma que vuelve a analizarse igual: "tcp/22,8000-8100", "udp".
  std::string fmt() const;

  // Iguales también en el orden de sus rangos.
  bool operator==(const ServicioRegla&) const = default;
};

}  // namespace proto
