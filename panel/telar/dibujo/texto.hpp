#pragma once
// Lo que el motor de texto del conjunto de herramientas entrega al
// renderizador: búferes ya modelados y maquetados (líneas con sus glifos,
// cada glifo con su fuente, su índice, su tamaño y su posición), los textos de
// una capa que los usan, y lo mínimo del sistema de fuentes compartido que el
// renderizador necesita para rasterizar glifos.

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include "telar/dibujo/geometria.hpp"

namespace telar::dibujo {

// Una fuente de la base de fuentes del motor (la cara de un archivo).
struct IdFuente {
  std::array<std::uint32_t, 2> palabras{};
  bool operator==(const IdFuente&) const = default;
};

// Un glifo modelado. Las posiciones son lógicas, relativas al principio de su
// línea de maquetación y a su línea base; los desplazamientos del modelado
// van en unidades de em (se multiplican por el tamaño de la fuente).
struct Glifo {
  IdFuente fuente;
  std::uint16_t id = 0;        // índice del glifo en su fuente
  float tamano = 0;            // tamaño de la fuente, lógico
  float x = 0, y = 0;
  float desplazamiento_x = 0, desplazamiento_y = 0;
  float ancho = 0;             // avance del glifo, lógico
  std::uint16_t peso = 400;    // peso con que el motor eligió la fuente
  std::uint32_t banderas = 0;  // banderas del motor (variantes sintéticas y demás)
  // Color propio de un tramo (r, g, b, a); sin él, el del texto.
  std::optional<std::array<std::uint8_t, 4>> color;
};

// Una línea de maquetación: lo que queda en una fila tras partir una línea
// del texto al ancho disponible.
struct LineaMaquetada {
  std::optional<float> alto_linea;  // sin él, el del búfer
  float ascenso_maximo = 0;
  float descenso_maximo = 0;
  float ancho = 0;
  std::vector<Glifo> glifos;
};

// Una línea del texto (hasta un salto de línea) y sus líneas de
// maquetación; `maquetada` es falso mientras el motor no la ha modelado.
struct LineaTexto {
  bool maquetada = true;
  std::vector<LineaMaquetada> maquetacion;
};

struct BufferTexto {
  std::vector<LineaTexto> lineas;
  float alto_linea = 0;          // métrica del búfer
  float desplazamiento = 0;      // desplazamiento vertical del contenido
  std::optional<float> alto_maximo;  // límite de alto, si lo tiene
  std::optional<float> ancho, alto;  // tamaño del búfer, si se fijó
};

enum class Estiramiento : std::uint8_t { Normal, Condensado, Expandido };
enum class Estilo : std::uint8_t { Normal, Cursiva, Oblicua };

struct Fuente {
  std::string familia = "sans-serif";  // "sans-serif", "monospace" o un nombre
  std::uint16_t peso = 400;
  Estiramiento estiramiento = Estiramiento::Normal;
  Estilo estilo = Estilo::Normal;
  bool operator==(const Fuente&) const = default;
};

enum class AlineacionH : std::uint8_t { PorDefecto, Izquierda, Centro, Derecha, Justificada };
enum class AlineacionV : std::uint8_t { Arriba, Centro, Abajo };
enum class Modelado : std::uint8_t { Basico, Avanzado };

// Un párrafo maquetado del motor: su búfer y con qué se maquetó.
struct ParrafoMaquetado {
  BufferTexto buffer;
  Fuente fuente;
  Modelado modelado = Modelado::Basico;
  AlineacionH alineacion_h = AlineacionH::PorDefecto;
  AlineacionV alineacion_v = AlineacionV::Arriba;
  Tamano limites;          // los de la maquetación
  Tamano limites_minimos;  // lo que ocupa de verdad
  float tamano = 16, alto_linea = 16 * 1.3f;
};

// El estado de un editor de texto, tal como se dibuja.
struct EstadoEditor {
  BufferTexto buffer;
  Fuente fuente;
  Tamano limites;
  float tamano = 16, alto_linea = 16 * 1.3f;
};

// Los textos de una capa. Párrafos, editores y búferes crudos se guardan con
// referencias débiles: el conjunto de herramientas sustituye el objeto cuando
// su contenido cambia, así que una referencia muerta es un texto que cambió.
struct TextoCapa {
  struct Parrafo {
    std::weak_ptr<const ParrafoMaquetado> parrafo;
    Tamano limites_minimos;  // los del párrafo al añadirlo: sirven aunque muera
    Punto posicion;
    Color color;
    Rectangulo recorte;
    Transformacion transformacion;
  };
  struct Editor {
    std::weak_ptr<const EstadoEditor> editor;
    Tamano limites;  // los del editor al añadirlo: sirven aunque muera
    Punto posicion;
    Color color;
    Rectangulo recorte;
    Transformacion transformacion;
  };
  struct Cacheado {
    std::string contenido;
    Rectangulo limites;
    Color color;
    float tamano = 16, alto_linea = 16 * 1.3f;
    Fuente fuente;
    AlineacionH alineacion_h = AlineacionH::PorDefecto;
    AlineacionV alineacion_v = AlineacionV::Arriba;
    Modelado modelado = Modelado::Basico;
    Rectangulo recorte;
    bool operator==(const Cacheado&) const = default;
  };
  struct Crudo {
    std::weak_ptr<const BufferTexto> buffer;
    Punto posicion;
    Color color;
    Rectangulo recorte;
    Transformacion transformacion;
  };
  std::variant<Parrafo, Editor, Cacheado, Crudo> forma;
};

// Clave de la caché de maquetación del conjunto de herramientas.
struct ClaveTexto {
  std::string contenido;
  Fuente fuente;
  float tamano = 16, alto_linea = 16 * 1.3f;
  Tamano limites;
  Modelado modelado = Modelado::Basico;
  AlineacionH alineacion_h = AlineacionH::PorDefecto;
  bool operator==(const ClaveTexto&) const = default;
};

struct TextoMedido {
  const BufferTexto* buffer = nullptr;  // vive hasta el siguiente recorte
  float ancho = 0, alto = 0;
};

// La caché de maquetación del motor de texto: el renderizador la posee y la
// usa para los textos cacheados; la recorta al final de cada pasada.
class CacheTexto {
 public:
  virtual ~CacheTexto() = default;
  // Maqueta la clave si no estaba y la marca como usada en esta pasada.
  virtual TextoMedido obtener(const ClaveTexto& clave) = 0;
  // Quita lo que no se marcó desde el recorte anterior y borra las marcas.
  virtual void recortar() = 0;
};

// Los bytes de una fuente cargada (un archivo entero) y el índice de la cara.
struct DatosFuente {
  std::span<const std::uint8_t> bytes;
  std::uint32_t indice_cara = 0;
};

// Lo que el renderizador usa del motor de texto: el cerrojo de escritura del
// sistema de fuentes compartido (el mismo que toma la maquetación), la carga
// de archivos de fuente, los datos de una fuente para rasterizar sus glifos y
// la caché de maquetación.
class MotorTexto {
 public:
  virtual ~MotorTexto() = default;
  // Falso si el cerrojo quedó inservible por un fallo en otro hilo.
  virtual bool tomar_escritura() = 0;
  virtual void soltar_escritura() = 0;
  virtual void cargar_fuente(std::span<const std::uint8_t> bytes) = 0;
  // Con el cerrojo tomado; los bytes siguen vivos mientras viva el motor.
  virtual std::optional<DatosFuente> datos_fuente(IdFuente id) = 0;
  virtual std::unique_ptr<CacheTexto> crear_cache_texto() = 0;
};

}  // namespace telar::dibujo

template <>
struct std::hash<telar::dibujo::IdFuente> {
  std::size_t operator()(const telar::dibujo::IdFuente& f) const noexcept {
    return (std::size_t{f.palabras[0]} << 32) ^ f.palabras[1];
  }
};
