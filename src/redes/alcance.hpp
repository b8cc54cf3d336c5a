#pragma once
// La autoridad que este equipo tiene en su red y lo que eso le impide en una
// red gestionada.

#include <cstdint>
#include <vector>

#include "identidad/estado.hpp"
#include "redes/carpeta_de_datos.hpp"
#include "tavro/resultado.hpp"

namespace tavro::redes {

// Numerado como el `rol` de la respuesta de la API local.
enum class Autoridad : std::uint32_t { ninguna = 0, delegada = 1, raiz = 2 };

struct AlcancePropio {
  Autoridad autoridad = Autoridad::ninguna;
  // Del certificado de administrador, en su orden (solo con `delegada`).
  std::vector<std::uint32_t> etiquetas;
  std::vector<std::int32_t> acciones;
};

// No lee ningún secreto ni pregunta nada; lo que no se puede leer cuenta
// como ninguna autoridad.
AlcancePropio alcance_admin_propio(const CarpetaDeDatos& configuracion, const identidad::EstadoRed& estado,
                                   std::uint64_t t);

// Falla (código 7) si la red activa es gestionada y este equipo no tiene su
// raíz ni una llave de administrador vigente: no puede salir, cambiar de
// red, unirse a otra ni crear una.
Hecho comprobar_red_gestionada(const CarpetaDeDatos& configuracion, std::uint64_t t);
Hecho comprobar_red_gestionada(const CarpetaDeDatos& configuracion);

}  // namespace tavro::redes
