#pragma once
// Un cambio de `red politica`: sus palabras son un lenguaje pequeño, la
// primera nombra el cambio y las demás son sus argumentos. `a_palabras` es la
// inversa de `analizar`; el panel arma con ella sus líneas de órdenes.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include "proto/documentos.hpp"
#include "proto/error_argumentos.hpp"
#include "proto/extremo.hpp"
#include "proto/servicio.hpp"

namespace proto {

struct CambioPolitica {
  struct Abierta {
    bool operator==(const Abierta&) const = default;
  };
  struct SoloSsh {
    bool operator==(const SoloSsh&) const = default;
  };
  struct ServidorCentral {
    std::string etiqueta;  // tal cual, vacía incluida
    bool operator==(const ServidorCentral&) const = default;
  };
  struct Permitir {
    ExtremoEscrito desde;
    ExtremoEscrito hacia;
    ServicioRegla servicio;
    bool operator==(const Permitir&) const = default;
  };
  struct Quitar {
    std::uint64_t numero = 0;  // cuenta desde 1; el 0 lo rechaza la orden
    bool operator==(const Quitar&) const = default;
  };
  struct Local {
    bool solo_cerrar = false;
    bool operator==(const Local&) const = default;
  };
  struct Relay {
    ModoRelayRed modo = ModoRelayRed::Local;
    std::vector<std::string> urls;  // solo en `Propios`, sin comprobar
    bool operator==(const Relay&) const = default;
  };
  struct Descubrimiento {
    ModoDescubrimiento modo = ModoDescubrimiento::Local;
    bool operator==(const Descubrimiento&) const = default;
  };
  struct VersionMinima {
    std::optional<Version> version;  // nada: se quita la mínima
    bool excluir = false;
    bool operator==(const VersionMinima&) const = default;
  };
  struct EquiposVisibles {
    bool si = false;
    bool operator==(const EquiposVisibles&) const = default;
  };
  struct Gestionada {
    bool si = false;
    bool operator==(const Gestionada&) const = default;
  };
  struct Control {
    std::optional<std::string> equipo;  // nada: se quita el nodo de control
    bool operator==(const Control&) const = default;
  };
  struct EtiquetasRed {
    std::vector<std::string> nombres;  // tal cual y en orden
    bool operator==(const EtiquetasRed&) const = default;
  };

  // Las 13 formas, en el orden de sus primeras palabras.
  using Forma = std::variant<Abierta, SoloSsh, ServidorCentral, Permitir, Quitar, Local, Relay,
                             Descubrimiento, VersionMinima, EquiposVisibles, Gestionada, Control,
                             EtiquetasRed>;
  Forma forma;

  // Las palabras posicionales de `red politica` (al menos una).
  static ResultadoArgumentos<CambioPolitica> analizar(std::span<const std::string> palabras);

  // Las palabras del cambio, empezando por la suya propia (sin «red politica»):
  // `analizar` de ellas devuelve el mismo cambio.
  std::vector<std::string> a_palabras() const;

  bool operator==(const CambioPolitica&) const = default;
};

// El texto de uso de `red politica`.
std::string uso_de_politica();

}  // namespace proto
