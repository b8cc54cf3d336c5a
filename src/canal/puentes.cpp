#include "canal/puentes.hpp"

#include <fmt/format.h>

#include <asio/bind_cancellation_slot.hpp>

#include <span>
#include <vector>

#include "canal/paquetes.hpp"
#include "registro/capas.hpp"

namespace tavro::canal {

namespace {

constexpr const char* DESTINO = "tavro::sistema";
// Cuántos registros de la tubería van juntos al dispositivo como mucho.
constexpr std::size_t PAQUETES_POR_ESCRITURA = 128;

void error_de_interfaz(const Error& e) {
  TAVRO_AVISO(DESTINO, fmt::format("error al leer de la interfaz: {}", e.texto()));
}

}  // namespace

kit::Tarea<void> puente_tun_a_red(std::shared_ptr<DispositivoVirtual> dispositivo,
                                  std::shared_ptr<TuberiaAsincrona> tuberia) {
  Lote lote;
  // La última recepción dijo que no había más: se espera sin volver a
  // preguntar, que sería una lectura vacía más por paquete. La espera ve lo
  // que llegó entre medias (la del dispositivo avisa de lo que ya hay).
  bool vacio = false;
  for (;;) {
    // El primer paquete del lote: se espera a que haya alguno.
    std::optional<std::span<const std::uint8_t>> paquete;
    while (!paquete) {
      if (vacio) {
        auto espera = co_await dispositivo->esperar_paquetes();
        if (!espera.ok()) {
          error_de_interfaz(espera.error());
          co_return;
        }
      }
      auto r = dispositivo->recibir();
      if (!r.ok()) {
        error_de_interfaz(r.error());
        co_return;
      }
      paquete = *r;
      vacio = !paquete;
    }
    // Lo que corta la recogida: un paquete que no cabe o un error al recibir.
    std::optional<Error> corte;
    if (auto a = lote.anadir(*paquete); !a.ok()) corte = std::move(a).error();
    while (!corte && lote.admite_otro()) {
      auto r = dispositivo->recibir();
      if (!r.ok()) {
        corte = std::move(r).error();
        break;
      }
      if (!*r) {
        vacio = true;
        break;
      }
      if (auto a = lote.anadir(**r); !a.ok()) corte = std::move(a).error();
    }
    if (!lote.vacio()) {
      auto escrito = co_await tuberia->escribir_todo(lote.bytes());
      if (!escrito.ok()) {
        TAVRO_DEPURAR(DESTINO, fmt::format("el proceso de red ya no lee la interfaz: {}", escrito.error().texto()));
        co_return;
      }
      lote.vaciar();
    }
    if (corte) {
      error_de_interfaz(*corte);
      co_return;
    }
  }
}

kit::Tarea<void> puente_red_a_tun(std::shared_ptr<TuberiaAsincrona> tuberia,
                                  std::shared_ptr<DispositivoVirtual> dispositivo) {
  LectorDeRegistros lector(std::move(tuberia));
  // Tras el primer registro, los que ya están enteros en el búfer del lector
  // van con él al dispositivo de una vez (leerlos no espera): así puede
  // juntar los segmentos de un flujo.
  std::vector<std::uint8_t> bufer(CAPACIDAD_DEL_LOTE + PAQUETE_MAXIMO);
  std::vector<std::span<const std::uint8_t>> paquetes;
  for (;;) {
    paquetes.clear();
    std::size_t en = 0;
    do {
      auto largo = co_await lector.leer_largo();
      Hecho leido;
      if (largo.ok()) leido = co_await lector.leer(std::span(bufer).subspan(en, *largo));
      if (!largo.ok() || !leido.ok()) {
        const Error& e = largo.ok() ? leido.error() : largo.error();
        TAVRO_DEPURAR(DESTINO, fmt::format("el proceso de red ya no escribe en la interfaz: {}", e.texto()));
        co_return;
      }
      paquetes.emplace_back(bufer.data() + en, *largo);
      en += *largo;
    } while (paquetes.size() < PAQUETES_POR_ESCRITURA && en + PAQUETE_MAXIMO <= bufer.size() &&
             lector.hay_registro_entero());
    auto hecho = co_await dispositivo->enviar_varios(paquetes);
    if (!hecho.ok()) TAVRO_TRAZA(DESTINO, fmt::format("no se pudo escribir en la interfaz: {}", hecho.error().texto()));
  }
}

PuentesDePaquetes PuentesDePaquetes::lanzar(const kit::Ejecutor& ejecutor,
                                            std::shared_ptr<DispositivoVirtual> dispositivo,
                                            std::shared_ptr<TuberiaAsincrona> tuberia) {
  PuentesDePaquetes p;
  p.senales_ = std::make_shared<Senales>();
  p.tuberia_ = tuberia;
  // Cada tarea guarda las señales hasta terminar: su ranura de cancelación
  // vive en ellas.
  asio::co_spawn(ejecutor, puente_tun_a_red(dispositivo, tuberia),
                 asio::bind_cancellation_slot(p.senales_->hacia_red.slot(), [s = p.senales_](std::exception_ptr) {}));
  asio::co_spawn(ejecutor, puente_red_a_tun(tuberia, dispositivo),
                 asio::bind_cancellation_slot(p.senales_->hacia_tun.slot(), [s = p.senales_](std::exception_ptr) {}));
  return p;
}

void PuentesDePaquetes::abortar() {
  if (senales_) {
    senales_->hacia_red.emit(asio::cancellation_type::terminal);
    senales_->hacia_tun.emit(asio::cancellation_type::terminal);
    senales_.reset();
  }
  if (tuberia_) tuberia_->cerrar();
  tuberia_.reset();
}

}  // namespace tavro::canal
