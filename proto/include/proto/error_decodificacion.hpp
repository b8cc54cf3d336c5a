#pragma once
// El error de decodificación: una descripción y los pares (mensaje, campo)
// por los que pasó, del más interno al más externo.

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "proto/resultado_de.hpp"
#include "tavro/error.hpp"

namespace proto {

struct ParContexto {
  std::string_view mensaje;
  std::string_view campo;
  bool operator==(const ParContexto&) const = default;
};

class ErrorDecodificacion {
 public:
  ErrorDecodificacion() = default;
  explicit ErrorDecodificacion(std::string descripcion) : descripcion_(std::move(descripcion)) {}

  const std::string& descripcion() const { return descripcion_; }
  const std::vector<ParContexto>& contexto() const { return contexto_; }

  // Añade el par del campo que falló; el decodificador lo llama al salir de
  // cada campo, así que la lista queda de dentro hacia fuera.
  void empujar(std::string_view mensaje, std::string_view campo) {
    contexto_.push_back({mensaje, campo});
  }

  // "failed to decode Protobuf message: " y los pares "M.c: ", luego la descripción.
  std::string texto() const;
  // Un `tavro::Error` de datos inválidos con ese texto.
  tavro::Error a_error() const;

  bool operator==(const ErrorDecodificacion&) const = default;

 private:
  std::string descripcion_;
  std::vector<ParContexto> contexto_;
};

template <class T>
using Decodificado = ResultadoDe<T, ErrorDecodificacion>;

}  // namespace proto
