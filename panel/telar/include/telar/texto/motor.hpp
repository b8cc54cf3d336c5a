#pragma once
// El motor de texto: la base de fuentes compartida (las del sistema y las que
// el programa carga), el modelado con HarfBuzz, el texto bidireccional y los
// límites de línea y de grafema con ICU, y la maquetación en líneas de un
// ancho dado. Produce los búferes de glifos que dibuja el renderizador.
//
// Todo pasa bajo el cerrojo de escritura del sistema de fuentes, que es el
// mismo que toma el renderizador al dibujar cada texto.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "telar/dibujo/texto.hpp"
#include "telar/texto/fuentes_sistema.hpp"

namespace telar::escritura {

// Banderas que el motor pone en un glifo para el rasterizador.
inline constexpr std::uint32_t kNegritaSintetica = 1u << 0;
inline constexpr std::uint32_t kCursivaSintetica = 1u << 1;

// Un racimo de una línea ya ordenada para la vista: los bytes del texto
// [inicio, fin) y su extensión horizontal. Sirve para el cursor y para
// saber qué carácter hay bajo el ratón.
struct Racimo {
  std::size_t inicio = 0, fin = 0;
  float x0 = 0, x1 = 0;
  bool derecha_a_izquierda = false;
};

struct LineaRacimos {
  std::size_t inicio = 0, fin = 0;  // bytes del texto en esta línea
  float x = 0;                      // desplazamiento por la alineación
  float ancho = 0;
  std::vector<Racimo> racimos;  // en orden visual
};

struct Maquetacion {
  std::shared_ptr<const dibujo::ParrafoMaquetado> parrafo;
  float ancho = 0, alto = 0;
  std::vector<LineaRacimos> lineas;
};

class Motor final : public dibujo::MotorTexto {
 public:
  explicit Motor(std::unique_ptr<FuentesSistema> sistema);
  ~Motor() override;
  Motor(const Motor&) = delete;
  Motor& operator=(const Motor&) = delete;

  // dibujo::MotorTexto
  bool tomar_escritura() override;
  void soltar_escritura() override;
  void cargar_fuente(std::span<const std::uint8_t> bytes) override;
  std::optional<dibujo::DatosFuente> datos_fuente(dibujo::IdFuente id) override;
  std::unique_ptr<dibujo::CacheTexto> crear_cache_texto() override;

  // Carga un archivo de fuente; uno que no se puede leer o que FreeType no
  // abre se omite con una línea de registro y da falso.
  bool cargar_archivo(const std::string& ruta);

  // Maqueta un texto (toma el cerrojo). `clave.limites.ancho` es el ancho
  // al que se parten las líneas (infinito: sin partir).
  Maquetacion maquetar(const dibujo::ClaveTexto& clave);

  // La base de fuentes y la maquetación, sin el cerrojo (motor.cpp).
  struct Impl;

 private:
  std::unique_ptr<Impl> impl_;
  std::mutex cerrojo_;
};

// Límites del texto (en bytes, el 0 y el final incluidos) entre grafemas y
// entre palabras, según ICU.
std::vector<std::size_t> limites_grafemas(std::string_view texto);
std::vector<std::size_t> limites_palabras(std::string_view texto);
// ¿Empieza una palabra (no un blanco ni una puntuación) en el byte `i`?
bool es_palabra(std::string_view texto, std::size_t inicio, std::size_t fin);

// El texto con cada secuencia UTF-8 mal formada cambiada por U+FFFD.
std::string utf8_saneado(std::string_view texto);

}  // namespace telar::escritura
