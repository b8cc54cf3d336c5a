#include "identidad/paralelo.hpp"

#include <algorithm>
#include <atomic>
#include <system_error>
#include <thread>
#include <vector>

#include "tavro_windows/hilo.hpp"

namespace tavro::identidad {

void en_paralelo(std::size_t n, const std::function<void(std::size_t)>& tarea, std::size_t minimo) {
  const unsigned hilos = std::max(1u, std::min(MAX_HILOS, std::thread::hardware_concurrency()));
  if (n < minimo || hilos == 1) {
    for (std::size_t i = 0; i < n; ++i) tarea(i);
    return;
  }
  // Trozos pequeños que cada hilo va tomando: si uno va lento, los demás siguen.
  constexpr std::size_t TROZO = 32;
  std::atomic<std::size_t> siguiente{0};
  const auto trabajar = [&] {
    for (;;) {
      const std::size_t desde = siguiente.fetch_add(TROZO);
      if (desde >= n) return;
      for (std::size_t i = desde; i < std::min(n, desde + TROZO); ++i) tarea(i);
    }
  };
  std::vector<std::thread> otros;
  otros.reserve(hilos - 1);
  for (unsigned h = 1; h < hilos; ++h) {
    try {
      otros.emplace_back([&] {
        windows::nombrar_hilo_actual("tavro-firmas");
        trabajar();
      });
    } catch (const std::system_error&) {
      break;  // sin más hilos: lo que queda lo hacen los que hay
    }
  }
  trabajar();
  for (auto& t : otros) t.join();
}

}  // namespace tavro::identidad
