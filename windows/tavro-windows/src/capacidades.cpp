/*
 * Turns capability codes into SIDs, one for each code and in the same order. The network
 * capabilities have fixed SIDs in text form, while the registry one is derived from its name by
 * sid_de_capacidad_con_nombre.
 */
#include "tavro_windows/capacidades.hpp"

#include <string>

namespace tavro::windows {

Resultado<std::vector<Sid>> sids_de_capacidad(const std::vector<Capacidad>& codigos) {
  std::vector<Sid> sids;
  for (const Capacidad c : codigos) {
    switch (c) {
      case Capacidad::internet_cliente: {
        TAVRO_PROBAR(Sid s, Sid::de_texto("S-1-15-3-1"));
        sids.push_back(std::move(s));
        break;
      }
      case Capacidad::internet_cliente_servidor: {
        TAVRO_PROBAR(Sid s, Sid::de_texto("S-1-15-3-2"));
        sids.push_back(std::move(s));
        break;
      }
      case Capacidad::red_privada: {
        TAVRO_PROBAR(Sid s, Sid::de_texto("S-1-15-3-3"));
        sids.push_back(std::move(s));
        break;
      }
      case Capacidad::leer_registro: {
        TAVRO_PROBAR(Sid s, sid_de_capacidad_con_nombre("registryRead"));
        sids.push_back(std::move(s));
        break;
      }
      // A code without a case fails the whole call, so the caller gets no partial list.
      default:
        return Error::mensaje("la capacidad " + std::to_string(static_cast<unsigned>(c)) + " no tiene SID",
                              Categoria::otra);
    }
  }
  return sids;
}

}  // namespace tavro::windows
