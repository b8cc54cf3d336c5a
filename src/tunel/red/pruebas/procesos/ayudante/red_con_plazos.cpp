// El papel de red de `__red`, igual que en el programa (camino de los datos
// con el plano de control enganchado), pero con plazos de segundos: el fin
// por inactividad, la despedida y el aviso de que falta el latido se ven en
// una prueba sin esperar minutos. Lo lanza `sandbox::lanzar` como al programa.

#include <cstdio>
#include <string>

#include "proceso_de_red/proceso_de_red.hpp"
#include "registro/entrada.hpp"
#include "tunel/control/en_red.hpp"
#include "tunel/red/papel.hpp"

namespace {

using namespace std::chrono_literals;
using namespace tavro;

kit::Tarea<Hecho> red_con_plazos(proceso_de_red::Arranque arranque) {
  red::OpcionesRed opciones;
  opciones.tiempos.tic_enlace = 500ms;
  opciones.tiempos.inactividad = 3s;
  opciones.tiempos.despedida = 1s;
  opciones.tiempos.retiro_duplicada = 500ms;
  // La prueba pide así el camino de los datos sin el plano de control.
  const bool solo_datos = arranque.inicio.config && arranque.inicio.config->interfaz == "tavro-datos";
  if (solo_datos) {
    auto r = co_await red::papel_de_red(std::move(arranque), std::move(opciones));
    co_return r;
  }
  control::TiemposControl control;
  control.tic_latido = 500ms;
  control.cada_latido = 1s;
  control.sin_latido = 4s;
  control::enganchar(opciones, arranque.llave, control);
  auto r = co_await red::papel_de_red(std::move(arranque), std::move(opciones));
  co_return r;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2 || std::string(argv[1]) != "__red") return 2;
  registro::iniciar_registro(registro::ClaseDeProceso::red);
  proceso_de_red::Papeles papeles;
  papeles.red = red_con_plazos;
  auto r = proceso_de_red::ejecutar(papeles);
  if (!r.ok()) {
    std::fprintf(stderr, "error: %s\n", r.error().texto().c_str());
    return 1;
  }
  return 0;
}
