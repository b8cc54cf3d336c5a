#pragma once
// Lo que el hijo hace entre el clone y el exec, en Linux. El padre lo prepara
// todo antes (rutas, mapas, el programa seccomp, argv y envp), porque el hijo
// de un proceso con hilos solo puede hacer llamadas al sistema: nada de
// reservar memoria ni de tomar candados de la biblioteca de C.

#include <linux/filter.h>

#include <cstdint>
#include <string>
#include <vector>

#include "tavro/resultado.hpp"

namespace tavro::sandbox::linux_ {

// Un paso de la vista mínima, con las rutas ya dentro de la raíz nueva.
struct PasoDeVista {
  enum class Tipo : std::uint8_t { carpeta, archivo, enlace, montar } tipo;
  std::string destino;  // dentro de la raíz provisional
  std::string origen;   // montar: la ruta del sistema; enlace: a dónde apunta
};

// La vista: una raíz tmpfs con lo justo para cargar el programa y resolver
// nombres, todo de solo lectura, sin nada en que escribir.
std::vector<PasoDeVista> plan_de_vista(const std::string& raiz);

// El programa seccomp: sin procesos nuevos (fork, vfork, clone sin
// CLONE_THREAD; clone3 da ENOSYS para que la biblioteca de C use clone), sin
// ptrace ni lectura de la memoria de otros, sin montajes, sin módulos, sin
// espacios de nombres nuevos, y sin exec salvo el único execveat del
// lanzamiento: por `descriptor` y con `vacio` como ruta.
Resultado<std::vector<sock_filter>> programa_seccomp(int descriptor, const char* vacio);

// El filtro que el propio proceso de red añade al empezar: ningún exec más.
Resultado<std::vector<sock_filter>> programa_sin_exec();

// Los pasos del hijo, para decir en cuál falló.
enum class Paso : std::uint32_t {
  padre = 1,
  senales,
  descriptores,
  cuenta,
  espacios,
  mapas,
  vista,
  raiz,
  capacidades,
  sin_privilegios,
  limites,
  seccomp,
  exec,
};
const char* nombre_del_paso(Paso paso);

}  // namespace tavro::sandbox::linux_
