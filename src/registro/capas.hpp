#pragma once
// El registrador del proceso: cada registro (nivel, destino, mensaje y campos)
// pasa por las capas instaladas, en orden; cada capa tiene su filtro y escribe
// la línea con o sin hora en su salida.
//
//   TAVRO_INFO("tavro::tunel::monitor", "salud del monitor", campo("memoria_kib", kib));
//   TAVRO_AVISO("tavro::api", fmt::format("no se pudo …: {}", e.texto()));

#include <array>
#include <functional>
#include <span>
#include <type_traits>
#include <string_view>
#include <vector>

#include "registro/campos.hpp"
#include "registro/filtro.hpp"
#include "registro/nivel.hpp"
#include "tavro/reloj_de_pared.hpp"

namespace tavro::registro {

struct Capa {
  Filtro filtro;
  ClaseDeProceso proceso = ClaseDeProceso::orden;
  bool con_hora = true;
  std::function<void(std::string_view linea)> salida;
};

// A la salida de errores, en una sola escritura; un fallo se ignora.
Capa capa_terminal(Filtro filtro, ClaseDeProceso proceso, bool con_hora);
// Al archivo del día (`registro::escribir`), con hora; nada mientras no esté preparado.
Capa capa_archivo(Filtro filtro, ClaseDeProceso proceso);

class Despachador {
 public:
  explicit Despachador(std::vector<Capa> capas, const RelojDePared& reloj = reloj_de_pared())
      : capas_(std::move(capas)), reloj_(reloj) {}

  bool habilitado(NivelRegistro nivel, std::string_view destino) const;
  void registrar(NivelRegistro nivel, std::string_view destino, std::string_view mensaje,
                 std::span<const Campo> campos) const;

 private:
  std::vector<Capa> capas_;
  const RelojDePared& reloj_;
};

// Instala el despachador del proceso, una sola vez (después solo se lee).
// Devuelve false si ya había uno: se queda el primero.
bool instalar(Despachador despachador);

bool habilitado(NivelRegistro nivel, std::string_view destino);
void registrar_campos(NivelRegistro nivel, std::string_view destino, std::string_view mensaje,
                      std::span<const Campo> campos);

template <class... C>
  requires(std::is_same_v<std::remove_cvref_t<C>, Campo> && ...)
void registrar(NivelRegistro nivel, std::string_view destino, std::string_view mensaje, C&&... campos) {
  const std::array<Campo, sizeof...(C)> lista{std::forward<C>(campos)...};
  registrar_campos(nivel, destino, mensaje, lista);
}

}  // namespace tavro::registro

// Los argumentos (campos incluidos) solo se evalúan si alguna capa deja pasar el registro.
#define TAVRO_REGISTRO(nivel, destino, ...)                                                  \
  do {                                                                                       \
    if (::tavro::registro::habilitado((nivel), (destino)))                                   \
      ::tavro::registro::registrar((nivel), (destino), __VA_ARGS__);                         \
  } while (0)
#define TAVRO_ERROR(destino, ...) TAVRO_REGISTRO(::tavro::registro::NivelRegistro::error, destino, __VA_ARGS__)
#define TAVRO_AVISO(destino, ...) TAVRO_REGISTRO(::tavro::registro::NivelRegistro::aviso, destino, __VA_ARGS__)
#define TAVRO_INFO(destino, ...) TAVRO_REGISTRO(::tavro::registro::NivelRegistro::info, destino, __VA_ARGS__)
#define TAVRO_DEPURAR(destino, ...) TAVRO_REGISTRO(::tavro::registro::NivelRegistro::depuracion, destino, __VA_ARGS__)
#define TAVRO_TRAZA(destino, ...) TAVRO_REGISTRO(::tavro::registro::NivelRegistro::traza, destino, __VA_ARGS__)
