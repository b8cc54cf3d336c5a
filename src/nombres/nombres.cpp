/*
 * Publishes the network's names by one of two ways: the resolution rule or, when that is disabled,
 * a block in the hosts file. Each update settles the rule first, because its state decides what
 * the block holds.
 */
#include "nombres/nombres.hpp"

#include <fmt/format.h>

#include <algorithm>

#include "nombres/bloque_hosts.hpp"
#include "nombres/lineas.hpp"
#include "registro/capas.hpp"
#include "tavro_windows/escritura.hpp"
#include "tavro/ruta.hpp"

namespace tavro::nombres {

namespace {
constexpr const char* DESTINO = "tavro::nombres";
}

Nombres::Nombres(std::optional<std::filesystem::path> hosts, bool con_ipv4, bool regla_permitida,
                 DireccionIp servidor, std::unique_ptr<DestinoRegla> destino)
    : hosts_(std::move(hosts)), con_ipv4_(con_ipv4), regla_(regla_permitida, servidor, std::move(destino)) {}

// Touches the file only if a write succeeded before.
Nombres::~Nombres() {
  if (hosts_ && ultimo_bloque_)
    if (auto r = reescribir_bloque_hosts(*hosts_, ""); !r.ok())
      TAVRO_AVISO(DESTINO, fmt::format("no se pudo quitar el bloque de nombres: {}", r.error().texto()));
  // La regla se quita al destruirse `regla_`.
}

void Nombres::actualizar(const identidad::EstadoRed& estado, std::uint64_t ahora) {
  std::optional<std::string> dominio;
  if (estado.documento()) dominio = estado.documento()->dominio;
  regla_.actualizar(dominio);
  if (!hosts_) return;

  // It stays empty while the rule is in use or there is no domain, which removes the block.
  std::string bloque;
  if (regla_.estado() == EstadoRegla::Desactivada && dominio)
    bloque = bloque_de_nombres(lineas_de_nombres(estado, ahora, con_ipv4_));
  // Before the first successful write there is nothing to compare with, so even an empty block
  // goes through and clears leftovers.
  if (ultimo_bloque_ && *ultimo_bloque_ == bloque) return;
  if (auto r = reescribir_bloque_hosts(*hosts_, bloque); !r.ok()) {
    TAVRO_AVISO(DESTINO, fmt::format("no se pudieron escribir los nombres: {}", r.error().texto()));
    // The block is not remembered, so the next update tries again.
    return;
  }
  // Two line breaks belong to the marks: five in the block log three names.
  const auto lineas = static_cast<std::size_t>(std::count(bloque.begin(), bloque.end(), '\n'));
  TAVRO_INFO(DESTINO, "nombres al día", registro::campo("nombres", bloque.empty() ? 0 : lineas - 2),
             registro::campo("archivo", texto_de_ruta(*hosts_)));
  ultimo_bloque_ = std::move(bloque);
}

}  // namespace tavro::nombres
