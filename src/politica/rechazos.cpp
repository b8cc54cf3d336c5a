#include "politica/rechazos.hpp"

namespace tavro::politica {

RegistroRechazos::RegistroRechazos(const kit::Reloj& reloj) : reloj_(reloj), ultima_recarga_(reloj_.ahora()) {}

std::shared_ptr<RegistroRechazos> RegistroRechazos::nuevo(const kit::Reloj& reloj) {
  return std::shared_ptr<RegistroRechazos>(new RegistroRechazos(reloj));
}

void RegistroRechazos::publicar_ids(std::set<std::uint64_t> ids) {
  std::unique_lock g(candado_ids_);
  ids_ = std::move(ids);
}

bool RegistroRechazos::es_nuestro(std::uint64_t filtro) const {
  std::shared_lock g(candado_ids_);
  return ids_.count(filtro) != 0;
}

bool RegistroRechazos::tomar_ficha() {
  std::lock_guard g(candado_cubo_);
  const auto ahora = reloj_.ahora();
  // Una ficha por cada seis segundos enteros desde la última recarga; el
  // reloj de recarga avanza justo seis segundos por ficha, así que el resto
  // no se pierde.
  while (fichas_ < FICHAS_MAXIMAS) {
    if (ahora < ultima_recarga_ || ahora - ultima_recarga_ < RECARGA) break;
    ++fichas_;
    ultima_recarga_ += RECARGA;
  }
  if (fichas_ == 0) return false;
  // Con el cubo lleno, el reloj de recarga arranca en el primer rechazo tras la calma.
  if (fichas_ == FICHAS_MAXIMAS) ultima_recarga_ = ahora;
  --fichas_;
  return true;
}

}  // namespace tavro::politica
