/*
 * Decides by request type who may ask for what: only a reload depends on being administrator. An
 * empty request passes, because `atender_peticion` answers it beforehand.
 */
#include "api/derechos.hpp"

#include "api/limites.hpp"

namespace tavro::api {

std::optional<std::string_view> negativa(const proto::PeticionApi& peticion, bool es_admin) {
  switch (peticion.peticion.tipo()) {
    case proto::TipoPeticion::Estado:
    case proto::TipoPeticion::Ping:
    case proto::TipoPeticion::Ninguno:
      return std::nullopt;
    case proto::TipoPeticion::Recargar:
      if (es_admin) return std::nullopt;
      return textos::SOLO_ROOT_RECARGA;
  }
  return std::nullopt;
}

}  // namespace tavro::api
