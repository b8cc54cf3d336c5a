#pragma once
// Lo que la actualización pide que se haga, descrito como datos: una tarea
// (una lectura del servicio, una ejecución elevada, una ejecución
// interactiva) o una orden de los controles (foco, portapapeles, tamaño de la
// ventana). La aplicación lo convierte en las tareas del conjunto de
// herramientas; las pruebas lo comparan tal cual. Varias partes juntas son un
// lote: empiezan a la vez y sus resultados llegan en cualquier orden.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "panel/flujo.hpp"
#include "panel/operacion.hpp"
#include "panel/secreto.hpp"
#include "tavro/flujo_elevado.hpp"

namespace panel {

struct Encargo {
  struct Estado {
    bool operator==(const Estado&) const = default;
  };
  struct Ping {
    std::vector<std::uint8_t> llave;
    bool operator==(const Ping&) const = default;
  };
  struct Redes {
    bool operator==(const Redes&) const = default;
  };
  struct Auditoria {
    bool operator==(const Auditoria&) const = default;
  };
  struct Registro {
    std::optional<std::string> dia;
    bool solo_avisos = false;
    bool operator==(const Registro&) const = default;
  };
  struct Orden {
    std::vector<std::string> palabras;
    std::optional<TextoSecreto> frase;
    std::string texto_exito;
    bool operator==(const Orden&) const = default;
  };
  struct Respaldo {
    TextoSecreto frase;
    bool operator==(const Respaldo&) const = default;
  };
  struct EditarEquipo {
    std::string nombre;
    CambiosEquipo cambios;
    TextoSecreto frase;
    std::string texto_exito;
    bool operator==(const EditarEquipo&) const = default;
  };
  struct Etiquetar {
    std::vector<std::pair<std::string, std::string>> pares;
    TextoSecreto frase;
    std::string texto_exito;
    bool operator==(const Etiquetar&) const = default;
  };
  // Las dos ejecuciones interactivas: sus sucesos vuelven como
  // `EventoInvitacion` o `EventoUnion` mientras el enlace no se cancele.
  struct Invitacion {
    std::vector<std::string> palabras;
    std::optional<TextoSecreto> frase;
    std::shared_ptr<EnlaceFlujo> enlace;
    tavro::ReceptorRespuestas respuestas;
    bool operator==(const Invitacion& o) const { return palabras == o.palabras && frase == o.frase; }
  };
  struct Union {
    std::vector<std::string> palabras;
    std::shared_ptr<EnlaceFlujo> enlace;
    tavro::ReceptorRespuestas respuestas;  // su emisor ya se soltó: una unión no pregunta nada
    bool operator==(const Union& o) const { return palabras == o.palabras; }
  };
  struct Enfocar {
    std::string id;
    bool operator==(const Enfocar&) const = default;
  };
  struct Portapapeles {
    std::string texto;
    bool operator==(const Portapapeles&) const = default;
  };
  struct Redimensionar {
    float ancho = 0, alto = 0;
    bool operator==(const Redimensionar&) const = default;
  };

  using Parte = std::variant<Estado, Ping, Redes, Auditoria, Registro, Orden, Respaldo, EditarEquipo, Etiquetar,
                             Invitacion, Union, Enfocar, Portapapeles, Redimensionar>;
  std::vector<Parte> partes;

  Encargo() = default;
  Encargo(Encargo&&) noexcept = default;
  Encargo& operator=(Encargo&&) noexcept = default;
  template <class T>
    requires std::is_constructible_v<Parte, T&&>
  Encargo(T&& t) {
    partes.emplace_back(std::forward<T>(t));
  }
  static Encargo ninguno() { return {}; }
  // Las partes de varios encargos juntas, en orden; los vacíos no cuentan.
  template <class... E>
  static Encargo lote(E&&... encargos) {
    Encargo r;
    (r.anadir(std::forward<E>(encargos)), ...);
    return r;
  }
  void anadir(Encargo e) {
    for (auto& p : e.partes) partes.push_back(std::move(p));
  }
  bool vacio() const { return partes.empty(); }
  bool operator==(const Encargo&) const = default;
};

}  // namespace panel
