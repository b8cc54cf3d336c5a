#pragma once
// Una lista larga que construye solo las filas que se ven: se da cuántas
// filas hay y una función que construye la fila i, y la lista las pone una
// bajo otra exactamente como una columna sin relleno (cada una a lo ancho
// que pida, las que llenan a todo el ancho, con `espacio` entre ellas), con
// el mismo alto total. Dentro de un área de desplazamiento solo las filas que
// caen en lo visible (más un margen) se construyen, se maquetan, se dibujan,
// reciben sucesos y se recorren: el coste de un mensaje deja de crecer con el
// número de filas.
//
// Las filas se maquetan con la lista, como en una columna (así sus
// posiciones salen de las mismas sumas y se ven en los mismos píxeles): las
// de la ventana que vio la pasada anterior. Tras maquetar, `completar` sabe
// dónde quedó la lista y qué se ve; si se ve alguna fila que no se maquetó
// (se desplazó más que el margen), pide otra pasada.
//
// Para saber el alto total hay que saber el de cada fila. Con `alto_fila`
// todas miden eso. Con `clave`, la fila i se resume en un número que cambia
// con todo lo que decide su alto (sus textos, lo que muestre u oculte): las
// filas de la misma clave miden lo mismo a un mismo ancho, y la lista mide
// una vez cada clave y la recuerda de una vista a la siguiente. Sin ninguna
// de las dos, mide todas las filas en cada vista (correcto, pero lento).
//
// La función de las filas se llama mientras esta vista esté puesta (al
// maquetar, al desplazar, al medir): puede leer el estado del que salió la
// vista, que la interfaz cambia siempre por una vista nueva tras cada
// actualización.
//
// El estado de cada fila (encima, pulsado, foco) se guarda por su índice,
// como en una columna; el de una fila que sale de la vista se pierde, salvo
// el de la que tiene la entrada de texto enfocada: esa se sigue construyendo
// para que el teclado la alcance.

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "telar/widgets.hpp"

namespace telar {

class ListaVirtual final : public Widget {
 public:
  using Constructor = std::function<Elemento(std::size_t)>;
  using Clave = std::function<std::uint64_t(std::size_t)>;

  ListaVirtual(std::size_t filas, Constructor fila) : filas_(filas), fila_(std::move(fila)) {}
  TELAR_ENCADENAR(ListaVirtual, espacio, float, espacio_)
  TELAR_ENCADENAR(ListaVirtual, alto_fila, std::optional<float>, alto_fila_)
  TELAR_ENCADENAR(ListaVirtual, clave, Clave, clave_)
  // Lo que se construye de más por encima y por debajo de lo visible.
  TELAR_ENCADENAR(ListaVirtual, margen, float, margen_)
  TELAR_ENCADENAR(ListaVirtual, id, std::string, id_)

  const std::string* id() const override { return id_.empty() ? nullptr : &id_; }
  std::unique_ptr<EstadoWidget> estado_nuevo() const override;
  Longitud ancho() const override { return Longitud::llenar(); }
  Nodo maquetar(Contexto& cx, Arbol& a, const Limites& l) override;
  void completar(Contexto& cx, Arbol& a, Nodo& n, const Rectangulo& visible) override;
  void dibujar(Contexto& cx, const Arbol& a, const Nodo& n, Pintor& p, const Heredado& h, Cursor c) const override;
  Captura evento(Contexto& cx, Arbol& a, const Nodo& n, const Evento& e, Cursor c, Efectos& ef) override;
  void recorrer(Arbol& a, const Nodo& n, const Visitante& v) override;
  void superposiciones(Contexto& cx, Arbol& a, const Nodo& n, std::vector<std::unique_ptr<Superposicion>>& s) override;

  // Cuántas filas se construyeron en esta vista (para los bancos y las
  // pruebas: que no sean todas).
  std::size_t construidas() const { return construidas_.size(); }

 private:
  Elemento& fila(std::size_t i);
  void disponer(Contexto& cx, Arbol& a, float ancho);
  float medir(Contexto& cx, std::size_t i, float ancho);
  // Las filas que tocan [arriba, abajo) en las coordenadas de la lista.
  std::vector<std::size_t> entre(float arriba, float abajo) const;

  std::size_t filas_;
  Constructor fila_;
  float espacio_ = 0;
  std::optional<float> alto_fila_;
  Clave clave_;
  float margen_ = 200;
  std::string id_;

  // Lo de esta vista: las filas ya construidas, la disposición al último
  // ancho (dónde empieza cada fila y cuánto mide) y qué filas tienen nodo,
  // en el orden de los hijos del nodo.
  std::unordered_map<std::size_t, Elemento> construidas_;
  float ancho_dispuesto_ = -1;
  std::vector<float> inicio_, alto_;
  float total_ = 0;
  std::vector<std::size_t> con_nodo_;
};

struct EstadoListaVirtual : EstadoWidget {
  std::map<std::size_t, Arbol> filas;  // el estado de las filas con nodo
  // Los altos medidos por clave, al ancho y la escala de `ancho`/`escala`.
  struct Medida {
    float alto = 0;
    std::uint32_t uso = 0;
  };
  std::unordered_map<std::uint64_t, Medida> altos;
  float ancho = -1, escala = 0;
  std::uint32_t uso = 0;
  // Lo que vio la última pasada, con el margen, en las coordenadas de la
  // lista (arriba, abajo); sin ella, lo que cabe en la ventana desde arriba.
  std::optional<std::pair<float, float>> ventana;
};

}  // namespace telar
