#include "identidad/ipv6.hpp"

#include <fmt/format.h>

namespace tavro::identidad {

std::string ipv6_a_texto(const Ipv6& ip) {
  std::array<unsigned, 8> g{};
  for (std::size_t i = 0; i < 8; ++i) g[i] = (unsigned{ip[2 * i]} << 8) | ip[2 * i + 1];
  // La racha de ceros más larga (de al menos dos grupos); la primera si empatan.
  int mejor = -1, largo_mejor = 1;
  for (int i = 0; i < 8;) {
    if (g[static_cast<std::size_t>(i)] != 0) { ++i; continue; }
    int j = i;
    while (j < 8 && g[static_cast<std::size_t>(j)] == 0) ++j;
    if (j - i > largo_mejor) { mejor = i; largo_mejor = j - i; }
    i = j;
  }
  std::string r;
  for (int i = 0; i < 8; ++i) {
    if (i == mejor) {
      r += "::";
      i += largo_mejor - 1;
      continue;
    }
    if (!r.empty() && r.back() != ':') r += ':';
    r += fmt::format("{:x}", g[static_cast<std::size_t>(i)]);
  }
  return r;
}

}  // namespace tavro::identidad
