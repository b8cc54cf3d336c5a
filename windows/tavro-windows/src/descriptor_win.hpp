#pragma once
// Un `DescriptorSeguridad` como atributos de seguridad de Windows.

#include "win.hpp"

#include "tavro_windows/descriptor.hpp"

namespace tavro::windows {

// {24, el descriptor, no heredable}; vive lo que viva el descriptor.
inline SECURITY_ATTRIBUTES atributos(const DescriptorSeguridad& d) {
  SECURITY_ATTRIBUTES sa{};
  sa.nLength = sizeof sa;
  sa.lpSecurityDescriptor = d.puntero();
  sa.bInheritHandle = FALSE;
  return sa;
}

}  // namespace tavro::windows
