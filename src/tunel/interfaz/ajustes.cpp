/*
 * Checks interface settings one by one and stops at the first that fails, so the caller gets a
 * single error even if several are wrong.
 */
#include "tunel/interfaz/ajustes.hpp"

#include <fmt/format.h>

namespace tavro::interfaz {

namespace {

Error invalido(std::string texto) { return Error::mensaje(std::move(texto), Categoria::entrada_invalida); }

}  // namespace

Hecho validar_ajustes(const AjustesInterfaz& ajustes) {
  if (ajustes.nombre.empty()) return invalido("la interfaz necesita un nombre");
  if (ajustes.mtu < MTU_MINIMA || ajustes.mtu > MTU_MAXIMA)
    return invalido(fmt::format("MTU {} fuera de {} a {}", ajustes.mtu, MTU_MINIMA, MTU_MAXIMA));
  // The prefix is unsigned, so only its upper bound needs a check.
  if (!ajustes.ipv6.direccion.es_v6() || ajustes.ipv6.prefijo > 128)
    return invalido(fmt::format("dirección IPv6 no válida: {}/{}", ajustes.ipv6.direccion.texto(),
                                static_cast<unsigned>(ajustes.ipv6.prefijo)));
  // A missing IPv4 passes; an IPv6 address here fails even with a prefix of 24.
  if (ajustes.ipv4 && (ajustes.ipv4->direccion.es_v6() || ajustes.ipv4->prefijo > 32))
    return invalido(fmt::format("dirección IPv4 no válida: {}/{}", ajustes.ipv4->direccion.texto(),
                                static_cast<unsigned>(ajustes.ipv4->prefijo)));
  return {};
}

}  // namespace tavro::interfaz
