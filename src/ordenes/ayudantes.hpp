#pragma once
// Las operaciones que comparten las órdenes que cambian o muestran una red:
// encontrar un equipo o un recurso que nombra un administrador, pedir
// confirmación, firmar una revocación, elegir la IPv4 de un equipo y nombrar
// a quien firmó un cambio. Trabajan sobre el estado que cargó la orden.

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "identidad/estado.hpp"
#include "tavro/reloj_de_pared.hpp"
#include "proto/extremo.hpp"
#include "proto/ipv4_de_equipo.hpp"
#include "tavro/resultado.hpp"

namespace tavro::ordenes {

using Llave32 = std::array<std::uint8_t, 32>;

// Un nombre de la red en t = ahora, o un id (64 dígitos hexadecimales en
// minúscula o 52 de base32) aunque ningún miembro lo tenga; si no, código 4.
Resultado<Llave32> buscar_equipo(const identidad::EstadoRed& estado, std::string_view texto);
// El lado de una regla: cualquiera, una etiqueta del catálogo, o un equipo
// (y si no, un recurso vigente) por su nombre.
Resultado<proto::Extremo> buscar_equipo_o_recurso(const identidad::EstadoRed& estado,
                                                  std::span<const proto::EtiquetaRed> catalogo,
                                                  const proto::ExtremoEscrito& lado);
// "la raíz", "admin «{}»" o el id corto.
std::string nombre_de_emisor(const identidad::EstadoRed& estado, std::span<const std::uint8_t, 32> llave);

// Con `--si` sigue sin preguntar; si no, "{pregunta} [s/N] " en la salida de
// errores y una línea de la entrada: solo «s», «si» o «sí» siguen.
Hecho confirmar(std::string_view pregunta, bool si);
// Lo mismo leyendo la respuesta de `leer_linea` (la entrada estándar en la orden).
Hecho confirmar_con(std::string_view pregunta, bool si,
                    const std::function<Resultado<std::optional<std::string>>()>& leer_linea);

// Firma con `semilla` la revocación de `llave` y la aplica al estado.
Hecho firmar_revocacion(identidad::EstadoRed& estado, std::span<const std::uint8_t, 32> llave,
                        std::span<const std::uint8_t, 32> semilla);

// La IPv4 del certificado de `equipo` en t.
Resultado<std::optional<std::uint32_t>> asignar_ipv4(const identidad::EstadoRed& estado,
                                                     std::span<const std::uint8_t, 32> equipo,
                                                     const proto::Ipv4DeEquipo& pedida, std::uint64_t t);

// Que `equipo` no esté revocado en la red: el estado guarda inerte el
// certificado de una llave revocada, para que todos los equipos converjan
// sea cual sea el orden en que les llegue, así que la emisión «iría bien» y
// ese equipo no podría entrar nunca.
Hecho no_revocado(const identidad::EstadoRed& estado, const Llave32& equipo);

// Que `equipo` no tenga ya un certificado vigente en t. Quien canjea una
// invitación solo sabe de qué red es al recibir la respuesta, así que es el
// que invita quien lo mira: si no, emitiría un certificado y gastaría un uso
// para un equipo que luego rechaza entrar en una red en la que ya está.
Hecho sin_certificado_vigente(const identidad::EstadoRed& estado, const Llave32& equipo, std::uint64_t t);

}  // namespace tavro::ordenes
