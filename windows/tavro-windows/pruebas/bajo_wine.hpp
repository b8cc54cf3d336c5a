#pragma once
// Si las pruebas de Windows corren bajo Wine, que no implementa todo.

#include <windows.h>

inline bool bajo_wine() {
  HMODULE ntdll = ::GetModuleHandleW(L"ntdll.dll");
  return ntdll != nullptr && ::GetProcAddress(ntdll, "wine_get_version") != nullptr;
}
