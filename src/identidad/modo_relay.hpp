#pragma once
// La elección de relays que recibe el proceso de red: los del transporte por
// omisión, ninguno o la lista propia de la red. Vive en identidad, la capa
// más baja que la usa: la leen los ajustes firmados de la política, y encima
// la configuración y el proceso de red.

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "proto/documentos.hpp"
#include "tavro/resultado.hpp"

namespace tavro {

struct ModoRelay {
  enum class Tipo : std::uint8_t { predeterminado, ninguno, propios };
  Tipo tipo = Tipo::predeterminado;
  std::vector<std::string> urls;  // solo con `propios`, ya comprobadas

  static ModoRelay predeterminado() { return {}; }
  static ModoRelay ninguno() { return {Tipo::ninguno, {}}; }
  static ModoRelay propios(std::vector<std::string> urls) { return {Tipo::propios, std::move(urls)}; }

  // Códigos firmados: `Local` y `PorOmision` los del transporte, `Ninguno`
  // ninguno, cualquier otro la lista propia con cada URL comprobada en orden
  // (la primera mala falla).
  static Resultado<ModoRelay> desde_ajustes(proto::ModoRelayRed codigo, std::span<const std::string> urls);

  friend bool operator==(const ModoRelay&, const ModoRelay&) = default;
};

// Comprueba una URL absoluta de relay (esquema, "://", anfitrión y puerto
// opcional); el error dice por qué no lo es.
Hecho comprobar_url_relay(const std::string& url);

}  // namespace tavro
