#include "tavro_pruebas/wine.hpp"

namespace tavro::pruebas {

// En Linux corren los equivalentes propios de cada facilidad: nunca se omite.
std::optional<std::string> version_de_wine() { return std::nullopt; }

}  // namespace tavro::pruebas
