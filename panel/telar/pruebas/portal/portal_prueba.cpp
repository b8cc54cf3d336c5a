// Un portal del escritorio de prueba: en el bus que se le dé toma el nombre
// org.freedesktop.portal.Desktop y sirve Settings.Read y Settings.ReadOne del
// color-scheme de org.freedesktop.appearance, que cambia cuando se le ordena
// por la entrada estándar, avisando con SettingChanged como el de verdad.
//
//   telar-portal-prueba DIRECCION [--valor N] [--sin-readone]
//
// --sin-readone hace de portal viejo, que solo tiene Read. Órdenes, una por
// línea:
//   u N      el valor pasa a ser el entero sin signo N
//   s TEXTO  el valor pasa a ser una cadena (un valor que no se entiende)
// Escribe "listo" cuando tiene el nombre y "fijado" cuando el aviso de cada
// orden ya salió hacia el bus. Termina al cerrarse la entrada o el bus.
#include <dbus/dbus.h>
#include <poll.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <variant>

namespace {

constexpr const char* kNombre = "org.freedesktop.portal.Desktop";
constexpr const char* kRuta = "/org/freedesktop/portal/desktop";
constexpr const char* kAjustes = "org.freedesktop.portal.Settings";
constexpr const char* kEspacio = "org.freedesktop.appearance";
constexpr const char* kClave = "color-scheme";

using Valor = std::variant<dbus_uint32_t, std::string>;

[[noreturn]] void fallar(const std::string& que) {
  std::fprintf(stderr, "portal de prueba: %s\n", que.c_str());
  std::exit(1);
}

// El valor dentro de una variante; con `doble`, dentro de dos (como Read).
void anadir_valor(DBusMessageIter* it, const Valor& v, bool doble) {
  DBusMessageIter fuera, dentro;
  const bool entero = std::holds_alternative<dbus_uint32_t>(v);
  const char* firma = entero ? DBUS_TYPE_UINT32_AS_STRING : DBUS_TYPE_STRING_AS_STRING;
  DBusMessageIter* donde = it;
  if (doble) {
    dbus_message_iter_open_container(it, DBUS_TYPE_VARIANT, DBUS_TYPE_VARIANT_AS_STRING, &fuera);
    donde = &fuera;
  }
  dbus_message_iter_open_container(donde, DBUS_TYPE_VARIANT, firma, &dentro);
  if (entero) {
    const dbus_uint32_t u = std::get<dbus_uint32_t>(v);
    dbus_message_iter_append_basic(&dentro, DBUS_TYPE_UINT32, &u);
  } else {
    const char* s = std::get<std::string>(v).c_str();
    dbus_message_iter_append_basic(&dentro, DBUS_TYPE_STRING, &s);
  }
  dbus_message_iter_close_container(donde, &dentro);
  if (doble) dbus_message_iter_close_container(it, &fuera);
}

DBusMessage* contestar(DBusMessage* m, const Valor& valor, bool sin_readone) {
  const bool read_one = dbus_message_is_method_call(m, kAjustes, "ReadOne");
  const bool read = dbus_message_is_method_call(m, kAjustes, "Read");
  if ((!read && !read_one) || (read_one && sin_readone))
    return dbus_message_new_error(m, DBUS_ERROR_UNKNOWN_METHOD, "método desconocido");
  const char* espacio = nullptr;
  const char* clave = nullptr;
  DBusError e;
  dbus_error_init(&e);
  if (!dbus_message_get_args(m, &e, DBUS_TYPE_STRING, &espacio, DBUS_TYPE_STRING, &clave, DBUS_TYPE_INVALID)) {
    dbus_error_free(&e);
    return dbus_message_new_error(m, DBUS_ERROR_INVALID_ARGS, "argumentos");
  }
  if (std::strcmp(espacio, kEspacio) != 0 || std::strcmp(clave, kClave) != 0)
    return dbus_message_new_error(m, "org.freedesktop.portal.Error.NotFound", "no existe");
  DBusMessage* r = dbus_message_new_method_return(m);
  DBusMessageIter it;
  dbus_message_iter_init_append(r, &it);
  anadir_valor(&it, valor, read);
  return r;
}

void avisar(DBusConnection* c, const Valor& valor) {
  DBusMessage* s = dbus_message_new_signal(kRuta, kAjustes, "SettingChanged");
  DBusMessageIter it;
  dbus_message_iter_init_append(s, &it);
  const char* espacio = kEspacio;
  const char* clave = kClave;
  dbus_message_iter_append_basic(&it, DBUS_TYPE_STRING, &espacio);
  dbus_message_iter_append_basic(&it, DBUS_TYPE_STRING, &clave);
  anadir_valor(&it, valor, false);
  dbus_connection_send(c, s, nullptr);
  dbus_message_unref(s);
  dbus_connection_flush(c);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) fallar("uso: telar-portal-prueba DIRECCION [--valor N] [--sin-readone]");
  Valor valor = dbus_uint32_t{0};
  bool sin_readone = false;
  for (int i = 2; i < argc; ++i) {
    if (std::strcmp(argv[i], "--sin-readone") == 0) sin_readone = true;
    else if (std::strcmp(argv[i], "--valor") == 0 && i + 1 < argc) valor = static_cast<dbus_uint32_t>(std::strtoul(argv[++i], nullptr, 10));
    else fallar(std::string("argumento desconocido: ") + argv[i]);
  }
  DBusError e;
  dbus_error_init(&e);
  DBusConnection* c = dbus_connection_open_private(argv[1], &e);
  if (!c || !dbus_bus_register(c, &e)) fallar(std::string("no se pudo conectar: ") + (e.message ? e.message : "?"));
  dbus_connection_set_exit_on_disconnect(c, FALSE);
  // Si otro portal aún tiene el nombre (uno que acaba de irse y el bus no
  // lo ha notado), se espera en la cola a que llegue NameAcquired.
  bool listo = false;
  auto dar_listo = [&listo] {
    if (listo) return;
    listo = true;
    std::printf("listo\n");
    std::fflush(stdout);
  };
  const int r = dbus_bus_request_name(c, kNombre, 0, &e);
  if (r == DBUS_REQUEST_NAME_REPLY_PRIMARY_OWNER) dar_listo();
  else if (r != DBUS_REQUEST_NAME_REPLY_IN_QUEUE) fallar("no se pudo pedir el nombre del portal");

