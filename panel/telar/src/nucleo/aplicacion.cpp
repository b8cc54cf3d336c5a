/*
 * Drives an application: events turn into messages, the messages change its state, and from that
 * state a new view is built, laid out and drawn. procesar is the centre of that path; it applies a
 * whole batch, starts the tasks that come out of it and rebuilds the view once. Background jobs
 * and emitters run on other threads and leave their messages in queues guarded by a mutex, which
 * atender empties. The flags maquetado_ and sucio_ put off layout and drawing until somebody needs
 * them, so whatever changes the view has to set them.
 */
#include "telar/aplicacion.hpp"

#include <algorithm>

namespace telar {

// Emisores: un buzón por interfaz que los emisores llenan desde cualquier
// hilo; la interfaz lo vacía en `atender`. Al morir la interfaz el buzón se
// cierra y lo que llegue después se pierde.

struct Emisor::Buzon {
  // Guards the other three fields, which the interface and the emitting threads touch at the same
  // time.
  std::mutex cerrojo;
  std::vector<Mensaje> cola;
  std::size_t vivas = 0;
  Plataforma* plataforma = nullptr;  // nulo: cerrado
};

// Counts a running emitter for as long as it exists. It shares ownership of the box, so a thread
// that outlives the interface still finds a valid mutex and a closed box.
struct Emisor::Ficha {
  explicit Ficha(std::shared_ptr<Buzon> b) : buzon(std::move(b)) {
    std::lock_guard g(buzon->cerrojo);
    ++buzon->vivas;
  }
  ~Ficha() {
    std::lock_guard g(buzon->cerrojo);
    --buzon->vivas;
    // Wakes the loop although there is no message, because the number of pending tasks has just
    // gone down. After the interface closes there is nobody to wake.
    if (buzon->plataforma) buzon->plataforma->despertar();
  }
  std::shared_ptr<Buzon> buzon;
};

// Gives false for an Emisor with no Ficha or once the box is closed; true means queued, not yet
// handled. The lock is held through despertar, so the interface cannot close the box between the
// check and the call.
bool Emisor::emitir(Mensaje m) const {
  if (!f_) return false;
  Buzon& b = *f_->buzon;
  std::lock_guard g(b.cerrojo);
  if (!b.plataforma) return false;
  b.cola.push_back(std::move(m));
  b.plataforma->despertar();
  return true;
}

// Tareas

Tarea Tarea::ejecutar(std::function<std::vector<Mensaje>()> trabajo) {
  Tarea t;
  t.partes_.push_back({Parte::Tipo::Trabajo, std::move(trabajo), {}, {}, {}});
  return t;
}

// The joined jobs run one after another on a single thread, and their messages arrive together
// when the last one ends. A batch of two jobs and an enfocar leaves two parts: the joined job
// first, then the focus.
Tarea Tarea::lote(std::vector<Tarea> tareas) {
  // Los trabajos del lote van juntos en uno; las operaciones, aparte.
  std::vector<std::function<std::vector<Mensaje>()>> trabajos;
  Tarea r;
  for (auto& t : tareas)
    for (auto& p : t.partes_) {
      if (p.tipo == Parte::Tipo::Trabajo) trabajos.push_back(std::move(p.trabajo));
      else r.partes_.push_back(std::move(p));
    }
  if (!trabajos.empty())
    r.partes_.insert(r.partes_.begin(), Parte{Parte::Tipo::Trabajo,
                                              [ts = std::move(trabajos)]() {
                                                std::vector<Mensaje> todos;
                                                for (const auto& t : ts)
                                                  for (auto& m : t()) todos.push_back(std::move(m));
                                                return todos;
                                              },
                                              {}, {}, {}});
  return r;
}

Tarea Tarea::enfocar(std::string id) {
  Tarea t;
  t.partes_.push_back({Parte::Tipo::Enfocar, {}, std::move(id), {}, {}});
  return t;
}

Tarea Tarea::escribir_portapapeles(std::string texto) {
  Tarea t;
  t.partes_.push_back({Parte::Tipo::Portapapeles, {}, std::move(texto), {}, {}});
  return t;
}

Tarea Tarea::redimensionar(Tamano logico) {
  Tarea t;
  t.partes_.push_back({Parte::Tipo::Redimensionar, {}, {}, logico, {}});
  return t;
}

// arrancar is called by ejecutar on the interface's own thread, so it should hand long work to
// another thread and return soon.
Tarea Tarea::emisora(std::function<void(Emisor)> arrancar) {
  Tarea t;
  t.partes_.push_back({Parte::Tipo::Emisora, {}, {}, {}, {}, std::move(arrancar)});
  return t;
}

Tarea Tarea::mensaje(Mensaje m) {
  Tarea t;
  t.partes_.push_back({Parte::Tipo::Mensaje, {}, {}, {}, std::move(m)});
  return t;
}

// Grupo de hilos

GrupoHilos::GrupoHilos(std::size_t n, std::function<void()> al_terminar) : al_terminar_(std::move(al_terminar)) {
  // There is at least one thread even when n is 0; otherwise the queued jobs would never run.
  for (std::size_t i = 0; i < std::max<std::size_t>(1, n); ++i) hilos_.emplace_back([this] { correr(); });
}

// parar_ changes under the lock so that a thread about to sleep cannot miss the notice. Running
// jobs are waited for; those still queued are dropped, because correr looks at parar_ before the
// queue.
GrupoHilos::~GrupoHilos() {
  {
    std::lock_guard g(cerrojo_);
    parar_ = true;
  }
  hay_.notify_all();
  for (auto& h : hilos_) h.join();
}

void GrupoHilos::enviar(std::function<std::vector<Mensaje>()> trabajo) {
  {
    std::lock_guard g(cerrojo_);
    cola_.push_back(std::move(trabajo));
  }
  hay_.notify_one();
}

// Takes the results and leaves the list empty. They come in the order the jobs finished, not the
// order they were sent.
std::vector<Mensaje> GrupoHilos::recoger() {
  std::lock_guard g(cerrojo_);
  return std::exchange(hechos_, {});
}

std::size_t GrupoHilos::pendientes() const {
  std::lock_guard g(cerrojo_);
  return cola_.size() + en_curso_;
}

void GrupoHilos::correr() {
  while (true) {
    std::function<std::vector<Mensaje>()> t;
    {
      std::unique_lock g(cerrojo_);
      hay_.wait(g, [&] { return parar_ || !cola_.empty(); });
      if (parar_) return;
      t = std::move(cola_.front());
      cola_.pop_front();
      // Counted under the same lock that takes it off the queue, so pendientes never sees a job in
      // neither place.
      ++en_curso_;
    }
    // Runs without the lock, so other threads can send and take jobs meanwhile. A job has to
    // handle its own exceptions: one that escapes the thread ends the process.
    std::vector<Mensaje> r = t();
    {
      std::lock_guard g(cerrojo_);
      for (auto& m : r) hechos_.push_back(std::move(m));
      --en_curso_;
    }
    // Comes after the results are stored and outside the lock, so the thread it wakes finds them
    // and does not wait for this one.
    if (al_terminar_) al_terminar_();
  }
}

// Interfaz

Interfaz::Interfaz(Aplicacion& app, escritura::Motor& motor, Plataforma& plataforma, std::size_t hilos)
    : app_(app), motor_(motor), plataforma_(plataforma), textos_(motor), tema_(app.tema()),
      fondo_(app.fondo(tema_)), buzon_(std::make_shared<Emisor::Buzon>()),
      hilos_(hilos, [&plataforma] { plataforma.despertar(); }) {
  // The box has to be open before the initial task runs, since that task may start an emitter.
  buzon_->plataforma = &plataforma;
  reconstruir();
  ejecutar(app_.inicio());
}

Interfaz::~Interfaz() {
  std::lock_guard g(buzon_->cerrojo);
  buzon_->plataforma = nullptr;
  buzon_->cola.clear();
}

std::size_t Interfaz::tareas_pendientes() const {
  std::size_t emisoras = 0;
  {
    std::lock_guard g(buzon_->cerrojo);
    emisoras = buzon_->vivas;
  }
  return hilos_.pendientes() + emisoras;
}

Contexto Interfaz::contexto() {
  Contexto cx{motor_, textos_, tema_, renderizador_, plataforma_.ahora(), escala_, tamano_, {}, {}, {}, false};
  return cx;
}

void Interfaz::reconstruir() {
  tema_ = app_.tema();
  fondo_ = app_.fondo(tema_);
  raiz_ = app_.vista();
  ++vistas_;
  if (raiz_) reconciliar(arbol_, raiz_.widget());
  // La suscripción: los temporizadores que ya había conservan su cuenta.
  Suscripcion s = app_.suscripcion();
  std::vector<Instante> v(s.temporizadores.size());
  const Instante ahora = plataforma_.ahora();
  for (std::size_t i = 0; i < v.size(); ++i) {
    // Timers are matched by position and interval. Going from {1 s, 5 s} to {1 s, 2 s}, the first
    // keeps its due time and the second starts at now plus 2 s. Without this, every message would
    // restart the count and a busy application would never see its timers fire.
    const bool igual = i < suscripcion_.temporizadores.size() && suscripcion_.temporizadores[i].cada == s.temporizadores[i].cada;
    v[i] = igual ? vencimientos_[i] : ahora + s.temporizadores[i].cada;
  }
  // Replaced only after the comparison, which needs the old list. Both vectors keep the same
  // length, and atender goes through them with one index.
  suscripcion_ = std::move(s);
  vencimientos_ = std::move(v);
  esquema_sistema_.ajustar(static_cast<bool>(suscripcion_.esquema), plataforma_);
  maquetado_ = false;
  sucio_ = true;
}

// Does nothing if the layout is still valid, so whoever needs positions calls it first.
void Interfaz::maquetar() {
  if (maquetado_ || !raiz_) return;
  textos_.nueva_pasada();
  Contexto cx = contexto();
  const Limites l{{tamano_.ancho, tamano_.alto}, {tamano_.ancho, tamano_.alto}};
  // Una lista larga maqueta las filas que veía la vez anterior; si ahora se
  // ven otras, ya sabe cuáles y basta otra pasada (se desplazó, cambió de
  // sitio). Lo visible no depende de qué filas hay, así que la segunda basta.
  for (int pasada = 0; pasada < 3; ++pasada) {
    nodo_ = raiz_.widget().maquetar(cx, arbol_, Limites::hasta(l.max));
    cx.maquetar_otra_vez = false;
    raiz_.widget().completar(cx, arbol_, nodo_, {0, 0, tamano_.ancho, tamano_.alto});
    if (!cx.maquetar_otra_vez) break;
  }
  // The layers depend on where the controls ended up, so they are asked for after the last pass.
  // capas_ and nodos_capas_ are filled together because the rest of the code pairs them by index.
  capas_.clear();
  nodos_capas_.clear();
  raiz_.widget().superposiciones(cx, arbol_, nodo_, capas_);
  for (auto& c : capas_) nodos_capas_.push_back(c->maquetar(cx));
  maquetado_ = true;
  // Entre dos dibujos (una ráfaga de sucesos) la caché no crece sin tope.
  if (textos_.tamano() > 4096) textos_.recortar();
}

void Interfaz::fijar_tamano(Tamano logico, float escala) {
  if (logico == tamano_ && escala == escala_) return;
  tamano_ = logico;
  escala_ = escala;
  maquetado_ = false;
  sucio_ = true;
}

void Interfaz::fijar_esquema(EsquemaColor e) {
  esquema_ = e;
  if (suscripcion_.esquema) procesar({suscripcion_.esquema(e)});
}

void Interfaz::procesar(std::vector<Mensaje> mensajes) {
  // An empty batch must not rebuild the view: atender calls here on each turn, often with nothing
  // to deliver.
  if (mensajes.empty()) return;
  for (auto& m : mensajes) {
    if (guardar_historial_) historial_.push_back(m);
    Tarea t = app_.actualizar(std::move(m));
    ejecutar(t);
  }
  reconstruir();
  // Done after rebuilding, so an input that has just appeared can be found. The list is emptied
  // before it is walked.
  for (const auto& id : std::exchange(enfoques_, {})) enfocar(id);
}

void Interfaz::ejecutar(const Tarea& t) {
  for (const auto& p : t.partes()) {
    switch (p.tipo) {
      case Tarea::Parte::Tipo::Trabajo:
        hilos_.enviar(p.trabajo);
        break;
      case Tarea::Parte::Tipo::Enfocar:
        // Tras la vista nueva: la entrada puede aparecer en ella.
        enfoques_.push_back(p.texto);
        break;
      case Tarea::Parte::Tipo::Portapapeles:
        plataforma_.escribir_portapapeles(p.texto);
        break;
      case Tarea::Parte::Tipo::Redimensionar:
        plataforma_.redimensionar(p.tamano);
        break;
      case Tarea::Parte::Tipo::Mensaje:
        // Set aside instead of handled at once, so procesar does not call itself in the middle of
        // a batch.
        diferidos_.push_back(p.mensaje);
        break;
      case Tarea::Parte::Tipo::Emisora: {
        Emisor e;
        e.f_ = std::make_shared<Emisor::Ficha>(buzon_);
        p.arrancar(std::move(e));
        break;
      }
    }
  }
}

void Interfaz::suceso(const Evento& e) {
  maquetar();
  if (const auto* m = std::get_if<Evento::RatonMovido>(&e.forma)) cursor_.posicion = m->posicion;
  if (std::holds_alternative<Evento::RatonFuera>(e.forma)) cursor_.posicion.reset();
  Contexto cx = contexto();
  Efectos ef;
  ef.plataforma = &plataforma_;
  Captura captura = Captura::Ignorado;
  // Primero las superposiciones, de la de más arriba a la de más abajo.
  bool tapado = false;
  // The loop does not stop at a capture: each layer gets the event. Once the pointer is over one,
  // those below get an empty cursor and do not react as if it were on them.
  for (std::size_t i = capas_.size(); i-- > 0;) {
    const Cursor c = tapado ? Cursor{} : cursor_;
    if (capas_[i]->evento(cx, nodos_capas_[i], e, c, ef) == Captura::Capturado) captura = Captura::Capturado;
    if (cursor_.posicion && capas_[i]->encima(nodos_capas_[i], *cursor_.posicion)) tapado = true;
  }
  const bool de_raton = !std::holds_alternative<Evento::TeclaPulsada>(e.forma) &&
                        !std::holds_alternative<Evento::TeclaSoltada>(e.forma) &&
                        !std::holds_alternative<Evento::TextoEscrito>(e.forma) &&
                        !std::holds_alternative<Evento::Composicion>(e.forma);
  // An event captured by a layer does not reach the main view, except mouse movement. That one
  // still arrives, with an empty cursor if the view is covered, so its controls can stop looking
  // hovered.
  if (raiz_ && !(captura == Captura::Capturado && !std::holds_alternative<Evento::RatonMovido>(e.forma))) {
    const Cursor c = tapado ? Cursor{} : cursor_;
    if (raiz_.widget().evento(cx, arbol_, nodo_, e, c, ef) == Captura::Capturado) captura = Captura::Capturado;
  }
  (void)de_raton;
  // Las teclas que nadie tomó, a la suscripción.
  if (captura == Captura::Ignorado && suscripcion_.teclas)
    if (const auto* t = std::get_if<Evento::TeclaPulsada>(&e.forma))
      if (auto m = suscripcion_.teclas(t->tecla, t->mods)) ef.publicar(std::move(*m));
  if (ef.redibujar) sucio_ = true;
  if (ef.redibujar_en && (!redibujo_en_ || *ef.redibujar_en < *redibujo_en_)) redibujo_en_ = ef.redibujar_en;
  // Lo que cambió el estado de los controles (un menú abierto, un consejo)
  // puede cambiar las superposiciones: se maqueta otra vez.
  if (ef.redibujar || ef.redibujar_en) maquetado_ = false;
  if (!ef.mensajes.empty()) procesar(std::move(ef.mensajes));
  if (!diferidos_.empty()) atender(plataforma_.ahora());
}

// Gathers what is waiting from the jobs, the emitters, the timers, the deferred messages and the
// colour scheme, in that order, and handles it as one batch. The box is unlocked before procesar,
// because a task started there creates a Ficha, which takes the same lock.
void Interfaz::atender(Instante ahora) {
  std::vector<Mensaje> m = hilos_.recoger();
  {
    std::lock_guard g(buzon_->cerrojo);
    for (auto& x : buzon_->cola) m.push_back(std::move(x));
    buzon_->cola.clear();
  }
  // With an interval of 10 and a due time of 100, attending at 104 leaves the next at 110 and
  // keeps the rhythm. Attending at 135 gives one message and moves it to 135, dropping the turns
  // missed.
  for (std::size_t i = 0; i < vencimientos_.size(); ++i)
    if (ahora >= vencimientos_[i]) {
      m.push_back(suscripcion_.temporizadores[i].mensaje);
      // Un temporizador atrasado no dispara en ráfaga.
      vencimientos_[i] = std::max(vencimientos_[i] + suscripcion_.temporizadores[i].cada, ahora);
    }
  // Messages deferred while this batch is handled wait for the next call, so a task that keeps
  // producing them cannot hold the loop here.
  for (auto& d : std::exchange(diferidos_, {})) m.push_back(std::move(d));
  // El esquema del sistema, si cambió (llega del hilo del seguidor).
  esquema_sistema_.ajustar(static_cast<bool>(suscripcion_.esquema), plataforma_);
  if (auto e = esquema_sistema_.recoger()) {
    esquema_ = *e;
    if (suscripcion_.esquema) m.push_back(suscripcion_.esquema(*e));
  }
  procesar(std::move(m));
  // This request comes from an event that changed a control and may alter the layers, so it also
  // lays out again. proximo_dibujo_, set while drawing, only repaints.
  if (redibujo_en_ && ahora >= *redibujo_en_) {
    redibujo_en_.reset();
    maquetado_ = false;
    sucio_ = true;
  }
  if (proximo_dibujo_ && ahora >= *proximo_dibujo_) {
    proximo_dibujo_.reset();
    sucio_ = true;
  }
}

// An empty result means nothing is timed and the loop can sleep until it is woken. Deferred
// messages give the earliest possible instant, so it does not sleep at all.
std::optional<Instante> Interfaz::proximo_despertar() const {
  std::optional<Instante> r = redibujo_en_;
  auto menor = [&r](Instante t) {
    if (!r || t < *r) r = t;
  };
  if (proximo_dibujo_) menor(*proximo_dibujo_);
  for (Instante t : vencimientos_) menor(t);
  if (!diferidos_.empty()) menor(Instante::min());
  return r;
}

void Interfaz::dibujar(dibujo::Renderizador& r) {
  renderizador_ = &r;
  maquetar();
  Contexto cx = contexto();
  dibujo::PilaCapas& pila = r.pila();
  pila.reiniciar({0, 0, tamano_.ancho, tamano_.alto});
  std::vector<std::shared_ptr<const dibujo::ParrafoMaquetado>> vivos;
  Pintor p(pila, &vivos);
  Heredado h{tema_.paleta.texto};
  bool tapado = false;
  // If the pointer is over any layer, the main view is drawn without a cursor, in line with how
  // suceso shares out the events.
  for (std::size_t i = 0; i < capas_.size(); ++i)
    if (cursor_.posicion && capas_[i]->encima(nodos_capas_[i], *cursor_.posicion)) tapado = true;
  if (raiz_) raiz_.widget().dibujar(cx, arbol_, nodo_, p, h, tapado ? Cursor{} : cursor_);
  // Drawn from first to last, so the last one ends on top; suceso asks them in the opposite order.
  for (std::size_t i = 0; i < capas_.size(); ++i) {
    p.abrir_capa({0, 0, tamano_.ancho, tamano_.alto});
    capas_[i]->dibujar(cx, nodos_capas_[i], p, h, cursor_);
    p.cerrar_capa();
  }
  // Keeps this frame's paragraphs until the next one is built, even if the text cache drops them.
  vivos_ = std::move(vivos);
  proximo_dibujo_ = cx.proximo_dibujo;
  // El método de entrada sigue a la entrada enfocada.
  if (cx.area_ime != area_ime_ || ime_activo_ != cx.area_ime.has_value()) {
    area_ime_ = cx.area_ime;
    ime_activo_ = cx.area_ime.has_value();
    plataforma_.entrada_de_texto(area_ime_);
  }
  // Lo que este cuadro no usó ya no se ve.
  textos_.recortar();
  sucio_ = false;
  ++dibujos_;
}

void Interfaz::recorrer(const Visitante& v) {
  maquetar();
  if (raiz_) raiz_.widget().recorrer(arbol_, nodo_, v);
  for (std::size_t i = 0; i < capas_.size(); ++i) capas_[i]->recorrer(nodos_capas_[i], v);
}

void Interfaz::enfocar(const std::string& id) {
  maquetar();
  if (!raiz_) return;
  // Goes through all the inputs, not just the one sought, to take the focus away from the others.
  // An id that is not in the view therefore leaves none focused. One that already had it keeps its
  // cursor.
  raiz_.widget().recorrer(arbol_, nodo_, [&](const InfoWidget& i) {
    if (i.tipo != "entrada" || !i.arbol || !i.arbol->estado) return;
    auto& st = i.arbol->de<EstadoEntradaTexto>();
    const bool este = i.id && *i.id == id;
    if (este && !st.enfocada) {
      st.enfocada = true;
      st.cursor = std::string::npos;  // al final: lo ajusta la maquetación
      st.valor_visto.clear();
      st.desde = plataforma_.ahora();
    } else if (!este && st.enfocada) {
      st.enfocada = false;
    }
  });
  maquetado_ = false;
  sucio_ = true;
}

}  // namespace telar
