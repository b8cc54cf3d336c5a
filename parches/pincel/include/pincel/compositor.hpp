#pragma once
// El compositor del panel: une el renderizador por software a la ventana.
// Crea el renderizador y la superficie de la ventana, los ajusta al tamaño y
// presenta cada cuadro de imagen redibujando solo lo que cambió.

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "pincel/presentacion.hpp"
#include "tavro/resultado.hpp"
#include "telar/dibujo/renderizador.hpp"

namespace pincel::compositor {

// El nombre de este renderizador; también vale con guion bajo.
inline constexpr const char* kNombre = "pincel-software";

// Falla si hay un nombre preferido y no es este. Carga las fuentes de los
// ajustes en el motor de texto, por orden. Las superficies presentan por el
// búfer de la ventana del sistema (sección DIB en Windows, MIT-SHM en X11).
tavro::Resultado<std::unique_ptr<telar::dibujo::Compositor>> crear(telar::dibujo::AjustesGraficos ajustes,
                                                                   std::optional<std::string> preferido,
                                                                   telar::dibujo::MotorTexto& motor);

// Lo mismo con otra fábrica de búferes de presentación.
tavro::Resultado<std::unique_ptr<telar::dibujo::Compositor>> crear(telar::dibujo::AjustesGraficos ajustes,
                                                                   std::optional<std::string> preferido,
                                                                   telar::dibujo::MotorTexto& motor,
                                                                   FabricaBuffer fabrica);

// El cuadro entero, como bytes R, G, B, A por píxel, filas de arriba abajo.
std::vector<std::uint8_t> captura(telar::dibujo::Renderizador& renderizador, const telar::dibujo::Vista& vista,
                                  telar::dibujo::Color fondo);

// Píxeles de 32 bits con el azul en el byte bajo a bytes R, G, B, A: se
// cambian el byte bajo y el tercero; el alfa queda premultiplicado.
std::vector<std::uint8_t> bgra_a_rgba(std::span<const std::uint32_t> pixeles);

}  // namespace pincel::compositor
