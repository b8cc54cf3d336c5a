#include "nombres/pruebas/no_existe.hpp"

#include "tavro_windows/errores.hpp"

namespace tavro::nombres::pruebas {

// ERROR_FILE_NOT_FOUND
std::string texto_no_existe() { return windows::error_win32(2).texto(); }

}  // namespace tavro::nombres::pruebas
