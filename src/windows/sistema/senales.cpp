#include "windows/sistema/senales.hpp"

#include <mutex>
#include <vector>

#include <asio/post.hpp>

#include "kit/splitmix.hpp"
#include "windows/sistema/senales_interno.hpp"

namespace tavro::sistema {

namespace {

struct Comun {
  std::mutex m;
  bool parada = false;  // solo pasa de false a true
  std::vector<std::weak_ptr<OyentesDeParada::Buzon>> buzones;
  std::atomic<bool> recarga{false};  // un aviso guardado para la próxima espera
};

Comun& comun() {
  static Comun c;
  return c;
}

// Cada buzón se despierta con el candado tomado: quien da de baja sus oyentes
// (antes de soltar su runtime) espera a que no quede ningún aviso a medias.
template <class F>
bool a_cada_buzon(F&& f) {
  auto& c = comun();
  std::lock_guard g(c.m);
  bool alguno = false;
  for (const auto& w : c.buzones)
    if (auto b = w.lock()) {
      f(b);
      alguno = true;
    }
  return alguno;
}

void despertar_a_todos() {
  a_cada_buzon([](const auto& b) { despertar(b); });
}

bool parada_pedida() {
  auto& c = comun();
  std::lock_guard g(c.m);
  return c.parada;
}

}  // namespace

void despertar(const std::shared_ptr<OyentesDeParada::Buzon>& buzon) {
  asio::post(buzon->ejecutor, [w = std::weak_ptr<OyentesDeParada::Buzon>(buzon)] {
    if (auto b = w.lock()) b->esperas.avisar_todas();
  });
}

void apuntar_buzon(const std::shared_ptr<OyentesDeParada::Buzon>& buzon) {
  auto& c = comun();
  std::lock_guard g(c.m);
  std::erase_if(c.buzones, [](const auto& w) { return w.expired(); });
  c.buzones.push_back(buzon);
}

void quitar_buzon(const OyentesDeParada::Buzon* buzon) {
  auto& c = comun();
  std::lock_guard g(c.m);
  std::erase_if(c.buzones, [&](const auto& w) {
    auto b = w.lock();
    return !b || b.get() == buzon;
  });
}

bool avisar_evento_de_consola(EventoDeConsola evento) {
  return a_cada_buzon([evento](const auto& b) {
    b->eventos[static_cast<std::size_t>(evento)].fetch_add(1);
    despertar(b);
  });
}

void al_detener_servicio() {
  auto& c = comun();
  {
    std::lock_guard g(c.m);
    c.parada = true;
  }
  despertar_a_todos();
}

void al_recargar_servicio() {
  comun().recarga.store(true);
  despertar_a_todos();
}

OyentesDeParada::OyentesDeParada(std::shared_ptr<Buzon> buzon) : buzon_(std::move(buzon)) {}
OyentesDeParada::OyentesDeParada(OyentesDeParada&&) noexcept = default;
OyentesDeParada& OyentesDeParada::operator=(OyentesDeParada&& otros) noexcept {
  if (this != &otros) {
    if (buzon_) quitar_buzon(buzon_.get());
    buzon_ = std::move(otros.buzon_);
  }
  return *this;
}
OyentesDeParada::~OyentesDeParada() {
  if (buzon_) quitar_buzon(buzon_.get());
}

Resultado<OyentesDeParada> escuchar_senales_de_parada(const kit::Ejecutor& ejecutor) {
  TAVRO_PROBAR(auto buzon, crear_buzon(ejecutor));
  apuntar_buzon(buzon);
  return OyentesDeParada(std::move(buzon));
}

kit::Tarea<bool> esperar_senal(OyentesDeParada& oyentes) {
  auto& b = oyentes.buzon();
  kit::Espera espera(co_await asio::this_coro::executor);
  constexpr std::size_t FUENTES = 5;
  for (;;) {
    const auto inicio = static_cast<std::size_t>(kit::generador_del_hilo().siguiente() % FUENTES);
    for (std::size_t k = 0; k < FUENTES; ++k) {
      const std::size_t fuente = (inicio + k) % FUENTES;
      if (fuente == 0) {
        if (parada_pedida()) co_return false;
      } else if (fuente <= 3) {
        // Ctrl-C, cierre o apagado: uno cada vez, y la posición se guarda.
        const std::size_t i = fuente - 1;
        if (b.eventos[i].load() > b.vistos[i]) {
          ++b.vistos[i];
          co_return false;
        }
      } else if (comun().recarga.exchange(false)) {
        co_return true;
      }
    }
    kit::Apunte apunte(b.esperas, espera);
    // Abandonada por quien esperaba (un plazo u otra rama): nadie mira ya el valor.
    if ((co_await espera.esperar()).cancelada()) co_return false;
  }
}

}  // namespace tavro::sistema
