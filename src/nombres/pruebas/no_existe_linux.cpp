/*
 * Takes the text from Error itself, so expectations match real ENOENT failures.
 */
#include "nombres/pruebas/no_existe.hpp"

#include <cerrno>

#include "tavro/error.hpp"

namespace tavro::nombres::pruebas {

std::string texto_no_existe() { return Error::de_errno(ENOENT).texto(); }

}  // namespace tavro::nombres::pruebas