  int fd = -1;
  dbus_connection_get_unix_fd(c, &fd);
  std::string entrada;
  while (true) {
    dbus_connection_read_write(c, 0);
    while (DBusMessage* m = dbus_connection_pop_message(c)) {
      const char* nombre = nullptr;
      if (dbus_message_is_signal(m, DBUS_INTERFACE_DBUS, "NameAcquired") &&
          dbus_message_get_args(m, nullptr, DBUS_TYPE_STRING, &nombre, DBUS_TYPE_INVALID) &&
          std::strcmp(nombre, kNombre) == 0)
        dar_listo();
      if (dbus_message_get_type(m) == DBUS_MESSAGE_TYPE_METHOD_CALL) {
        DBusMessage* r = contestar(m, valor, sin_readone);
        dbus_connection_send(c, r, nullptr);
        dbus_message_unref(r);
      }
      dbus_message_unref(m);
    }
    dbus_connection_flush(c);
    if (!dbus_connection_get_is_connected(c)) break;
    pollfd p[2] = {{fd, POLLIN, 0}, {0, POLLIN, 0}};
    if (::poll(p, 2, -1) < 0) continue;
    if (p[1].revents == 0) continue;
    char b[256];
    const ssize_t n = ::read(0, b, sizeof b);
    if (n <= 0) break;
    entrada.append(b, static_cast<std::size_t>(n));
    for (std::size_t fin; (fin = entrada.find('\n')) != std::string::npos;) {
      const std::string linea = entrada.substr(0, fin);
      entrada.erase(0, fin + 1);
      if (linea.rfind("u ", 0) == 0) valor = static_cast<dbus_uint32_t>(std::strtoul(linea.c_str() + 2, nullptr, 10));
      else if (linea.rfind("s ", 0) == 0) valor = linea.substr(2);
      else fallar("orden desconocida: " + linea);
      avisar(c, valor);
      std::printf("fijado\n");
      std::fflush(stdout);
    }
  }
  dbus_connection_close(c);
  dbus_connection_unref(c);
  return 0;
}
