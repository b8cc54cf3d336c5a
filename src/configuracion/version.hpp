/*
 * Defines the version text and the newline-terminated line that shows it.
 */
#pragma once

#include <string>

namespace tavro {

inline constexpr const char* VERSION = "0.1.0";

// "tavro 0.1.0\n"
inline std::string linea_de_version() { return std::string("tavro ") + VERSION + "\n"; }

}  // namespace tavro
