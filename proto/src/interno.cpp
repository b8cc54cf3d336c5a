#include "proto/interno.hpp"

#include "codec.hpp"
#include "tavro/secreto.hpp"

namespace proto {

TAVRO_PROTO_DEFINIR(Direccion)
TAVRO_PROTO_DEFINIR(PistaRed)
TAVRO_PROTO_DEFINIR(ConfigRed)
TAVRO_PROTO_DEFINIR(InicioRed)
TAVRO_PROTO_DEFINIR(InicioInvitar)
TAVRO_PROTO_DEFINIR(InicioUnirse)
TAVRO_PROTO_DEFINIR_SIN_DECODIFICAR(Inicio)
TAVRO_PROTO_DEFINIR(PingOrden)
TAVRO_PROTO_DEFINIR(RecursosVistos)
TAVRO_PROTO_DEFINIR(Vista)
TAVRO_PROTO_DEFINIR(Situacion)
TAVRO_PROTO_DEFINIR(Pong)
TAVRO_PROTO_DEFINIR(Orden)
TAVRO_PROTO_DEFINIR(Aviso)

void borrar_secretos(Inicio& inicio) noexcept { tavro::borrar(inicio.llave); }

// Como el resto, pero un `Inicio` que falla a medias no deja la llave en la
// memoria que se libera.
Decodificado<Inicio> Inicio::decodificar(std::span<const std::uint8_t> datos) {
  detalle::Lectura l{datos.data(), datos.data() + datos.size(), {}};
  Inicio m{};
  if (!detalle::fundir_mensaje(l, m, l.fin, detalle::PRESUPUESTO_ANIDADO)) {
    borrar_secretos(m);
    return std::move(l.error);
  }
  return m;
}

}  // namespace proto
