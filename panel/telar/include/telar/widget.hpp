#pragma once
// La interfaz de un control y lo que recibe al maquetarse, dibujarse y
// atender un suceso: el contexto (motor de texto, tema, hora), el pintor
// (que llena la pila de capas del renderizador), el intérprete de efectos
// (mensajes, portapapeles, redibujos) y las superposiciones (menús y
// consejos por encima de todo).

#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "telar/base.hpp"
#include "telar/dibujo/capa.hpp"
#include "telar/dibujo/renderizador.hpp"
#include "telar/esquema_sistema.hpp"
#include "telar/tema.hpp"
#include "telar/texto/motor.hpp"

namespace telar {

// Textos ya maquetados que se reusan mientras no cambien: el mismo párrafo
// en dos cuadros de imagen seguidos no daña nada en el renderizador.
class CacheTextos {
 public:
  explicit CacheTextos(escritura::Motor& motor) : motor_(motor) {}
  const escritura::Maquetacion& obtener(const dibujo::ClaveTexto& clave);
  // Olvida lo que no se usó desde el recorte anterior.
  void recortar();
  // Empieza una maquetación: lo usado por las anteriores deja de contar, así
  // un texto que ya no está en la vista muere en el recorte siguiente (y el
  // renderizador, que lo mira por una referencia débil, lo redibuja).
  void nueva_pasada() {
    for (auto& [k, e] : entradas_) e.usada = false;
  }
  std::size_t tamano() const { return entradas_.size(); }
  escritura::Motor& motor() { return motor_; }

 private:
  struct Hash {
    std::size_t operator()(const dibujo::ClaveTexto& c) const;
  };
  struct Entrada {
    escritura::Maquetacion m;
    bool usada = true;
  };
  escritura::Motor& motor_;
  std::unordered_map<dibujo::ClaveTexto, Entrada, Hash> entradas_;
};

// Lo que el programa da a la interfaz: el portapapeles, el método de
// entrada, el tamaño de la ventana y la hora.
class Plataforma {
 public:
  virtual ~Plataforma() = default;
  virtual std::string leer_portapapeles() = 0;
  virtual void escribir_portapapeles(std::string texto) = 0;
  virtual void redimensionar(Tamano logico) = 0;
  // El método de entrada se activa con una entrada de texto enfocada; el
  // rectángulo es el de su cursor, para poner ahí la ventana de composición.
  virtual void entrada_de_texto(std::optional<Rectangulo> area) = 0;
  virtual Instante ahora() = 0;
  // Despierta el hilo de la ventana (llega el resultado de una tarea).
  virtual void despertar() = 0;
  // Sigue el esquema de color del sistema mientras la suscripción lo pida;
  // `al_cambiar` llega desde otro hilo. Sin seguidor (nulo), el esquema no
  // cambia nunca: así el simulador no depende de la máquina.
  virtual std::unique_ptr<SeguidorEsquema> seguir_esquema(std::function<void(EsquemaColor)> al_cambiar) {
    (void)al_cambiar;
    return nullptr;
  }
};

struct Contexto {
  escritura::Motor& motor;
  CacheTextos& textos;
  const Tema& tema;
  dibujo::Renderizador* renderizador = nullptr;  // para el tamaño de los SVG
  Instante ahora{};
  float escala = 1;
  Tamano ventana;
  // Lo que un área de desplazamiento mueve a sus hijos: las superposiciones
  // lo suman para quedar junto a su control.
  Punto traslacion{};
  // Lo que deja el dibujo: cuándo hay que volver a dibujar (el parpadeo del
  // cursor) y dónde está el cursor de la entrada enfocada (para el método
  // de entrada).
  std::optional<Instante> proximo_dibujo;
  std::optional<Rectangulo> area_ime;
};

// Los efectos de atender un suceso.
struct Efectos {
  std::vector<Mensaje> mensajes;
  Plataforma* plataforma = nullptr;
  bool redibujar = false;
  std::optional<Instante> redibujar_en;
  // La entrada de texto enfocada cambió: la interfaz avisa al método de
  // entrada.
  bool foco_cambiado = false;

  void publicar(Mensaje m) { mensajes.push_back(std::move(m)); }
  void pedir_redibujo() { redibujar = true; }
  void redibujo_en(Instante t) {
    if (!redibujar_en || t < *redibujar_en) redibujar_en = t;
  }
};

// Lo que un control hereda al dibujarse: el color del texto.
struct Heredado {
  Color texto{0, 0, 0, 1};
};

// Llena la pila de capas del cuadro de imagen.
class Pintor {
 public:
  // `vivos` guarda los párrafos de este cuadro: el renderizador los mira
  // por referencias débiles y han de seguir vivos hasta el cuadro siguiente.
  explicit Pintor(dibujo::PilaCapas& pila,
                  std::vector<std::shared_ptr<const dibujo::ParrafoMaquetado>>* vivos = nullptr)
      : pila_(pila), vivos_(vivos) {}
  void cuadro(const dibujo::Cuadro& c, const dibujo::Fondo& f);
  void cuadro(Rectangulo r, Color fondo, float radio = 0, dibujo::Borde borde = {});
  void texto(const escritura::Maquetacion& m, Punto posicion, Color color, Rectangulo recorte);
  void svg(const dibujo::ManejadorSvg& svg, std::optional<Color> tinte, Rectangulo limites, float opacidad,
           Rectangulo recorte);
  void abrir_capa(Rectangulo limites);
  void cerrar_capa();
  void trasladar(float dx, float dy);  // se suma a la traslación actual
  Punto traslacion() const { return {t_.m[12], t_.m[13]}; }
  // Lo que se ve, en las coordenadas de lo que se dibuja ahora: los
  // contenedores no dibujan a los hijos que quedan fuera.
  Rectangulo visible() const {
    return {visible_.x - t_.m[12], visible_.y - t_.m[13], visible_.ancho, visible_.alto};
  }
  // El rectángulo visible, en coordenadas de la ventana; devuelve el anterior.
  Rectangulo fijar_visible(Rectangulo en_ventana) {
    Rectangulo v = visible_;
    visible_ = en_ventana;
    return v;
  }
  dibujo::PilaCapas& pila() { return pila_; }

