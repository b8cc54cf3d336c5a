/*
 * Copies the arguments after argv[0]; if there are none, the result is empty.
 */
#include "consola/argumentos.hpp"

namespace tavro::consola {

std::vector<std::string> argumentos_del_proceso(int argc, char** argv) {
  std::vector<std::string> r;
  for (int i = 1; i < argc; ++i) r.emplace_back(argv[i]);
  return r;
}

}  // namespace tavro::consola
