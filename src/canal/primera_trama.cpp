/*
 * Reads one length-prefixed message with blocking calls and decodes it, leaving the raw bytes in a
 * buffer owned by the caller. The length is checked before the body is allocated, and the body is
 * then filled, decoded and overwritten with zeros. Pipes and in-memory sources share this path
 * through proto::Lector.
 */
#include "canal/primera_trama.hpp"

#include <array>

#include "canal/tuberia_asincrona.hpp"
#include "tavro_windows/tuberia.hpp"

namespace tavro::canal {

namespace {

Error fin_inesperado() { return Error::mensaje("fin inesperado de los datos", Categoria::datos_invalidos); }

Hecho leer_todo(proto::Lector& lector, std::span<std::uint8_t> destino) {
  std::size_t hechos = 0;
  while (hechos < destino.size()) {
    // A read may return fewer bytes than requested, so each pass asks only for the remainder.
    TAVRO_PROBAR(const std::size_t n, lector.leer(destino.subspan(hechos)));
    if (n == 0) return fin_inesperado();
    hechos += n;
  }
  return {};
}

}  // namespace

Resultado<std::size_t> LectorDeHandle::leer(std::span<std::uint8_t> destino) {
  auto r = windows::leer_con_plazo(handle_, destino, std::nullopt);
  if (!r.ok() && es_final_de_tuberia(r.error())) return std::size_t{0};
  return r;
}

Resultado<proto::Inicio> leer_inicio(proto::Lector& lector, Secreto& cuerpo) {
  cuerpo.limpiar();
  std::array<std::uint8_t, 4> cabecera{};
  if (auto r = leer_todo(lector, cabecera); !r.ok())
    return Error::mensaje("el canal interno se cerró antes del inicio").sobre(std::move(r).error());
  // Widened before shifting, since a first byte of 0x80 or more would overflow int. For example,
  // 20 00 00 01 gives 536870913, one above the limit.
  const std::uint64_t largo = (std::uint64_t{cabecera[0]} << 24) | (std::uint64_t{cabecera[1]} << 16) |
                              (std::uint64_t{cabecera[2]} << 8) | cabecera[3];
  // Antes de reservar nada.
  if (largo > TOPE_INICIO) return proto::ErrorTrama(proto::ErrorTrama::TramaGrande{largo, TOPE_INICIO}).a_error();
  cuerpo = Secreto(static_cast<std::size_t>(largo));
  auto leido = leer_todo(lector, cuerpo.bytes());
  if (!leido.ok()) {
    // A body cut short may already hold part of the key.
    borrar_memoria(cuerpo.data(), cuerpo.size());
    return std::move(leido).error();
  }
  auto inicio = proto::Inicio::decodificar(cuerpo.bytes());
  // El cuerpo lleva la llave: se borra haya ido bien o no.
  borrar_memoria(cuerpo.data(), cuerpo.size());
  if (!inicio.ok())
    return Error::mensaje("inicio mal codificado", Categoria::datos_invalidos).sobre(std::move(inicio).error().a_error());
  return std::move(inicio).valor();
}

}  // namespace tavro::canal
