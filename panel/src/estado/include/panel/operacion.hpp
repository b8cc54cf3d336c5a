#pragma once
// Las operaciones que una página pide y que pasan por la confirmación con la
// frase de la llave: dieciséis clases, numeradas en este orden (el número es
// la clase que miran las comprobaciones).

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "panel/secreto.hpp"
#include "proto/cambio_politica.hpp"

namespace panel {

// La IPv4 nueva de un equipo: ninguna, la que elija la red o una fija.
struct Ipv4Elegida {
  enum class Tipo : std::uint8_t { Ninguna, Auto, Fija } tipo = Tipo::Auto;
  std::uint32_t direccion = 0;  // la fija, el primer octeto en el byte alto
  bool operator==(const Ipv4Elegida&) const = default;
};

// Lo que cambia en la ficha de un equipo; lo ausente no se toca.
struct CambiosEquipo {
  std::optional<std::string> nombre;
  std::optional<std::string> etiquetas;  // el texto de las etiquetas, vacío incluido
  std::optional<Ipv4Elegida> ipv4;
  bool operator==(const CambiosEquipo&) const = default;
};

struct Operacion {
  struct GuardarEquipo {
    std::string nombre;
    CambiosEquipo cambios;
    bool operator==(const GuardarEquipo&) const = default;
  };
  struct RevocarEquipos {
    std::vector<std::string> nombres;
    bool operator==(const RevocarEquipos&) const = default;
  };
  struct EtiquetarEquipos {
    std::string etiqueta;
    std::vector<std::pair<std::string, std::string>> pares;  // (equipo, texto de etiquetas)
    bool operator==(const EtiquetarEquipos&) const = default;
  };
  struct Invitar {
    bool operator==(const Invitar&) const = default;
  };
  struct CambiarPolitica {
    proto::CambioPolitica cambio;
    bool operator==(const CambiarPolitica&) const = default;
  };
  struct CrearRed {
    std::string nombre;
    std::string dominio;
    bool operator==(const CrearRed&) const = default;
  };
  struct SalirDeRed {
    std::string red;
    bool operator==(const SalirDeRed&) const = default;
  };
  struct DelegarAdmin {
    std::string nombre;
    std::vector<std::string> palabras;
    bool operator==(const DelegarAdmin&) const = default;
  };
  struct RevocarAdmin {
    std::string nombre;
    bool operator==(const RevocarAdmin&) const = default;
  };
  struct DeclararRecurso {
    std::string nombre;
    std::vector<std::string> palabras;
    bool operator==(const DeclararRecurso&) const = default;
  };
  struct QuitarRecurso {
    std::string nombre;
    bool operator==(const QuitarRecurso&) const = default;
  };
  struct CambiarDominio {
    std::string dominio;
    bool operator==(const CambiarDominio&) const = default;
  };
  struct RespaldarLlave {
    bool operator==(const RespaldarLlave&) const = default;
  };
  struct RestaurarLlave {
    bool operator==(const RestaurarLlave&) const = default;
  };
  struct CambiarLlaveRed {
    std::vector<std::string> excluidos;
    bool operator==(const CambiarLlaveRed&) const = default;
  };
  struct CrearLlaveAdmin {
    bool operator==(const CrearLlaveAdmin&) const = default;
  };

  using Forma = std::variant<GuardarEquipo, RevocarEquipos, EtiquetarEquipos, Invitar, CambiarPolitica, CrearRed,
                             SalirDeRed, DelegarAdmin, RevocarAdmin, DeclararRecurso, QuitarRecurso, CambiarDominio,
                             RespaldarLlave, RestaurarLlave, CambiarLlaveRed, CrearLlaveAdmin>;
  Forma forma;

  template <class T>
    requires std::is_constructible_v<Forma, T&&>
  Operacion(T&& t) : forma(std::forward<T>(t)) {}

  // La clase: 0 `GuardarEquipo` … 15 `CrearLlaveAdmin`.
  std::uint8_t clase() const { return static_cast<std::uint8_t>(forma.index()); }
  template <class T>
  const T* si() const { return std::get_if<T>(&forma); }
  bool operator==(const Operacion&) const = default;
};

// La operación que espera confirmación con las tres frases escritas en el
// panel de confirmación. Las frases se borran al soltarla.
struct OperacionPendiente {
  Operacion operacion;
  TextoSecreto frase;
  TextoSecreto frase_nueva;
  TextoSecreto repetir_frase;
};

}  // namespace panel
