#pragma once
// El código de una invitación: el id del punto que la sirve en z-base-32 y,
// si la invitación lleva secreto, una palabra por cada uno de sus 4 bytes.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "tavro/resultado.hpp"

namespace tavro::invitacion {

struct CodigoInvitacion {
  std::array<std::uint8_t, 32> admin{};
  std::optional<std::array<std::uint8_t, 4>> secreto;

  std::string texto() const;
  static Resultado<CodigoInvitacion> analizar(std::string_view texto);

  friend bool operator==(const CodigoInvitacion&, const CodigoInvitacion&) = default;
};

// Prefijo opcional con que puede llegar el código.
inline constexpr std::string_view PREFIJO_CODIGO = "tavro://unirse/";

}  // namespace tavro::invitacion
