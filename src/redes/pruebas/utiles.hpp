/*
 * Turns text into byte views and reads back file contents and permissions for the tests to
 * compare.
 */
#pragma once
// Ayudas comunes de las pruebas del almacén de redes.

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <span>
#include <sstream>
#include <string>
#include <string_view>

namespace tavro::pruebas {

// The span doesn't own the bytes, so the text must outlive it.
inline std::span<const std::uint8_t> bytes(std::string_view s) {
  return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

inline std::string leer(const std::filesystem::path& p) {
  std::ifstream f(p, std::ios::binary);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

inline unsigned modo(const std::filesystem::path& p) {
  // lstat describes a link itself, not its target.
  struct stat st {};
  ::lstat(p.c_str(), &st);
  return st.st_mode & 07777;
}

}  // namespace tavro::pruebas
