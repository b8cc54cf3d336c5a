/*
 * Writes the DNS rule through its DestinoRegla and gives up on it at the first failed write or
 * cache flush. From then on the state is Desactivada, which nothing leaves, so later calls to
 * actualizar do nothing. Destruction removes the rule if a write was ever started.
 */
#include "nombres/regla_nrpt.hpp"

#include <fmt/format.h>

#include "registro/capas.hpp"

namespace tavro::nombres {

ReglaNrpt::ReglaNrpt(bool permitida, DireccionIp servidor, std::unique_ptr<DestinoRegla> destino)
    : estado_(permitida && destino ? EstadoRegla::SinInstalar : EstadoRegla::Desactivada),
      servidor_(servidor),
      destino_(std::move(destino)) {}

ReglaNrpt::~ReglaNrpt() {
  if (estado_ != EstadoRegla::Desactivada) quitar();
}

void ReglaNrpt::actualizar(const std::optional<std::string>& dominio) {
  if (estado_ == EstadoRegla::Desactivada || !dominio) return;
  // A different domain is written over the current one, without calling quitar in between.
  if (estado_ == EstadoRegla::Instalada && dominio_ == *dominio) return;
  // Set before writing, so that quitar also cleans up after a write that failed halfway.
  instalada_ = true;
  auto r = destino_->escribir(*dominio, servidor_);
  if (r.ok()) r = destino_->vaciar_cache();
  if (r.ok()) {
    TAVRO_INFO("tavro::nombres", fmt::format("nombres por DNS dividido ({})", destino_->nombre()),
               registro::campo("dominio", *dominio), registro::campo("servidor", servidor_.texto()));
    estado_ = EstadoRegla::Instalada;
    dominio_ = *dominio;
    return;
  }
  const auto e = std::move(r).error().contexto(fmt::format("no se pudo escribir la regla de {}", destino_->con_articulo()));
  TAVRO_AVISO("tavro::nombres", fmt::format("no se pudo registrar el DNS de la red en {}: {}; los nombres van en el archivo hosts",
                                            destino_->nombre(), e.texto()));
  quitar();
  estado_ = EstadoRegla::Desactivada;
  dominio_.clear();
}

void ReglaNrpt::quitar() {
  if (!instalada_) return;
  auto quitada = destino_->quitar();
  // Stays a success when there was nothing to remove, and then the cache is not flushed.
  Hecho r;
  if (!quitada.ok())
    r = std::move(quitada).error();
  else if (*quitada)
    r = destino_->vaciar_cache();
  if (!r.ok())
    TAVRO_AVISO("tavro::sistema",
                fmt::format("no se pudo quitar la regla de {}: {}", destino_->con_articulo(), r.error().externo().texto));
}

}  // namespace tavro::nombres
