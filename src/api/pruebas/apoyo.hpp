#pragma once
// Lo que comparten las pruebas del servidor de la API en los dos sistemas: un
// monitor de prueba al otro lado de la cola y la lectura de una respuesta.

#include <cstddef>
#include <functional>
#include <optional>
#include <span>
#include <string>

#include "api/peticion_local.hpp"
#include "kit/asio.hpp"
#include "proto/api.hpp"

namespace tavro::api::apoyo {

// La respuesta que hay en los bytes recibidos, si ya están enteros.
inline std::optional<proto::RespuestaApi> respuesta_en(const proto::Bytes& datos) {
  if (datos.size() < 4) return std::nullopt;
  const std::size_t largo = std::size_t{datos[0]} << 24 | std::size_t{datos[1]} << 16 | std::size_t{datos[2]} << 8 |
                            datos[3];
  if (datos.size() < 4 + largo) return std::nullopt;
  auto r = proto::RespuestaApi::decodificar(std::span(datos).subspan(4, largo));
  if (!r.ok()) return std::nullopt;
  return std::move(r).valor();
}

// Un monitor de prueba: saca cada petición de la cola y se la da a `tratar`,
// que la contesta, la suelta sin contestar o se la guarda.
inline kit::Tarea<void> monitor_de_prueba(ColaDePeticiones cola, std::function<void(PeticionLocal)> tratar) {
  for (;;) {
    auto e = co_await cola.recibir();
    if (e.cancelada() || !*e) co_return;
    tratar(std::move(**e));
  }
}

// Lo que contesta un monitor que funciona: el estado dice si quien llama es
// administrador, el ping cuántos bytes de equipo recibió y la recarga se hace
// para cualquiera (la negativa a quien no es administrador no es cosa suya aquí).
inline proto::RespuestaApi respuesta_de_prueba(const PeticionLocal& p) {
  proto::RespuestaApi r;
  if (p.peticion.peticion.es<proto::TipoPeticion::Estado>()) {
    r.red = "casa";
    r.dominio = p.es_admin ? "admin" : "común";
  } else if (const auto* equipo = p.peticion.peticion.si<proto::TipoPeticion::Ping>()) {
    r.red = "pong " + std::to_string(equipo->size());
  }
  return r;
}

}  // namespace tavro::api::apoyo
