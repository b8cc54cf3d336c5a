#include <fcntl.h>
#include <linux/futex.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/stat.h>
#include <unistd.h>

#include <asio/post.hpp>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstring>
#include <mutex>
#include <system_error>
#include <thread>

#include "canal/anillo.hpp"
#include "canal/extremo_de_red.hpp"
#include "canal/paquetes.hpp"
#include "kit/espera.hpp"
#include "kit/listos.hpp"
#include "tavro_windows/hilo.hpp"
#include "tavro_windows/textos.hpp"

namespace tavro::canal {

namespace {

// Lo mismo que la cola de cada lado: un productor rápido espera en vez de
// hacer crecer la memoria.
constexpr std::size_t EN_ANILLO = 256;
using AnilloDePaquetes = Anillo<proto::Bytes, EN_ANILLO>;

// Un punto donde duerme una tarea del runtime y que un hilo de la tubería
// despierta. El hilo solo avisa si la tarea dijo que iba a dormir: en pleno
// flujo la tarea no duerme nunca y no hay ningún aviso que pagar.
struct Despertador {
  explicit Despertador(const kit::Ejecutor& e) : espera(e) {}
  kit::Espera espera;  // solo la toca el hilo del runtime
  std::atomic<bool> duerme{false};
};

// Un contador en el que duerme un hilo de la tubería hasta que otro lo
// cambia. Es un futex a secas: std::atomic::wait da antes vueltas con
// sched_yield, que en un ping son llamadas al sistema de más; y tocarlo no
// llama al sistema si nadie duerme.
class Senal {
 public:
  std::uint32_t ver() const { return n_.load(std::memory_order_acquire); }
  // Del único hilo que duerme en ella: vuelve cuando el contador ya no es `visto`
  // (o antes, sin motivo; quien espera vuelve a mirar).
  void esperar(std::uint32_t visto) {
    duerme_.store(true);
    std::atomic_thread_fence(std::memory_order_seq_cst);
    if (n_.load() == visto)
      ::syscall(SYS_futex, reinterpret_cast<std::uint32_t*>(&n_), FUTEX_WAIT_PRIVATE, visto, nullptr, nullptr, 0);
    duerme_.store(false);
  }
  void tocar() {
    n_.fetch_add(1, std::memory_order_release);
    std::atomic_thread_fence(std::memory_order_seq_cst);
    if (duerme_.load())
      ::syscall(SYS_futex, reinterpret_cast<std::uint32_t*>(&n_), FUTEX_WAKE_PRIVATE, INT_MAX, nullptr, nullptr, 0);
  }

 private:
  static_assert(sizeof(std::atomic<std::uint32_t>) == sizeof(std::uint32_t) &&
                std::atomic<std::uint32_t>::is_always_lock_free);
  std::atomic<std::uint32_t> n_{0};
  std::atomic<bool> duerme_{false};
};

// Lo que comparten el extremo, sus dos tareas en el runtime y sus dos hilos.
// Los hilos no tienen referencia propia: el estado los para y los espera al
// destruirse, así que nunca lo sobreviven.
class Estado : public std::enable_shared_from_this<Estado> {
 public:
  Estado(const kit::Ejecutor& e, int fd) : ejecutor_(e), fd_(fd), lectora_(e), escritora_(e) {}
  ~Estado() {
    {
      std::lock_guard g(m_aviso_);
      puede_avisar_ = false;
    }
    parar_.store(true);
    // Despierta al hilo que esté dentro de recv o send: el otro extremo ve el
    // final, como cuando termina el proceso.
    ::shutdown(fd_, SHUT_RDWR);
    sacados_.tocar();
    metidos_.tocar();
    if (lector_.joinable()) lector_.join();
    if (escritor_.joinable()) escritor_.join();
    ::close(fd_);
  }
  Estado(const Estado&) = delete;
  Estado& operator=(const Estado&) = delete;

