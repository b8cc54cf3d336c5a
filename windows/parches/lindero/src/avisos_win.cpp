// Los avisos de cambios de red en Windows: NotifyUnicastIpAddressChange y
// NotifyRouteChange2. Windows llama en sus propios hilos; la llamada solo
// deja un aviso al runtime (asio::post, que no espera) y el runtime lo pone
// en la cola del actor.

#include <winsock2.h>
#include <ws2tcpip.h>
#include <iphlpapi.h>
#include <netioapi.h>

#include <map>
#include <memory>
#include <string>

#include "lindero/netmon.hpp"
#include "lindero/registro.hpp"
#include "sistema.hpp"

namespace lindero::netmon {

namespace {

constexpr const char* DESTINO = "lindero::netmon::windows";

// Lo que vive en el hilo del runtime: el emisor de la cola del actor.
struct Puente {
  kit::Emisor<Aviso> emisor;
  void avisar(const char* que) {
    const auto r = emisor.intentar_enviar(Aviso{});
    if (r == kit::Envio::enviado) return;
    registrar(Nivel::aviso, DESTINO,
              std::string("unable to send: ") + que + ": " + (r == kit::Envio::llena ? "Full(..)" : "Closed(..)"));
  }
};

// El contexto que recibe Windows: copia el puente al runtime y nada más.
struct Contexto {
  kit::Ejecutor ejecutor;
  std::shared_ptr<Puente> puente;
  const char* que;
  void operator()() const {
    asio::post(ejecutor, [p = puente, q = que] { p->avisar(q); });
  }
};

void WINAPI entrada_de_aviso(PVOID contexto, PVOID, MIB_NOTIFICATION_TYPE) {
  if (contexto) (*static_cast<const Contexto*>(contexto))();
}
void WINAPI entrada_de_direccion(PVOID contexto, PMIB_UNICASTIPADDRESS_ROW fila, MIB_NOTIFICATION_TYPE tipo) {
  entrada_de_aviso(contexto, fila, tipo);
}
void WINAPI entrada_de_ruta(PVOID contexto, PMIB_IPFORWARD_ROW2 fila, MIB_NOTIFICATION_TYPE tipo) {
  entrada_de_aviso(contexto, fila, tipo);
}

tavro::Error error_win32(DWORD codigo) {
  return tavro::Error::mensaje("win32").sobre(udp::detalle::error_de_codigo(static_cast<std::int64_t>(codigo)));
}

class RegistroWindows final : public RegistroAvisos {
 public:
  std::map<HANDLE, std::unique_ptr<Contexto>> unicast, rutas;
  ~RegistroWindows() override { anular(); }

  void anular() {
    anular_tabla(unicast, "unregistering unicast callback");
    anular_tabla(rutas, "unregistering route callback");
  }

 private:
  // Una anulación que falla deja su contexto vivo para siempre: Windows
  // podría seguir llamando con él.
  static void anular_tabla(std::map<HANDLE, std::unique_ptr<Contexto>>& tabla, const char* texto) {
    for (auto it = tabla.begin(); it != tabla.end();) {
      registrar(Nivel::traza, DESTINO, texto);
      if (::CancelMibChangeNotify2(it->first) == NO_ERROR) {
        it = tabla.erase(it);
      } else {
        (void)it->second.release();
        it = tabla.erase(it);
      }
    }
  }
};

}  // namespace

tavro::Resultado<std::unique_ptr<RegistroAvisos>> registrar_avisos(const kit::Ejecutor& ejecutor,
                                                                   kit::Emisor<Aviso> emisor) {
  auto puente = std::make_shared<Puente>(Puente{std::move(emisor)});
  auto registro = std::make_unique<RegistroWindows>();

  registrar(Nivel::traza, DESTINO, "registering unicast callback");
  auto c1 = std::make_unique<Contexto>(Contexto{ejecutor, puente, "unicast change notification"});
  HANDLE h1 = nullptr;
  if (const DWORD r = ::NotifyUnicastIpAddressChange(AF_UNSPEC, entrada_de_direccion, c1.get(), FALSE, &h1); r != NO_ERROR)
    return error_win32(r);
  registro->unicast.emplace(h1, std::move(c1));

  registrar(Nivel::traza, DESTINO, "registering route change callback");
  auto c2 = std::make_unique<Contexto>(Contexto{ejecutor, puente, "route change notification"});
  HANDLE h2 = nullptr;
  if (const DWORD r = ::NotifyRouteChange2(AF_UNSPEC, entrada_de_ruta, c2.get(), FALSE, &h2); r != NO_ERROR)
    return error_win32(r);  // el registro se va y anula lo ya hecho
  registro->rutas.emplace(h2, std::move(c2));
  return std::unique_ptr<RegistroAvisos>(std::move(registro));
}

}  // namespace lindero::netmon
