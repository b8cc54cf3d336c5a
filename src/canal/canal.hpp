#pragma once
// El canal interno: el único camino de control entre un lanzador (el monitor
// del servicio, o `invitar` y `unirse`) y el proceso de red que arrancó. Una
// tubería dúplex con tramas en los dos sentidos: primero un `Inicio` hacia el
// proceso de red, luego `Orden` hacia él y `Aviso` desde él, en cualquier
// orden. Cada extremo tiene una tarea lectora que deja las tramas en una cola
// de 16; quien tiene el `Canal` es el único que envía y recibe por él.
//
// Los dos lados cuentan con lo mismo: mensajes enteros o ninguno, en el orden
// en que se enviaron, y el final del canal como «ningún mensaje».

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>

#include "canal/tuberia_asincrona.hpp"
#include "kit/cola.hpp"
#include "proto/interno.hpp"
#include "proto/trama.hpp"
#include "tavro/resultado.hpp"
#include "tavro/secreto.hpp"
#include "tavro_windows/handle.hpp"

namespace tavro::canal {

// Tope de cada trama del canal, en los dos sentidos (se admite justo el tope).
inline constexpr std::uint64_t TOPE_TRAMA = proto::TOPE_CANAL_INTERNO;
// Tramas recibidas que esperan a su dueño; con el tope de cada una acota la
// memoria de un canal.
inline constexpr std::size_t TRAMAS_EN_COLA = 16;

// El lado que escribe, de un solo dueño.
class EscritorCanal {
 public:
  explicit EscritorCanal(std::shared_ptr<TuberiaAsincrona> tuberia) : tuberia_(std::move(tuberia)) {}
  EscritorCanal(EscritorCanal&&) noexcept = default;
  EscritorCanal& operator=(EscritorCanal&&) noexcept = default;
  EscritorCanal(const EscritorCanal&) = delete;
  EscritorCanal& operator=(const EscritorCanal&) = delete;

  // Codifica `m` en una trama y la escribe entera. El búfer de la trama se
  // borra con ceros pase lo que pase: una trama puede llevar la llave del
  // equipo. Si la escritura falla: "el canal interno está cerrado".
  template <class M>
  kit::Tarea<Hecho> enviar(const M& m) {
    Secreto trama(m.largo() + 4);
    proto::poner_cabecera(trama.data(), trama.size() - 4);
    m.escribir_en(trama.data() + 4);
    co_return co_await escribir_trama(std::move(trama));
  }

 private:
  kit::Tarea<Hecho> escribir_trama(Secreto trama);
  std::shared_ptr<TuberiaAsincrona> tuberia_;
};

// Un extremo del canal.
struct Canal {
  kit::Receptor<proto::Bytes> tramas;
  EscritorCanal escritor;
  // La tubería misma, para `cerrar`: la comparten el escritor y la tarea lectora.
  std::shared_ptr<TuberiaAsincrona> tuberia;

  // Cierra el extremo ya, tarea lectora incluida: el otro lado ve el final
  // enseguida. Soltar el `Canal` sin cerrarlo deja la tubería abierta hasta
  // que la tarea lectora tenga otra trama que entregar.
  void cerrar();
};

// El lado del proceso de red: el handle heredado de su salida estándar, ya
// sacado de la tabla de handles estándar. Debe correr dentro del runtime.
// "no es una tubería" (cerrando el handle) o el error del registro.
Resultado<Canal> desde_handle(const kit::Ejecutor& ejecutor, windows::Handle handle);
// El lado del lanzador: el extremo servidor del par de tuberías; los mismos
// pasos, la misma cola y la misma tarea lectora.
Resultado<Canal> desde_servidor(const kit::Ejecutor& ejecutor, windows::Handle servidor);

// La tarea lectora de un canal: tramas de hasta `TOPE_TRAMA` bytes a la cola.
// Termina en silencio con el final entre tramas (o dentro de los 4 bytes del
// largo) y cuando nadie recibe ya; con un aviso "canal interno: {}" ante un
// error, un final dentro de un cuerpo o una trama demasiado grande.
kit::Tarea<void> leer_tramas(std::shared_ptr<TuberiaAsincrona> tuberia, kit::Emisor<proto::Bytes> cola);

kit::Tarea<Hecho> enviar_orden(EscritorCanal& escritor, const proto::Orden& orden);
kit::Tarea<Hecho> enviar_aviso(EscritorCanal& escritor, const proto::Aviso& aviso);

// El siguiente mensaje; nada cuando el canal terminó y no quedan tramas. Una
// trama que no se decodifica da "mensaje interno mal codificado" y el canal
// sigue sirviendo.
kit::Tarea<Resultado<std::optional<proto::Aviso>>> recibir_aviso(kit::Receptor<proto::Bytes>& tramas);
kit::Tarea<Resultado<std::optional<proto::Orden>>> recibir_orden(kit::Receptor<proto::Bytes>& tramas);

}  // namespace tavro::canal