  Hecho arrancar() {
    try {
      lector_ = std::thread([this] {
        windows::nombrar_hilo_actual("tavro-tun-lee");
        leer();
      });
      escritor_ = std::thread([this] {
        windows::nombrar_hilo_actual("tavro-tun-esc");
        escribir();
      });
      return {};
    } catch (const std::system_error& e) {
      return Error::sistema(e.code().message(), Categoria::otra, e.code().value());
    }
  }

  kit::Tarea<void> pasar_entrada(kit::Emisor<proto::Bytes> cola);
  kit::Tarea<void> pasar_salida(kit::Receptor<proto::Bytes> cola);

 private:
  // Del hilo: despierta a la tarea si duerme o va a dormir.
  void avisar(Despertador Estado::*d) {
    std::atomic_thread_fence(std::memory_order_seq_cst);
    if (!(this->*d).duerme.exchange(false)) return;
    std::lock_guard g(m_aviso_);
    if (!puede_avisar_) return;
    // Lo que despierte se sirve en este turno: el paquete llega al envío
    // sin más vueltas del bucle.
    asio::post(ejecutor_, [w = weak_from_this(), d] {
      if (auto e = w.lock()) kit::atender(e->ejecutor_, [&] { ((*e).*d).espera.avisar(); });
    });
  }

  // De la tarea: duerme salvo que `listo` ya se cumpla. El aviso del hilo no
  // se pierde: la marca se pone antes de volver a mirar.
  template <class Listo>
  kit::Tarea<bool> dormir(Despertador Estado::*d, Listo listo) {
    auto& des = this->*d;
    des.duerme.store(true);
    std::atomic_thread_fence(std::memory_order_seq_cst);
    if (listo()) {
      des.duerme.store(false);
      co_return true;
    }
    co_return static_cast<bool>(co_await des.espera.esperar());
  }

  void leer();
  void escribir();
  bool escribir_todo(std::span<const std::uint8_t> datos);
  // Del hilo lector: espera a que el runtime saque algo del anillo lleno.
  bool esperar_hueco();
  void fin_de_escritura();

  kit::Ejecutor ejecutor_;
  int fd_;
  std::atomic<bool> parar_{false};
  std::mutex m_aviso_;
  bool puede_avisar_ = true;

  // Del monitor al runtime.
  AnilloDePaquetes entrada_;
  std::atomic<bool> fin_lectura_{false};
  Senal sacados_;  // cambia cada vez que el runtime hace hueco
  Despertador lectora_;

  // Del runtime al monitor.
  AnilloDePaquetes salida_;
  std::atomic<bool> salida_cerrada_{false};  // no llegará nada más que lo que haya
  std::atomic<bool> descartar_{false};       // un paquete de más: terminar sin escribir el lote
  std::atomic<bool> fin_escritura_{false};
  Senal metidos_;  // cambia cada vez que el runtime mete o cierra
  Despertador escritora_;
  kit::Receptor<proto::Bytes>* cola_de_salida_ = nullptr;  // solo la toca el hilo del runtime

