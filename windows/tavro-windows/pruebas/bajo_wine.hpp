#pragma once
// Si las pruebas de Windows corren bajo Wine, que no implementa todo. La
// detección es la común de todas las pruebas (apoyo-pruebas).

#include "tavro_pruebas/wine.hpp"

inline bool bajo_wine() { return tavro::pruebas::version_de_wine().has_value(); }
