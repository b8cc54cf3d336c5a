/*
 * Checks a received packet's source and destination against the two address lists and writes it to
 * the interface only if both appear.
 */
#include "tunel/red/enlace/filtro.hpp"

#include <algorithm>

#include "registro/capas.hpp"
#include "tunel/red/paquete.hpp"

namespace tavro::enlace {

namespace {
constexpr std::string_view DESTINO = "tavro::tunel::enlace";
}

bool paquete_permitido(std::span<const std::uint8_t> paquete, const std::vector<DireccionIp>& suyas,
                       const std::vector<DireccionIp>& mias) {
  const auto c = red::leer_cabecera(paquete);
  // A packet whose header cannot be read has no addresses to compare, so it is rejected.
  if (!c) return false;
  // La igualdad de `DireccionIp` ya incluye la familia.
  return std::find(suyas.begin(), suyas.end(), c->origen) != suyas.end() &&
         std::find(mias.begin(), mias.end(), c->destino) != mias.end();
}

kit::Tarea<void> filtrar_y_escribir(const red::Contexto& ctx, const red::ListaDirecciones& suyas, red::Paquete paquete) {
  if (!paquete_permitido(paquete, *suyas, ctx->direcciones)) {
    TAVRO_TRAZA(DESTINO, "paquete descartado (origen o destino no permitidos)");
    co_return;
  }
  // The wait for room slows the caller down instead of losing packets. A write error ends in the
  // trace log and the caller is not told.
  auto r = co_await ctx->tun.escribir(std::move(paquete));
  if (!r)
    TAVRO_TRAZA(DESTINO, fmt::format("no se pudo escribir en la interfaz: {}", r.error().texto()));
}

}  // namespace tavro::enlace
