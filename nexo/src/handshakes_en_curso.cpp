/*
 * Keeps the incoming handshakes in arrival order and answers how many are live, in total or per
 * IP, and which unvalidated one is oldest. Entries go stale by themselves as attempts resolve or
 * connections advance, so liveness is worked out on demand from the attempt and its weak
 * connection pointer.
 */
#include "handshakes_en_curso.hpp"

#include <algorithm>

#include "conexion_interna.hpp"

namespace nexo::detalle {

bool HandshakesEnCurso::en_curso(const IntentoEntrante& intento) {
  if (!intento.resuelto) return true;
  // A rejected or dropped attempt has no connection to lock, so it stops counting at once.
  const auto c = intento.conexion.lock();
  return c && c->estado() == ConexionInterna::Estado::handshake;
}

std::size_t HandshakesEnCurso::podar() {
  std::erase_if(lista_, [](const auto& i) { return !en_curso(*i); });
  return lista_.size();
}

std::size_t HandshakesEnCurso::contar() const {
  return static_cast<std::size_t>(std::count_if(lista_.begin(), lista_.end(), [](const auto& i) { return en_curso(*i); }));
}

std::size_t HandshakesEnCurso::de(const asio::ip::address& ip) const {
  return static_cast<std::size_t>(
      std::count_if(lista_.begin(), lista_.end(), [&](const auto& i) { return i->remoto.address() == ip; }));
}

void HandshakesEnCurso::quitar(const IntentoEntrante& intento) {
  std::erase_if(lista_, [&](const auto& i) { return i.get() == &intento; });
}

std::shared_ptr<IntentoEntrante> HandshakesEnCurso::mas_viejo_sin_validar(const asio::ip::address* ip) const {
  // `anotar` appends and erasing preserves order, so the first match is the oldest.
  for (const auto& i : lista_)
    if (!i->validado && en_curso(*i) && (!ip || i->remoto.address() == *ip)) return i;
  return nullptr;
}

}  // namespace nexo::detalle
