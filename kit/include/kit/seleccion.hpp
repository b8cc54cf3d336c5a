#pragma once
// Selección entre varias fuentes sin prioridad: en cada despertar se miran en
// orden cíclico empezando por una rama al azar, y se toma solo de la primera
// que tenga algo. Las demás conservan lo suyo, así que un elemento que llegó en
// el mismo instante que otro no se pierde: sale en una vuelta siguiente.
//
// Una fuente ofrece `std::optional<Elemento> intentar()` (sin esperar; nada si
// todavía no hay) y `apuntar` / `quitar` de una `Espera`. Lo son `Receptor`,
// `Suscriptor`, `RanuraReceptor` e `Intervalo`.

#include <cstddef>
#include <optional>
#include <tuple>
#include <utility>
#include <variant>

#include "kit/espera.hpp"
#include "kit/splitmix.hpp"

namespace kit {

template <class... F>
using Eleccion = std::variant<typename F::Elemento...>;

namespace detalle {

template <std::size_t I, class R, class Tupla>
bool probar_rama(Tupla& fuentes, std::size_t rama, std::optional<R>& salida) {
  if constexpr (I < std::tuple_size_v<Tupla>) {
    if (rama == I) {
      if (auto e = std::get<I>(fuentes).intentar()) {
        salida.emplace(std::in_place_index<I>, std::move(*e));
        return true;
      }
      return false;
    }
    return probar_rama<I + 1, R>(fuentes, rama, salida);
  } else {
    return false;
  }
}

template <class... F>
struct ApunteVarios {
  std::tuple<F&...> fuentes;
  Espera* espera;
  ApunteVarios(std::tuple<F&...> f, Espera* e) : fuentes(f), espera(e) {
    std::apply([this](auto&... s) { (s.apuntar(espera), ...); }, fuentes);
  }
  ~ApunteVarios() {
    std::apply([this](auto&... s) { (s.quitar(espera), ...); }, fuentes);
  }
};

}  // namespace detalle

// La rama de la que salió el elemento es el índice del resultado.
template <class... F>
Tarea<Cancelable<Eleccion<F...>>> elegir_con(SplitMix64& generador, F&... fuentes) {
  static_assert(sizeof...(F) > 0);
  constexpr std::size_t N = sizeof...(F);
  std::tuple<F&...> tupla(fuentes...);
  Espera espera(co_await asio::this_coro::executor);
  for (;;) {
    const std::size_t inicio = static_cast<std::size_t>(generador.siguiente() % N);
    std::optional<Eleccion<F...>> salida;
    for (std::size_t k = 0; k < N; ++k)
      if (detalle::probar_rama<0, Eleccion<F...>>(tupla, (inicio + k) % N, salida)) co_return std::move(*salida);
    detalle::ApunteVarios<F...> apunte(tupla, &espera);
    if (!co_await espera.esperar()) co_return cancelada;
  }
}

template <class... F>
Tarea<Cancelable<Eleccion<F...>>> elegir(F&... fuentes) {
  return elegir_con(generador_del_hilo(), fuentes...);
}

}  // namespace kit
