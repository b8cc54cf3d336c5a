// El esquema de color en Linux: el color-scheme de org.freedesktop.appearance
// que da el portal del escritorio por el bus de sesión (libdbus). El
// seguidor vive en un hilo con su propia conexión privada y su propio bucle
// de poll: no comparte nada con el hilo de la ventana más que lo que le
// entrega, y se para al instante por un tubo, sin esperar al bus.
#include <dbus/dbus.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <thread>

#include "telar/esquema_sistema.hpp"
#include "telar/registro.hpp"

namespace telar {

namespace {

constexpr const char* kPortal = "org.freedesktop.portal.Desktop";
constexpr const char* kRuta = "/org/freedesktop/portal/desktop";
constexpr const char* kAjustes = "org.freedesktop.portal.Settings";
constexpr const char* kEspacio = "org.freedesktop.appearance";
constexpr const char* kClave = "color-scheme";
constexpr const char* kRegla =
    "type='signal',sender='org.freedesktop.portal.Desktop',path='/org/freedesktop/portal/desktop',"
    "interface='org.freedesktop.portal.Settings',member='SettingChanged',"
    "arg0='org.freedesktop.appearance',arg1='color-scheme'";
// Un portal que aparece cuando ya se escuchaba (sin arranque a petición, el
// escritorio lo arranca cuando quiere) trae su propio valor: se vuelve a leer.
constexpr const char* kReglaDueno =
    "type='signal',sender='org.freedesktop.DBus',path='/org/freedesktop/DBus',interface='org.freedesktop.DBus',"
    "member='NameOwnerChanged',arg0='org.freedesktop.portal.Desktop'";

// Lo que tarda como mucho una lectura suelta: el portal puede arrancar a
// petición, y con la máquina cargada eso no es inmediato.
constexpr std::chrono::seconds kPlazoLectura{10};

// Un escritorio sin portal es corriente: se dice una vez por proceso, no en
// cada lectura ni en cada seguidor.
void avisar_una_vez(const std::string& linea, const char* despues = "el esquema de color queda claro") {
  static std::atomic<bool> dicho{false};
  if (!dicho.exchange(true)) registrar(linea + ": " + despues);
}

EsquemaColor de_valor(std::uint32_t v) { return v == 1 ? EsquemaColor::Oscuro : EsquemaColor::Claro; }

// El valor, abriendo las variantes que lo envuelvan: ReadOne lo da en una, y
// Read (el de los portales viejos) en una variante dentro de otra. Lo que no
// es un entero sin signo no se entiende.
std::optional<std::uint32_t> entero_de(DBusMessageIter it) {
  for (int i = 0; i < 4; ++i) {
    const int tipo = dbus_message_iter_get_arg_type(&it);
    if (tipo == DBUS_TYPE_UINT32) {
      dbus_uint32_t u = 0;
      dbus_message_iter_get_basic(&it, &u);
      return u;
    }
    if (tipo != DBUS_TYPE_VARIANT) return std::nullopt;
    DBusMessageIter dentro;
    dbus_message_iter_recurse(&it, &dentro);
    it = dentro;
  }
  return std::nullopt;
}

EsquemaColor esquema_de(DBusMessageIter it) {
  const auto v = entero_de(it);
  if (!v) avisar_una_vez("el portal del escritorio da un color-scheme que no es un entero");
  return v ? de_valor(*v) : EsquemaColor::Claro;
}

// SettingChanged (espacio, clave, valor) del color-scheme; la regla ya filtra,
// pero un mensaje del bus se comprueba igual.
std::optional<EsquemaColor> de_senal(DBusMessage* m) {
  if (!dbus_message_is_signal(m, kAjustes, "SettingChanged")) return std::nullopt;
  DBusMessageIter it;
  if (!dbus_message_iter_init(m, &it)) return std::nullopt;
  const char* textos[2] = {nullptr, nullptr};
  for (auto& t : textos) {
    if (dbus_message_iter_get_arg_type(&it) != DBUS_TYPE_STRING) return std::nullopt;
    dbus_message_iter_get_basic(&it, &t);
    if (!dbus_message_iter_next(&it)) return std::nullopt;
  }
  if (std::strcmp(textos[0], kEspacio) != 0 || std::strcmp(textos[1], kClave) != 0) return std::nullopt;
  return esquema_de(it);
}

// NameOwnerChanged del portal con un dueño nuevo.
bool llega_portal(DBusMessage* m) {
  if (!dbus_message_is_signal(m, DBUS_INTERFACE_DBUS, "NameOwnerChanged") || !dbus_message_has_sender(m, DBUS_SERVICE_DBUS))
    return false;
  const char* nombre = nullptr;
  const char* antes = nullptr;
  const char* ahora = nullptr;
  DBusError e;
  dbus_error_init(&e);
  const bool ok = dbus_message_get_args(m, &e, DBUS_TYPE_STRING, &nombre, DBUS_TYPE_STRING, &antes, DBUS_TYPE_STRING,
                                        &ahora, DBUS_TYPE_INVALID);
  dbus_error_free(&e);
  return ok && std::strcmp(nombre, kPortal) == 0 && *ahora != '\0';
}

std::string direccion_del_bus(const OrigenEsquema& o) {
  if (!o.bus.empty()) return o.bus;
  if (const char* d = std::getenv("DBUS_SESSION_BUS_ADDRESS"); d && *d) return d;
  // Sin la variable, el bus del usuario donde lo deja systemd. libdbus, solo,
  // arrancaría uno por X11 (dbus-launch): eso no se quiere.
  if (const char* x = std::getenv("XDG_RUNTIME_DIR"); x && *x) {
    const std::string ruta = std::string(x) + "/bus";
    struct stat st{};
    if (::stat(ruta.c_str(), &st) == 0 && S_ISSOCK(st.st_mode)) {
      char* escapada = dbus_address_escape_value(ruta.c_str());
      if (!escapada) return {};
      std::string r = std::string("unix:path=") + escapada;
      dbus_free(escapada);
      return r;
    }
  }
  return {};
}

class ErrorDbus {
 public:
  ErrorDbus() { dbus_error_init(&e_); }
  ~ErrorDbus() { dbus_error_free(&e_); }
  ErrorDbus(const ErrorDbus&) = delete;
  ErrorDbus& operator=(const ErrorDbus&) = delete;
  DBusError* operator&() { return &e_; }
  std::string texto() const { return e_.message ? e_.message : "sin detalle"; }

