/*
 * Turns what an administrator types into keys, rule ends and IPv4 addresses, asks for
 * confirmation, and signs revocations, all against a network state that the caller has loaded. The
 * two lookups read the clock themselves, while asignar_ipv4 works at the instant it is given. Only
 * firmar_revocacion changes the state, and only the object in memory, so the caller still has to
 * save it. Refusals travel back as error values with a text ready to show.
 */
#include "ordenes/ayudantes.hpp"

#include <fmt/format.h>

#include <chrono>

#include "consola/entrada.hpp"
#include "consola/salida.hpp"
#include "identidad/declaracion.hpp"
#include "identidad/id_equipo.hpp"
#include "identidad/tiempo.hpp"
#include "ordenes/opciones.hpp"
#include "proto/direcciones.hpp"
#include "tavro/id_corto.hpp"
#include "tavro/unicode.hpp"

namespace tavro::ordenes {

namespace {
// Shared by both lookups, so a missing name gives the same code whether or not resources were
// searched too.
constexpr std::uint32_t CODIGO_NO_EXISTE = 4;
}  // namespace

std::uint64_t ahora_us() {
  const auto us = std::chrono::duration_cast<std::chrono::microseconds>(
                      std::chrono::system_clock::now().time_since_epoch())
                      .count();
  // A clock set before 1970 gives a negative count; without the clamp, -1 would become
  // 18446744073709551615 in the cast.
  return us < 0 ? 0 : static_cast<std::uint64_t>(us);
}

Resultado<Llave32> buscar_equipo(const identidad::EstadoRed& estado, std::string_view texto) {
  const auto nombres = estado.tabla_nombres(identidad::ahora_unix());
  // Un nombre que también se lee como id se resuelve por nombre.
  if (const auto it = nombres.find(std::string(texto)); it != nombres.end()) return it->second->equipo;
  if (const auto id = identidad::analizar_id_equipo(texto)) return *id;
  return Error::con_codigo(fmt::format("no hay ningún equipo «{}» en la red («tavro equipos» los lista)", texto),
                           CODIGO_NO_EXISTE);
}

Resultado<proto::Extremo> buscar_equipo_o_recurso(const identidad::EstadoRed& estado,
                                                  std::span<const proto::EtiquetaRed> catalogo,
                                                  const proto::ExtremoEscrito& lado) {
  switch (lado.tipo) {
    case proto::ExtremoEscrito::Tipo::Todos: return proto::Extremo::todos();
    case proto::ExtremoEscrito::Tipo::Etiqueta:
      for (const auto& e : catalogo)
        if (e.nombre == lado.nombre) return proto::Extremo::de_etiqueta(e.id);
      // An unknown label is reported as invalid input and does not carry the code 4 of a missing
      // device or resource.
      return Error::mensaje(
          fmt::format("la etiqueta «{0}» no existe en la red (se añade con «tavro red politica etiquetas-red {0}»)",
                      lado.nombre),
          Categoria::entrada_invalida);
    case proto::ExtremoEscrito::Tipo::Equipo: break;
  }
  // Devices come first, so a device hides a resource of the same name. A text that reads as an id
  // also ends the search here, because buscar_equipo accepts it without asking whether a member
  // holds it.
  if (auto equipo = buscar_equipo(estado, lado.nombre); equipo.ok()) return proto::Extremo::de_equipo(*equipo);
  for (const auto* r : estado.recursos_vigentes(identidad::ahora_unix()))
    if (r->nombre == lado.nombre) return proto::Extremo::de_equipo(r->id);
  return Error::con_codigo(fmt::format("no hay ningún equipo ni recurso «{}» en la red («tavro equipos» y «tavro "
                                       "recursos» los listan)",
                                       lado.nombre),
                           CODIGO_NO_EXISTE);
}

std::string nombre_de_emisor(const identidad::EstadoRed& estado, std::span<const std::uint8_t, 32> llave) {
  // The root is compared before the administrators, so a key found in both places is shown as the
  // root.
  if (std::equal(llave.begin(), llave.end(), estado.raiz().begin())) return "la raíz";
  // The administrators are looked up by a 32-byte array, so the bytes behind the view are copied
  // into one first.
  Llave32 clave;
  std::copy(llave.begin(), llave.end(), clave.begin());
  if (const auto it = estado.admins().find(clave); it != estado.admins().end())
    return fmt::format("admin «{}»", it->second.nombre);
  return id_corto(llave);
}

Hecho confirmar_con(std::string_view pregunta, bool si,
                    const std::function<Resultado<std::optional<std::string>>()>& leer_linea) {
  if (si) return {};
  consola::escribir_error(fmt::format("{} [s/N] ", pregunta));
  // A failed read returns its own error and is not taken for a "no".
  TAVRO_PROBAR(const auto linea, leer_linea());
  if (linea && !unicode::utf8_valido(*linea))
    return Error::mensaje("la respuesta no es texto UTF-8 válido", Categoria::datos_invalidos);
  // End of input counts as an empty answer and so cancels. The comparison is exact: "S" or "yes"
  // cancels as well.
  const auto respuesta = linea ? unicode::recortar(*linea) : std::string_view();
  if (respuesta == "s" || respuesta == "si" || respuesta == "sí") return {};
  return Error::mensaje("cancelado", Categoria::otra);
}

Hecho confirmar(std::string_view pregunta, bool si) {
  return confirmar_con(pregunta, si, []() -> Resultado<std::optional<std::string>> {
    TAVRO_PROBAR(auto linea, consola::lector_stdin().siguiente());
    if (!linea) return std::optional<std::string>();
    return std::optional<std::string>(std::string(reinterpret_cast<const char*>(linea->data()), linea->size()));
  });
}

Hecho firmar_revocacion(identidad::EstadoRed& estado, std::span<const std::uint8_t, 32> llave,
                        std::span<const std::uint8_t, 32> semilla) {
  // One reading of the clock serves both as the date inside the revocation and as the instant at
  // which it is applied, so the two cannot differ.
  const std::uint64_t t = identidad::ahora_unix();
  proto::Revocacion r;
  r.id_red.assign(estado.id_red().begin(), estado.id_red().end());
  r.llave.assign(llave.begin(), llave.end());
  r.fecha = t;
  const auto firmado = identidad::firmar_declaracion(identidad::TipoDeclaracion::revocacion, r.a_bytes(), semilla);
  // Nothing checks permission before signing: it is the state that accepts or refuses the signed
  // declaration, and a refusal reaches the caller with the added context.
  auto aplicada = estado.aplicar_declaracion(firmado, t);
  if (!aplicada.ok())
    return std::move(aplicada).error().contexto("la revocación no es válida (¿tienes permiso sobre ese equipo?)");
  return {};
}

Resultado<std::optional<std::uint32_t>> asignar_ipv4(const identidad::EstadoRed& estado,
                                                     std::span<const std::uint8_t, 32> equipo,
                                                     const proto::Ipv4DeEquipo& pedida, std::uint64_t t) {
  using Tipo = proto::Ipv4DeEquipo::Tipo;
  // An empty optional is a success here: the certificate simply carries no IPv4.
  if (pedida.tipo == Tipo::Ninguna) return std::optional<std::uint32_t>();
  const auto tabla = estado.tabla_ipv4(t);
  Llave32 propio;
  std::copy(equipo.begin(), equipo.end(), propio.begin());
  if (pedida.tipo == Tipo::Fija) {
    // Only another device holding the address is a conflict, so a device can ask again for the one
    // it already has. This branch comes before the range check, so a fixed address can be given in
    // a network without a range.
    for (const auto& [otro, ip] : tabla)
      if (ip == pedida.direccion && otro != propio)
        return Error::mensaje(fmt::format("la IPv4 {} ya la tiene «{}»", proto::mostrar_ipv4(ip),
                                          nombre_o_id_corto(estado, otro, t)),
                              Categoria::entrada_invalida);
    return std::optional<std::uint32_t>(pedida.direccion);
  }
  if (!estado.documento() || !estado.documento()->ipv4)
    return Error::mensaje("la red no tiene rango IPv4", Categoria::entrada_invalida);
  // An automatic request keeps the address the device already holds at t, so a renewed certificate
  // does not move it.
  if (const auto it = tabla.find(propio); it != tabla.end()) return std::optional<std::uint32_t>(it->second);
  // Nothing is reserved: the address counts as taken only once the state holds a certificate with
  // it. Two calls for different new devices on an unchanged state get the same answer.
  const auto libre = estado.primera_ipv4_libre(t);
  if (!libre) return Error::mensaje("no queda ninguna IPv4 libre en el rango de la red", Categoria::otra);
  return std::optional<std::uint32_t>(*libre);
}

Hecho no_revocado(const identidad::EstadoRed& estado, const Llave32& equipo) {
  // Revocation is looked up by key alone, with no instant, unlike the names and addresses above.
  if (estado.revocados().count(equipo))
    return Error::mensaje(
        fmt::format("el equipo {} está revocado en esta red: un certificado nuevo no valdría nunca",
                    id_corto(equipo)),
        Categoria::otra);
  return {};
}

}  // namespace tavro::ordenes
