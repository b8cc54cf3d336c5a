/*
 * Packs packets into length-prefixed records for sending and takes the same format apart when
 * reading. The reader draws lengths and bodies from one buffered stream, so each leer_largo must
 * be followed by a leer of exactly that many bytes; otherwise the next length is taken from the
 * middle of a packet.
 */
#include "canal/paquetes.hpp"

#include <algorithm>
#include <cstring>

namespace tavro::canal {

Error paquete_demasiado_grande() { return Error::mensaje("paquete demasiado grande", Categoria::entrada_invalida); }

Hecho Lote::anadir(std::span<const std::uint8_t> paquete) {
  if (paquete.size() > PAQUETE_MAXIMO) return paquete_demasiado_grande();
  // High byte first: 1500 (0x05DC) is stored as 05 DC, and leer_largo rebuilds it as 0x05 << 8 |
  // 0xDC.
  bytes_.push_back(static_cast<std::uint8_t>(paquete.size() >> 8));
  bytes_.push_back(static_cast<std::uint8_t>(paquete.size()));
  bytes_.insert(bytes_.end(), paquete.begin(), paquete.end());
  return {};
}

kit::Tarea<Resultado<std::uint16_t>> LectorDeRegistros::leer_largo() {
  std::uint8_t largo[2];
  auto r = co_await leer(largo);
  if (!r.ok()) co_return std::move(r).error();
  co_return static_cast<std::uint16_t>((largo[0] << 8) | largo[1]);
}

kit::Tarea<Hecho> LectorDeRegistros::leer(std::span<std::uint8_t> destino) {
  std::size_t hechos = 0;
  while (hechos < destino.size()) {
    if (desde_ == hasta_) {
      // Lo que no cabría en el búfer va directo a su destino.
      const auto falta = destino.size() - hechos;
      auto en = falta >= bufer_.size() ? destino.subspan(hechos) : std::span<std::uint8_t>(bufer_);
      auto r = co_await tuberia_->leer(en);
      if (!r.ok()) co_return std::move(r).error();
      if (*r == 0) co_return Error::mensaje("fin inesperado de los datos", Categoria::datos_invalidos);
      // The bytes went straight into destino, so desde_ and hasta_ stay equal and the buffer still
      // counts as empty.
      if (en.data() != bufer_.data()) {
        hechos += *r;
        continue;
      }
      desde_ = 0;
      hasta_ = *r;
    }
    const auto n = std::min(hasta_ - desde_, destino.size() - hechos);
    std::memcpy(destino.data() + hechos, bufer_.data() + desde_, n);
    desde_ += n;
    hechos += n;
  }
  co_return Hecho{};
}

}  // namespace tavro::canal