  std::thread lector_, escritor_;
};

// El hilo lector: el lector de registros de siempre, con su búfer de 256 KiB,
// pero con lecturas que bloquean en su hilo. Cada lectura deja en el anillo
// todos los registros enteros que trajo y avisa una vez.
void Estado::leer() {
  std::vector<std::uint8_t> bufer(BUFER_DEL_LECTOR);
  std::size_t desde = 0, hasta = 0;
  for (;;) {
    bool metido = false;
    while (hasta - desde >= 2) {
      const std::size_t largo = static_cast<std::size_t>(bufer[desde] << 8 | bufer[desde + 1]);
      if (hasta - desde - 2 < largo) break;
      proto::Bytes p(bufer.begin() + static_cast<std::ptrdiff_t>(desde + 2),
                     bufer.begin() + static_cast<std::ptrdiff_t>(desde + 2 + largo));
      desde += 2 + largo;
      while (!entrada_.meter(p)) {
        if (metido) avisar(&Estado::lectora_);
        metido = false;
        if (!esperar_hueco()) return;
      }
      metido = true;
    }
    if (metido) avisar(&Estado::lectora_);
    // Lo que queda es el principio de un registro (como mucho 65536 bytes):
    // al principio del búfer, para que quepa entero.
    if (desde > 0) {
      std::memmove(bufer.data(), bufer.data() + desde, hasta - desde);
      hasta -= desde;
      desde = 0;
    }
    ssize_t n;
    do {
      n = ::recv(fd_, bufer.data() + hasta, bufer.size() - hasta, 0);
    } while (n < 0 && errno == EINTR && !parar_.load());
    // El final, también a medio registro, y cualquier error terminan la lectura.
    if (n <= 0 || parar_.load()) break;
    hasta += static_cast<std::size_t>(n);
  }
  fin_lectura_.store(true);
  avisar(&Estado::lectora_);
}

bool Estado::esperar_hueco() {
  for (;;) {
    const auto visto = sacados_.ver();
    if (parar_.load()) return false;
    if (!entrada_.lleno()) return true;
    sacados_.esperar(visto);
  }
}

// La tarea lectora del runtime: pasa lo del anillo a la cola del bucle.
kit::Tarea<void> Estado::pasar_entrada(kit::Emisor<proto::Bytes> cola) {
  for (;;) {
    bool sacado = false;
    while (auto p = entrada_.sacar()) {
      sacado = true;
      if (cola.llena()) {
        sacados_.tocar();
        sacado = false;
        const auto puesto = co_await cola.enviar(std::move(*p));
        if (puesto.cancelada() || !*puesto) co_return;
      } else if (cola.intentar_enviar(std::move(*p)) != kit::Envio::enviado) {
        co_return;
      }
    }
    if (sacado) sacados_.tocar();
    if (fin_lectura_.load()) {
      if (entrada_.vacio()) co_return;
      continue;
    }
    if (!co_await dormir(&Estado::lectora_, [this] { return !entrada_.vacio() || fin_lectura_.load(); }))
      co_return;
  }
}

// El hilo escritor: el escritor por lotes de siempre sobre el anillo.
void Estado::escribir() {
  Lote lote;
  for (;;) {
    std::optional<proto::Bytes> p;
    for (;;) {
      const auto visto = metidos_.ver();
      if (parar_.load() || descartar_.load()) return fin_de_escritura();
      // El cierre se mira antes que el anillo: lo metido antes de cerrar se ve.
      const bool cerrada = salida_cerrada_.load();
      if ((p = salida_.sacar())) break;
      if (cerrada) return fin_de_escritura();
      metidos_.esperar(visto);
    }
    if (!lote.anadir(*p).ok()) return fin_de_escritura();
    // Solo lo que ya está en el anillo: juntar nunca hace esperar a un paquete.
    while (lote.admite_otro()) {
      auto otro = salida_.sacar();
      if (!otro) break;
      if (!lote.anadir(*otro).ok()) return fin_de_escritura();
    }
    avisar(&Estado::escritora_);
    if (descartar_.load()) return fin_de_escritura();
    if (!escribir_todo(lote.bytes())) return fin_de_escritura();
    lote.vaciar();
  }
}

bool Estado::escribir_todo(std::span<const std::uint8_t> datos) {
  while (!datos.empty()) {
    const ssize_t n = ::send(fd_, datos.data(), datos.size(), MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR && !parar_.load()) continue;
    if (n <= 0) return false;
    datos = datos.subspan(static_cast<std::size_t>(n));
  }
  return true;
}

// El escritor terminó: quien escriba después ve la cola cerrada sin esperar
// (la cierra el hilo del runtime; el hilo solo se lo pide).
void Estado::fin_de_escritura() {
  fin_escritura_.store(true);
  std::lock_guard g(m_aviso_);
  if (!puede_avisar_) return;
  asio::post(ejecutor_, [w = weak_from_this()] {
    if (auto e = w.lock()) {
      kit::atender(e->ejecutor_, [&] {
        if (e->cola_de_salida_) e->cola_de_salida_->cerrar();
        e->escritora_.espera.avisar();
      });
    }
  });
}

// La tarea escritora del runtime: pasa lo de la cola al anillo del hilo.
kit::Tarea<void> Estado::pasar_salida(kit::Receptor<proto::Bytes> cola) {
  cola_de_salida_ = &cola;
  struct AlSalir {
    Estado& e;
    ~AlSalir() {
      e.cola_de_salida_ = nullptr;
      e.salida_cerrada_.store(true);
      e.metidos_.tocar();
    }
  } al_salir{*this};
  for (;;) {
    auto x = cola.intentar();
    if (!x) {
      auto siguiente = co_await cola.recibir();
      if (siguiente.cancelada()) co_return;
      x.emplace(std::move(*siguiente));
    }
    // Todos los emisores se fueron: el hilo escribe lo que tenga y termina.
    if (!*x || fin_escritura_.load()) co_return;
    // Cada paquete que la cola ya tiene entra en el anillo, y el hilo se
    // despierta una sola vez por tanda.
    for (;;) {
      proto::Bytes& p = **x;
      if (p.size() > PAQUETE_MAXIMO) {
        descartar_.store(true);
        co_return;
      }
      while (!salida_.meter(p)) {
        metidos_.tocar();
        if (!co_await dormir(&Estado::escritora_, [this] { return !salida_.lleno() || fin_escritura_.load(); }))
          co_return;
        if (fin_escritura_.load()) co_return;
      }
      x = cola.intentar();
      if (!x) break;
      if (!*x) co_return;
    }
    metidos_.tocar();
  }
}

// Cada tarea guarda el estado en su marco: la tarea corre después de que la
// pida quien la lanza, y el extremo ya puede no estar.
kit::Tarea<void> entrada_de(std::shared_ptr<Estado> e, kit::Emisor<proto::Bytes> cola) {
  co_await e->pasar_entrada(std::move(cola));
}
kit::Tarea<void> salida_de(std::shared_ptr<Estado> e, kit::Receptor<proto::Bytes> cola) {
  co_await e->pasar_salida(std::move(cola));
}

class ExtremoEnHilos final : public ExtremoDeRed {
 public:
  explicit ExtremoEnHilos(std::shared_ptr<Estado> e) : e_(std::move(e)) {}
  kit::Tarea<void> leer_paquetes(kit::Emisor<proto::Bytes> cola) override { return entrada_de(e_, std::move(cola)); }
  kit::Tarea<void> escribir_lotes(kit::Receptor<proto::Bytes> cola) override { return salida_de(e_, std::move(cola)); }

 private:
  std::shared_ptr<Estado> e_;
};

}  // namespace

Resultado<std::shared_ptr<ExtremoDeRed>> extremo_de_red(const kit::Ejecutor& ejecutor, windows::Handle handle) {
  struct stat st {};
  if (::fstat(handle.fd(), &st) != 0) return Error::de_errno(errno);
  // Un FIFO es una tubería de un solo sentido: no sirve para un canal dúplex.
  if (!S_ISSOCK(st.st_mode))
    return Error::mensaje(std::string(windows::textos::NO_ES_TUBERIA), Categoria::entrada_invalida);
  // Los hilos esperan dentro de recv y send: el descriptor bloquea.
  const int banderas = ::fcntl(handle.fd(), F_GETFL);
  if (banderas < 0 || ::fcntl(handle.fd(), F_SETFL, banderas & ~O_NONBLOCK) != 0) return Error::de_errno(errno);
  auto estado = std::make_shared<Estado>(ejecutor, static_cast<int>(handle.soltar()));
  TAVRO_COMPROBAR(estado->arrancar());
  return std::shared_ptr<ExtremoDeRed>(std::make_shared<ExtremoEnHilos>(std::move(estado)));
}

}  // namespace tavro::canal
