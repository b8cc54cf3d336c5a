#pragma once
// Los filtros que pide un plan, todavía sin sistema: la intersección de un
// servicio de la política de la red con uno de la política local, y los
// filtros de permiso de cada dirección de origen.

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <utility>
#include <variant>
#include <vector>

#include "politica/direccion.hpp"
#include "proto/puertos.hpp"
#include "proto/servicio.hpp"
#include "tavro_windows/wfp.hpp"

namespace tavro::politica::plano {

// La dirección remota (de origen) es exactamente esta.
struct DireccionRemota {
  DireccionIp direccion;
  friend bool operator==(const DireccionRemota&, const DireccionRemota&) = default;
};
// El número de protocolo IP es este.
struct Protocolo {
  std::uint8_t numero = 0;
  friend bool operator==(const Protocolo&, const Protocolo&) = default;
};
// El puerto local (de destino) cae en el rango, extremos incluidos. Varios en
// un filtro son alternativas.
struct PuertosLocales {
  proto::RangoPuertos rango;
  friend bool operator==(const PuertosLocales&, const PuertosLocales&) = default;
};
using CondicionPlan = std::variant<DireccionRemota, Protocolo, PuertosLocales>;

// Un filtro planeado.
struct FiltroPlan {
  std::vector<CondicionPlan> condiciones;
  windows::CapaWfp capa = windows::CapaWfp::EntradaV4;
  bool bloquear = false;
  std::uint8_t peso = 0;
  friend bool operator==(const FiltroPlan&, const FiltroPlan&) = default;
};

// El peso de los permisos: dentro de la subcapa deciden antes que los bloqueos (peso 0).
inline constexpr std::uint8_t PESO_PERMISO = 10;

// Familias de la clave de `MapaDirecciones`.
inline constexpr std::uint8_t FAMILIA_IPV4 = 0;
inline constexpr std::uint8_t FAMILIA_IPV6 = 1;

// (grupo, familia) → direcciones de esa familia; ordenado, para comparar dos
// planes en una sola pasada y añadir los filtros siempre en el mismo orden.
using ClaveDirecciones = std::pair<std::uint64_t, std::uint8_t>;
using MapaDirecciones = std::map<ClaveDirecciones, std::set<DireccionIp>>;

// Una lista vacía son todos los puertos. Nada cuando ningún par de rangos se
// solapa: el servicio desaparece, no pasa a abarcar todos los puertos.
std::optional<proto::ListaPuertos> intersecar_puertos(const proto::ListaPuertos& a, const proto::ListaPuertos& b);

// El servicio de una regla cerrado por uno de la política local, o nada si no
// tienen nada en común.
std::optional<proto::ServicioRegla> intersecar_servicio(const proto::ServicioRegla& regla,
                                                        const proto::ServicioRegla& local);

// Un filtro de permiso por servicio, en el mismo orden, para el origen dado.
std::vector<FiltroPlan> condiciones_de_servicio(const std::vector<proto::ServicioRegla>& servicios,
                                                const DireccionIp& origen);

// Los filtros de un origen de un grupo.
struct FiltrosDeOrigen {
  std::uint64_t grupo = 0;
  DireccionIp origen;
  std::vector<FiltroPlan> filtros;
  friend bool operator==(const FiltrosDeOrigen&, const FiltrosDeOrigen&) = default;
};

// Todos los filtros por origen: claves en orden ascendente y, en cada una,
// direcciones en orden ascendente. `efectivos` son los servicios de cada grupo.
std::vector<FiltrosDeOrigen> filtros_por_origen(const MapaDirecciones& direcciones,
                                                const std::vector<std::vector<proto::ServicioRegla>>& efectivos);

}  // namespace tavro::politica::plano
