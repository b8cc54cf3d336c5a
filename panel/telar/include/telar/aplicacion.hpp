#pragma once
// Una aplicación: un estado, sus mensajes, una actualización que es lo único
// que cambia el estado y puede devolver tareas, una vista que construye el
// árbol entero desde el estado, una suscripción (temporizadores, el esquema
// de color del sistema y las teclas que ningún control tomó) y un tema.
//
// La interfaz (`Interfaz`) la hace correr: reparte los sucesos, pasa los
// mensajes por la actualización, reconstruye la vista, maqueta y dibuja solo
// cuando algo visible cambió. La usan la ventana de verdad y el simulador.

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "telar/enlace_esquema.hpp"
#include "telar/widget.hpp"
#include "telar/widgets.hpp"

namespace telar {

class Plataforma;

// Entrega mensajes al hilo de la ventana desde cualquier hilo y en cualquier
// momento, mientras la interfaz viva: lo usa el trabajo que corre fuera del
// grupo de hilos (un runtime propio de la aplicación) y el que da más de un
// mensaje a lo largo del tiempo. Se copia; la tarea cuenta como pendiente
// hasta que muere la última copia.
class Emisor {
 public:
  // Falso cuando la interfaz ya no existe: el mensaje se pierde.
  bool emitir(Mensaje m) const;
  struct Buzon;
  struct Ficha;

 private:
  friend class Interfaz;
  std::shared_ptr<Ficha> f_;
};

// Trabajo que devuelve la actualización. Una tarea en segundo plano corre en
// el grupo de hilos y devuelve sus mensajes al hilo de la ventana; un lote
// cuenta como una sola tarea (sus partes corren en orden, en un hilo, y sus
// mensajes llegan juntos). Las operaciones de los controles (enfocar,
// portapapeles, tamaño) se hacen en el hilo de la ventana.
class Tarea {
 public:
  Tarea() = default;
  static Tarea ninguna() { return {}; }
  static Tarea ejecutar(std::function<std::vector<Mensaje>()> trabajo);
  template <class F>
  static Tarea una(F trabajo) {
    return ejecutar([t = std::move(trabajo)]() mutable { return std::vector<Mensaje>{Mensaje(t())}; });
  }
  static Tarea lote(std::vector<Tarea> tareas);
  static Tarea enfocar(std::string id);
  static Tarea escribir_portapapeles(std::string texto);
  static Tarea redimensionar(Tamano logico);
  static Tarea mensaje(Mensaje m);  // llega en la vuelta siguiente del bucle
  // `arrancar` se llama en el hilo de la ventana con un emisor; no debe
  // esperar: deja el trabajo en marcha en otro sitio y emite sus mensajes
  // cuando los tenga.
  static Tarea emisora(std::function<void(Emisor)> arrancar);

  struct Parte {
    enum class Tipo : std::uint8_t { Trabajo, Enfocar, Portapapeles, Redimensionar, Mensaje, Emisora } tipo;
    std::function<std::vector<Mensaje>()> trabajo;
    std::string texto;
    Tamano tamano;
    Mensaje mensaje;
    std::function<void(Emisor)> arrancar = {};
  };
  const std::vector<Parte>& partes() const { return partes_; }
  bool vacia() const { return partes_.empty(); }

 private:
  std::vector<Parte> partes_;
};

struct Suscripcion {
  struct Temporizador {
    std::chrono::milliseconds cada;
    Mensaje mensaje;
  };
  std::vector<Temporizador> temporizadores;
  // El esquema de color del sistema: mientras esté, la plataforma lo sigue
  // (telar/esquema_sistema.hpp) y el bucle da el mensaje de cada cambio,
  // más el del esquema de cuando empezó a seguirlo.
  std::function<Mensaje(EsquemaColor)> esquema;
  std::function<std::optional<Mensaje>(Tecla, Modificadores)> teclas;
};

class Aplicacion {
 public:
  virtual ~Aplicacion() = default;
  // Las tareas del arranque: la interfaz las lanza una vez, al crearse.
  virtual Tarea inicio() { return {}; }
  virtual Tarea actualizar(Mensaje m) = 0;
  virtual Elemento vista() = 0;
  virtual Suscripcion suscripcion() { return {}; }
  virtual Tema tema() { return Tema::claro(); }
  virtual Color fondo(const Tema& t) { return t.paleta.fondo; }
};

// Una aplicación de funciones sobre un estado y un tipo de mensaje.
template <class Estado, class M>
class AplicacionDe final : public Aplicacion {
 public:
  struct Funciones {
    std::function<Tarea(Estado&, M)> actualizar;
    std::function<Elemento(const Estado&)> vista;
    std::function<Suscripcion(const Estado&)> suscripcion;
    std::function<Tema(const Estado&)> tema;
  };
  AplicacionDe(Estado estado, Funciones f) : estado_(std::move(estado)), f_(std::move(f)) {}

