#pragma once
// El relevo del registro del proceso de red: el hilo "registro-red" lee su
// salida de errores (la tubería del registro) línea a línea y la escribe en
// el registro del lanzador, con la hora del lanzador y siempre como proceso
// «red».
//
// Solo se relevan líneas de texto: una línea que no es UTF-8 válido (o que
// lleva un byte NUL) no se copia, porque podría llevar bytes de la llave del
// equipo; en su lugar queda un aviso con su largo.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "registro/nivel.hpp"
#include "tavro/resultado.hpp"
#include "tavro_windows/handle.hpp"

namespace tavro::sandbox {

inline constexpr std::size_t TOPE_DE_LINEA = 16384;
inline constexpr std::size_t BLOQUE_DE_LECTURA = 8192;

// Parte lo que se lee en líneas: hasta "\n" incluido, o cortadas a
// `TOPE_DE_LINEA` bytes (el resto es la línea siguiente). Un corte no parte
// un carácter UTF-8: retrocede al principio del que quedaría a medias.
class PartidorDeLineas {
 public:
  // Añade bytes leídos y entrega cada línea completa.
  void anadir(std::span<const std::uint8_t> bytes, const std::function<void(std::string_view)>& linea);
  // Al final de los datos, lo que quedaba sin "\n".
  void terminar(const std::function<void(std::string_view)>& linea);

 private:
  std::string pendiente_;
};

// Lo que se escribe de una línea del hijo.
struct LineaRelevada {
  std::string linea;  // ya con la hora y "\n"
  registro::NivelRegistro nivel;
};

// La línea tal como la vio el lanzador: sin "\r" ni "\n" al final, con los
// demás caracteres de control cambiados por U+FFFD, sellada con `hora`. Nada
// si no queda nada.
std::optional<LineaRelevada> relevar_linea(std::string_view bruta, std::string_view hora);

// El cuerpo del hilo "registro-red": lee hasta el final y cierra la tubería.
// No registra nada de sí mismo.
void hilo_de_registro(windows::Handle lectura);

// Una lectura bloqueante de la tubería; 0 al final (también si el otro lado
// se cerró: ERROR_BROKEN_PIPE en Windows). La da cada sistema.
Resultado<std::size_t> leer_registro(const windows::Handle& lectura, std::span<std::uint8_t> destino);

}  // namespace tavro::sandbox
