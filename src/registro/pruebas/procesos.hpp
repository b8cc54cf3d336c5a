#pragma once
// Varios procesos hijos que arrancan a la vez (solo Linux: fork y una tubería
// como señal de salida).

#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <functional>
#include <vector>

namespace tavro::registro::pruebas {

// Corre `cuerpo(i)` en `n` hijos a la vez; devuelve cuántos acabaron con 0.
inline int en_hijos_a_la_vez(int n, const std::function<int(int)>& cuerpo) {
  int salida[2];
  if (::pipe(salida) != 0) return 0;
  std::vector<pid_t> hijos;
  for (int i = 0; i < n; ++i) {
    const pid_t p = ::fork();
    if (p == 0) {
      ::close(salida[1]);
      char c;
      while (::read(salida[0], &c, 1) > 0) {
      }
      std::_Exit(cuerpo(i));
    }
    if (p > 0) hijos.push_back(p);
  }
  ::close(salida[0]);
  ::close(salida[1]);  // todos salen a la vez
  int bien = 0;
  for (pid_t p : hijos) {
    int estado = 0;
    if (::waitpid(p, &estado, 0) == p && WIFEXITED(estado) && WEXITSTATUS(estado) == 0) ++bien;
  }
  return bien;
}

}  // namespace tavro::registro::pruebas