  Tarea actualizar(Mensaje m) override {
    if (auto* v = std::any_cast<M>(&m)) return f_.actualizar(estado_, std::move(*v));
    return {};
  }
  Elemento vista() override { return f_.vista(estado_); }
  Suscripcion suscripcion() override { return f_.suscripcion ? f_.suscripcion(estado_) : Suscripcion{}; }
  Tema tema() override { return f_.tema ? f_.tema(estado_) : Tema::claro(); }
  const Estado& estado() const { return estado_; }

 private:
  Estado estado_;
  Funciones f_;
};

// Unos pocos hilos para las tareas; los resultados esperan en una cola a que
// el hilo de la ventana los recoja.
class GrupoHilos {
 public:
  explicit GrupoHilos(std::size_t hilos, std::function<void()> al_terminar);
  ~GrupoHilos();
  void enviar(std::function<std::vector<Mensaje>()> trabajo);
  std::vector<Mensaje> recoger();
  std::size_t pendientes() const;

 private:
  void correr();
  mutable std::mutex cerrojo_;
  std::condition_variable hay_;
  std::deque<std::function<std::vector<Mensaje>()>> cola_;
  std::vector<Mensaje> hechos_;
  std::size_t en_curso_ = 0;
  bool parar_ = false;
  std::function<void()> al_terminar_;
  std::vector<std::thread> hilos_;
};

class Interfaz {
 public:
  Interfaz(Aplicacion& app, escritura::Motor& motor, Plataforma& plataforma, std::size_t hilos = 2);
  ~Interfaz();

  void fijar_tamano(Tamano logico, float escala);
  Tamano tamano() const { return tamano_; }
  float escala() const { return escala_; }
  void fijar_esquema(EsquemaColor e);

  // Un suceso de entrada; sus mensajes pasan por la actualización.
  void suceso(const Evento& e);
  // Los mensajes de las tareas terminadas y los temporizadores vencidos.
  void atender(Instante ahora);
  // Cuándo hay que volver a llamar a `atender` (temporizadores, parpadeo,
  // consejos), si hay algo pendiente.
  std::optional<Instante> proximo_despertar() const;
  bool necesita_dibujar() const { return sucio_; }

  // Maqueta la vista si cambió (dibujar lo hace solo si no se hizo antes;
  // aparte, para medir cada fase).
  void maquetar();
  // Llena las capas del renderizador con el cuadro actual.
  void dibujar(dibujo::Renderizador& r);
  Color fondo() const { return fondo_; }

  // Construye la vista otra vez y la maqueta (lo que cuesta un mensaje).
  void rehacer_vista() {
    reconstruir();
    maquetar();
  }

  // Todos los controles, con su tipo, su id, su texto y sus límites.
  void recorrer(const Visitante& v);
  void enfocar(const std::string& id);
  // Los mensajes que se han producido, en orden (el simulador los lee).
  const std::vector<Mensaje>& historial() const { return historial_; }
  // La ventana de verdad no guarda el historial: crecería sin tope y
  // guardaría copias de lo que se escribió (también las frases de paso).
  void guardar_historial(bool si) {
    guardar_historial_ = si;
    if (!si) historial_.clear();
  }
  std::size_t tareas_pendientes() const;
  std::size_t vistas() const { return vistas_; }
  std::size_t dibujos() const { return dibujos_; }

 private:
  void reconstruir();
  void procesar(std::vector<Mensaje> mensajes);
  void ejecutar(const Tarea& t);
  Contexto contexto();

  Aplicacion& app_;
  escritura::Motor& motor_;
  Plataforma& plataforma_;
  CacheTextos textos_;
  Tema tema_;
  Color fondo_;
  Elemento raiz_;
  Arbol arbol_;
  Nodo nodo_;
  std::vector<std::unique_ptr<Superposicion>> capas_;
  std::vector<Nodo> nodos_capas_;
  Tamano tamano_{};
  float escala_ = 1;
  Cursor cursor_;
  bool sucio_ = true;
  bool maquetado_ = false;
  std::optional<Instante> redibujo_en_;
  std::optional<Instante> proximo_dibujo_;
  std::optional<Rectangulo> area_ime_;
  bool ime_activo_ = false;
  EsquemaColor esquema_ = EsquemaColor::Claro;
  Suscripcion suscripcion_;
  std::vector<Instante> vencimientos_;
  std::vector<Mensaje> historial_;
  bool guardar_historial_ = true;
  std::vector<Mensaje> diferidos_;
  std::shared_ptr<Emisor::Buzon> buzon_;
  std::vector<std::string> enfoques_;
  std::size_t vistas_ = 0;
  std::size_t dibujos_ = 0;
  std::vector<std::shared_ptr<const dibujo::ParrafoMaquetado>> vivos_;
  dibujo::Renderizador* renderizador_ = nullptr;
  GrupoHilos hilos_;
  // El último: su hilo llama a la plataforma, y se para antes que nada.
  EnlaceEsquema esquema_sistema_;
};

}  // namespace telar