 private:
  DBusError e_;
};

// Una conexión privada al bus: se cierra y se suelta con ella.
class Conexion {
 public:
  explicit Conexion(DBusConnection* c) : c_(c) {}
  ~Conexion() {
    dbus_connection_close(c_);
    dbus_connection_unref(c_);
  }
  Conexion(const Conexion&) = delete;
  Conexion& operator=(const Conexion&) = delete;
  DBusConnection* get() const { return c_; }

  // Escribe lo que haya que enviar y lee lo que haya llegado, sin esperar, y
  // pasa cada mensaje completo a `f`. Falso si el bus se cerró.
  template <class F>
  bool vaciar(F&& f) {
    dbus_connection_read_write(c_, 0);
    while (DBusMessage* m = dbus_connection_pop_message(c_)) {
      f(m);
      dbus_message_unref(m);
    }
    return dbus_connection_get_is_connected(c_);
  }
  short eventos() const { return static_cast<short>(POLLIN | (dbus_connection_has_messages_to_send(c_) ? POLLOUT : 0)); }

 private:
  DBusConnection* c_;
};

std::unique_ptr<Conexion> conectar(const OrigenEsquema& o) {
  dbus_threads_init_default();
  const std::string direccion = direccion_del_bus(o);
  if (direccion.empty()) {
    avisar_una_vez("sin bus de sesión");
    return nullptr;
  }
  ErrorDbus e;
  DBusConnection* c = dbus_connection_open_private(direccion.c_str(), &e);
  if (!c) {
    avisar_una_vez("no se pudo abrir el bus de sesión (" + e.texto() + ")");
    return nullptr;
  }
  auto r = std::make_unique<Conexion>(c);
  dbus_connection_set_exit_on_disconnect(c, FALSE);
  if (!dbus_bus_register(c, &e)) {
    avisar_una_vez("el bus de sesión no aceptó la conexión (" + e.texto() + ")");
    return nullptr;
  }
  return r;
}

// La lectura del color-scheme sin bloquear: se envía ReadOne y se espera su
// respuesta entre los demás mensajes. Un portal viejo no tiene ReadOne: se
// pregunta entonces con Read.
class Lectura {
 public:
  // Una lectura nueva deja sin efecto la que hubiera en curso.
  bool empezar(DBusConnection* c) {
    con_read_ = false;
    return enviar(c, "ReadOne");
  }

  // El esquema, cuando `m` es la respuesta que termina la lectura.
  std::optional<EsquemaColor> atender(DBusConnection* c, DBusMessage* m) {
    if (serie_ == 0 || dbus_message_get_reply_serial(m) != serie_) return std::nullopt;
    if (dbus_message_get_type(m) == DBUS_MESSAGE_TYPE_METHOD_RETURN) {
      serie_ = 0;
      DBusMessageIter it;
      if (!dbus_message_iter_init(m, &it)) {
        avisar_una_vez("el portal del escritorio contestó sin valor");
        return EsquemaColor::Claro;
      }
      return esquema_de(it);
    }
    if (dbus_message_get_type(m) != DBUS_MESSAGE_TYPE_ERROR) return std::nullopt;
    const char* nombre = dbus_message_get_error_name(m);
    const bool desconocido = nombre && std::strcmp(nombre, DBUS_ERROR_UNKNOWN_METHOD) == 0;
    if (desconocido && !con_read_ && enviar(c, "Read")) {
      con_read_ = true;
      return std::nullopt;
    }
    serie_ = 0;
    avisar_una_vez(std::string("el portal del escritorio no da el esquema de color (") + (nombre ? nombre : "error") + ")");
    return EsquemaColor::Claro;
  }

