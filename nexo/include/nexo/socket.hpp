#pragma once
// Lo que nexo necesita de un socket UDP. Lo da lindero (`lindero::udp::SocketUdp`),
// que reasocia el socket del sistema tras un cambio de red sin que el
// endpoint cambie de objeto.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string_view>

#include "kit/asio.hpp"
#include "lindero/udp.hpp"
#include "tavro/resultado.hpp"

namespace nexo {

using Direccion = lindero::udp::Direccion;

class SocketDatagramas {
 public:
  virtual ~SocketDatagramas() = default;
  // Envía sin esperar. false: el búfer del sistema está lleno (el paquete no salió).
  virtual tavro::Resultado<bool> enviar(const Direccion& destino, std::span<const std::uint8_t> datos) = 0;
  // Varios datagramas seguidos al mismo destino, todos de `segmento` bytes
  // salvo el último, que puede ser menor. Donde el sistema sabe partirlos
  // (GSO) sale en una sola llamada; si no, uno a uno. false: búfer lleno.
  virtual tavro::Resultado<bool> enviar_lote(const Direccion& destino, std::span<const std::uint8_t> datos,
                                             std::size_t segmento) {
    for (std::size_t i = 0; i < datos.size(); i += segmento) {
      auto r = enviar(destino, datos.subspan(i, std::min(segmento, datos.size() - i)));
      if (!r || !*r) return r;
    }
    return true;
  }
  // Recibe sin esperar; nada si no hay datagramas. Donde el sistema junta
  // varios del mismo origen (GRO), llegan seguidos en `bufer`, cada uno de
  // `segmento` bytes salvo el último.
  struct Recibido {
    std::size_t largo = 0;
    std::size_t segmento = 0;
  };
  virtual tavro::Resultado<std::optional<Recibido>> recibir(Direccion& origen, std::span<std::uint8_t> bufer) = 0;
  // Hasta `llegadas.size()` recepciones de una vez, sin esperar: la i-ésima
  // en la ranura i de `bufer`, partido en tantas ranuras iguales como
  // llegadas. Devuelve cuántas llenó; menos que las pedidas: no quedaba más
  // (o lo que sigue es un fallo, que da la próxima llamada), y se puede volver
  // a esperar sin otra lectura que lo confirme. Un fallo, solo sin ninguna.
  // Por omisión, `recibir` una y otra vez.
  struct Llegada {
    Direccion origen;
    std::size_t largo = 0;
    std::size_t segmento = 0;
  };
  virtual tavro::Resultado<std::size_t> recibir_varios(std::span<std::uint8_t> bufer, std::span<Llegada> llegadas) {
    if (llegadas.empty()) return std::size_t{0};
    const std::size_t ranura = bufer.size() / llegadas.size();
    std::size_t llenas = 0;
    for (; llenas < llegadas.size(); ++llenas) {
      auto& l = llegadas[llenas];
      auto r = recibir(l.origen, bufer.subspan(llenas * ranura, ranura));
      // Tras alguna, el fallo corta la tanda: la siguiente llamada lo da.
      if (!r) {
        if (llenas == 0) return std::move(r).error();
        break;
      }
      if (!*r) break;
      l.largo = (*r)->largo;
      l.segmento = (*r)->segmento;
    }
    return llenas;
  }
  // Un fallo de `recibir` o de `recibir_varios` no se repite sin más: el
  // endpoint lo cuenta y reabre el socket (o se cierra con el error).
  virtual kit::Tarea<tavro::Hecho> esperar_lectura() = 0;
  virtual kit::Tarea<tavro::Hecho> esperar_escritura() = 0;
  // La dirección local asociada (sin especificar, con el puerto real).
  virtual Direccion local() const = 0;
  virtual void cerrar() = 0;
  // Renueva el socket del sistema en la misma dirección y el mismo puerto;
  // el objeto es el mismo antes y después.
  virtual tavro::Hecho reenlazar() = 0;
};

// Adónde van los avisos del transporte (fallos de los sockets, búferes que el
// sistema recortó). Vacío: a la salida de errores.
using Avisos = std::function<void(std::string_view)>;

// Socket de lindero asociado a 0.0.0.0 o a :: (solo IPv6) en `puerto`.
tavro::Resultado<std::unique_ptr<SocketDatagramas>> abrir_socket_lindero(const kit::Ejecutor& ejecutor,
                                                                         lindero::udp::FamiliaIp familia,
                                                                         std::uint16_t puerto, const Avisos& avisos);

// Cómo abre el endpoint sus sockets; por omisión, `abrir_socket_lindero`.
using AbrirSocket = std::function<tavro::Resultado<std::unique_ptr<SocketDatagramas>>(
    const kit::Ejecutor& ejecutor, lindero::udp::FamiliaIp familia, std::uint16_t puerto, const Avisos& avisos)>;

}  // namespace nexo