 private:
  dibujo::PilaCapas& pila_;
  std::vector<std::shared_ptr<const dibujo::ParrafoMaquetado>>* vivos_;
  dibujo::Transformacion t_;
  Rectangulo visible_{-1e9f, -1e9f, 2e9f, 2e9f};
};

// Lo que ve quien recorre el árbol (el simulador, enfocar por id).
struct InfoWidget {
  std::string_view tipo;
  const std::string* id = nullptr;
  std::string texto;  // el texto que muestra, si lo tiene
  Rectangulo limites;
  Arbol* arbol = nullptr;
  // Lo que no responde (un botón sin mensaje, una entrada sin escritura).
  bool desactivado = false;
  // La entrada que recibe el teclado.
  bool enfocado = false;
  // Una entrada de frase: su valor no se muestra.
  bool secreta = false;
  // El texto de ayuda de una entrada (también de una secreta, cuyo valor
  // nunca se da).
  std::string marcador{};
  // La parte de la ventana por la que se ve: la vista de un área de
  // desplazamiento corta lo que queda fuera de ella.
  std::optional<Rectangulo> recorte{};
};
using Visitante = std::function<void(const InfoWidget&)>;

class Superposicion {
 public:
  virtual ~Superposicion() = default;
  virtual Nodo maquetar(Contexto& cx) = 0;
  virtual void dibujar(Contexto& cx, const Nodo& nodo, Pintor& p, const Heredado& h, Cursor c) = 0;
  virtual Captura evento(Contexto& cx, const Nodo& nodo, const Evento& e, Cursor c, Efectos& ef) = 0;
  virtual void recorrer(const Nodo&, const Visitante&) {}
  // ¿Se queda con el ratón en ese punto (nada de debajo lo ve)?
  virtual bool encima(const Nodo& nodo, Punto p) const { return nodo.contiene(p); }
};

class Widget {
 public:
  virtual ~Widget() = default;

  virtual Longitud ancho() const { return Longitud::encoger(); }
  virtual Longitud alto() const { return Longitud::encoger(); }

  // El árbol de estado.
  virtual std::type_index tipo() const { return typeid(*this); }
  virtual const std::string* id() const { return nullptr; }
  virtual std::unique_ptr<EstadoWidget> estado_nuevo() const { return nullptr; }
  virtual std::vector<Widget*> hijos() { return {}; }

  virtual Nodo maquetar(Contexto& cx, Arbol& a, const Limites& l) = 0;
  virtual void dibujar(Contexto& cx, const Arbol& a, const Nodo& n, Pintor& p, const Heredado& h, Cursor c) const = 0;
  virtual Captura evento(Contexto&, Arbol&, const Nodo&, const Evento&, Cursor, Efectos&) { return Captura::Ignorado; }
  virtual void recorrer(Arbol& a, const Nodo& n, const Visitante& v);
  virtual void superposiciones(Contexto& cx, Arbol& a, const Nodo& n, std::vector<std::unique_ptr<Superposicion>>& s);
};

// Un control del árbol: se construye con cada vista.
class Elemento {
 public:
  Elemento() = default;
  template <class W>
    requires std::derived_from<std::remove_cvref_t<W>, Widget>
  Elemento(W&& w) : w_(std::make_unique<std::remove_cvref_t<W>>(std::forward<W>(w))) {}
  explicit Elemento(std::unique_ptr<Widget> w) : w_(std::move(w)) {}

  Widget& widget() const { return *w_; }
  Widget* get() const { return w_.get(); }
  explicit operator bool() const { return w_ != nullptr; }

 private:
  std::unique_ptr<Widget> w_;
};

// Ajusta el árbol de estado al árbol de elementos nuevo: el estado de cada
// control sigue donde estaba si su tipo coincide o, si tiene id, donde esté
// el control con ese id.
void reconciliar(Arbol& arbol, Widget& raiz);

// Ayudas de los contenedores: recorren sus hijos con sus nodos.
void recorrer_hijos(std::vector<Widget*> hijos, Arbol& a, const Nodo& n, const Visitante& v);
void superposiciones_hijos(std::vector<Widget*> hijos, Contexto& cx, Arbol& a, const Nodo& n,
                           std::vector<std::unique_ptr<Superposicion>>& s);

// Ayudas de los envoltorios de un solo hijo (opaco, consejo, área del ratón):
// ocupan lo que su hijo y se dibujan como él.
Nodo maquetar_envuelto(const Elemento& hijo, Contexto& cx, Arbol& a, const Limites& l);
void dibujar_envuelto(const Elemento& hijo, Contexto& cx, const Arbol& a, const Nodo& n, Pintor& p, const Heredado& h,
                      Cursor c);

}  // namespace telar