 private:
  bool enviar(DBusConnection* c, const char* metodo) {
    DBusMessage* m = dbus_message_new_method_call(kPortal, kRuta, kAjustes, metodo);
    if (!m) return false;
    const char* espacio = kEspacio;
    const char* clave = kClave;
    dbus_uint32_t serie = 0;
    const bool ok = dbus_message_append_args(m, DBUS_TYPE_STRING, &espacio, DBUS_TYPE_STRING, &clave, DBUS_TYPE_INVALID) &&
                    dbus_connection_send(c, m, &serie);
    dbus_message_unref(m);
    serie_ = ok ? serie : 0;
    return ok;
  }
  dbus_uint32_t serie_ = 0;
  bool con_read_ = false;
};

// Un descriptor que se cierra solo.
class Descriptor {
 public:
  explicit Descriptor(int fd = -1) : fd_(fd) {}
  ~Descriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  int get() const { return fd_; }

 private:
  int fd_;
};

class SeguidorPortal final : public SeguidorEsquema {
 public:
  SeguidorPortal(std::function<void(EsquemaColor)> al_cambiar, OrigenEsquema origen) {
    int t[2];
    if (::pipe2(t, O_CLOEXEC) != 0) {
      registrar(std::string("no se pudo seguir el esquema de color: ") + std::strerror(errno));
      al_cambiar(EsquemaColor::Claro);
      return;
    }
    leer_ = std::make_unique<Descriptor>(t[0]);
    escribir_ = std::make_unique<Descriptor>(t[1]);
    hilo_ = std::thread([this, f = std::move(al_cambiar), o = std::move(origen)] { correr(f, o); });
  }
  ~SeguidorPortal() override {
    if (!hilo_.joinable()) return;
    const char c = 1;
    while (::write(escribir_->get(), &c, 1) < 0 && errno == EINTR) {
    }
    hilo_.join();
  }
  SeguidorPortal(const SeguidorPortal&) = delete;
  SeguidorPortal& operator=(const SeguidorPortal&) = delete;

 private:
  void correr(const std::function<void(EsquemaColor)>& f, const OrigenEsquema& o) {
    auto c = conectar(o);
    int fd = -1;
    Lectura lectura;
    if (!c || !dbus_connection_get_unix_fd(c->get(), &fd)) {
      f(EsquemaColor::Claro);
      return;
    }
    // Primero la escucha y después la lectura: el bus los atiende en orden,
    // así que un cambio posterior a la lectura siempre se oye.
    dbus_bus_add_match(c->get(), kRegla, nullptr);
    dbus_bus_add_match(c->get(), kReglaDueno, nullptr);
    if (!lectura.empezar(c->get())) {
      f(EsquemaColor::Claro);
      return;
    }
    bool dado = false;
    while (true) {
      const bool vivo = c->vaciar([&](DBusMessage* m) {
        if (auto e = lectura.atender(c->get(), m)) {
          f(*e);
          dado = true;
        } else if (auto s = de_senal(m)) {
          f(*s);
          dado = true;
        } else if (llega_portal(m)) {
          lectura.empezar(c->get());
        }
      });
      if (!vivo) {
        if (!dado) f(EsquemaColor::Claro);
        avisar_una_vez("se cerró el bus de sesión", "el esquema de color ya no se sigue");
        return;
      }
      pollfd p[2] = {{fd, c->eventos(), 0}, {leer_->get(), POLLIN, 0}};
      if (::poll(p, 2, -1) < 0 && errno != EINTR) {
        registrar(std::string("el seguidor del esquema de color se para: ") + std::strerror(errno));
        return;
      }
      if (p[1].revents != 0) return;
    }
  }

  std::unique_ptr<Descriptor> leer_, escribir_;
  std::thread hilo_;
};

}  // namespace

EsquemaColor leer_esquema_sistema(const OrigenEsquema& origen) {
  auto c = conectar(origen);
  int fd = -1;
  Lectura lectura;
  if (!c || !dbus_connection_get_unix_fd(c->get(), &fd) || !lectura.empezar(c->get())) return EsquemaColor::Claro;
  const auto fin = std::chrono::steady_clock::now() + kPlazoLectura;
  while (true) {
    std::optional<EsquemaColor> r;
    const bool vivo = c->vaciar([&](DBusMessage* m) {
      if (!r) r = lectura.atender(c->get(), m);
    });
    if (r) return *r;
    if (!vivo) return EsquemaColor::Claro;
    const auto queda = std::chrono::duration_cast<std::chrono::milliseconds>(fin - std::chrono::steady_clock::now());
    if (queda.count() <= 0) {
      avisar_una_vez("el portal del escritorio no contestó");
      return EsquemaColor::Claro;
    }
    pollfd p{fd, c->eventos(), 0};
    ::poll(&p, 1, static_cast<int>(queda.count()));
  }
}

std::unique_ptr<SeguidorEsquema> seguir_esquema_sistema(std::function<void(EsquemaColor)> al_cambiar,
                                                        const OrigenEsquema& origen) {
  return std::make_unique<SeguidorPortal>(std::move(al_cambiar), origen);
}

}  // namespace telar
