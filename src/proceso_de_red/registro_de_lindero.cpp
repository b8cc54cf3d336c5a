#include "proceso_de_red/registro_de_lindero.hpp"

#include <array>
#include <string_view>
#include <vector>

#include "registro/capas.hpp"

namespace tavro::proceso_de_red {

namespace {

// Los destinos que usa lindero en cada sistema.
constexpr std::array<std::string_view, 4> DESTINOS{"lindero::udp", "lindero::netmon::actor",
                                                   "lindero::netmon::linux", "lindero::netmon::windows"};

// Los dos van de más grave a más detallado, pero son enumeraciones aparte:
// la correspondencia se escribe entera para que un cambio en una no la tuerza.
registro::NivelRegistro a_registro(lindero::Nivel n) {
  switch (n) {
    case lindero::Nivel::error: return registro::NivelRegistro::error;
    case lindero::Nivel::aviso: return registro::NivelRegistro::aviso;
    case lindero::Nivel::info: return registro::NivelRegistro::info;
    case lindero::Nivel::depuracion: return registro::NivelRegistro::depuracion;
    case lindero::Nivel::traza: return registro::NivelRegistro::traza;
  }
  return registro::NivelRegistro::traza;
}

}  // namespace

std::optional<lindero::Nivel> nivel_para_lindero() {
  constexpr std::array NIVELES{lindero::Nivel::traza, lindero::Nivel::depuracion, lindero::Nivel::info,
                               lindero::Nivel::aviso, lindero::Nivel::error};
  for (const auto nivel : NIVELES)
    for (const auto destino : DESTINOS)
      if (registro::habilitado(a_registro(nivel), destino)) return nivel;
  return std::nullopt;
}

void enchufar_registro_de_lindero() {
  const auto hasta = nivel_para_lindero();
  if (!hasta) {
    lindero::fijar_registrador({}, lindero::Nivel::error);
    return;
  }
  lindero::fijar_registrador(
      [](lindero::Nivel nivel, std::string_view destino, std::string_view mensaje,
         std::span<const lindero::Campo> campos) {
        std::vector<registro::Campo> propios;
        propios.reserve(campos.size());
        for (const auto& c : campos) propios.push_back(registro::Campo{c.nombre, c.valor});
        registro::registrar_campos(a_registro(nivel), destino, mensaje, propios);
      },
      *hasta);
}

}  // namespace tavro::proceso_de_red
