// La interfaz en Windows: un adaptador de Wintun con el tipo de túnel y el
// identificador fijos, su MTU y sus direcciones por IP Helper y una sesión
// cuyos anillos se leen y escriben sin esperar. La espera de paquetes la hace
// el grupo de hilos del sistema sobre el evento de lectura de la sesión
// (asio::windows::object_handle), nunca el hilo del runtime.

#include <winsock2.h>
#include <ws2tcpip.h>
#include <windows.h>
#include <iphlpapi.h>
#include <netioapi.h>

#include <asio/steady_timer.hpp>
#include <asio/windows/object_handle.hpp>
#include <fmt/format.h>

#include <chrono>
#include <cstring>

#include "tavro_windows/errores.hpp"
#include "tavro_windows/texto.hpp"
#include "tunel/interfaz/ajustes.hpp"
#include "tunel/interfaz/interfaz.hpp"
#include "tunel/interfaz/wintun_win.hpp"

namespace tavro::interfaz {

namespace {

// {74617672-6F00-4164-6170-7461646F7230}, el IDENTIFICADOR_DEL_ADAPTADOR.
constexpr GUID GUID_DEL_ADAPTADOR = {0x74617672, 0x6F00, 0x4164, {0x61, 0x70, 0x74, 0x61, 0x64, 0x6F, 0x72, 0x30}};

// Un nombre de adaptador de Wintun cabe en MAX_ADAPTER_NAME caracteres con su NUL.
constexpr std::size_t NOMBRE_MAXIMO = 127;

// Cuánto espera un envío con el anillo lleno antes de volver a probar:
// Wintun no avisa de que haya sitio.
constexpr auto REINTENTO_DE_ENVIO = std::chrono::milliseconds(1);

Error de_win32(DWORD codigo) { return windows::error_win32(static_cast<std::int64_t>(codigo)); }

class InterfazWintun final : public InterfazVirtual {
 public:
  InterfazWintun(const kit::Ejecutor& ejecutor, std::shared_ptr<wintun::Biblioteca> b, wintun::Adaptador a,
                 std::string nombre)
      : ejecutor_(ejecutor), b_(std::move(b)), adaptador_(a), evento_(ejecutor), nombre_(std::move(nombre)) {}

  ~InterfazWintun() override {
    std::error_code ec;
    evento_.close(ec);
    if (pendiente_ != nullptr) b_->soltar_paquete_recibido(sesion_, pendiente_);
    if (sesion_ != nullptr) b_->terminar_sesion(sesion_);
    // Cerrar el adaptador lo quita del sistema.
    b_->cerrar_adaptador(adaptador_);
  }

  // Todo lo que sigue a crear el adaptador; si falla, el destructor lo quita.
  Hecho configurar(const AjustesInterfaz& ajustes) {
    NET_LUID luid{};
    b_->luid_del_adaptador(adaptador_, &luid);
    NET_IFINDEX indice = 0;
    if (const DWORD r = ::ConvertInterfaceLuidToIndex(&luid, &indice); r != NO_ERROR)
      return de_win32(r).contexto("no se encontró el índice del adaptador");
    indice_ = indice;
    for (const ADDRESS_FAMILY f : {ADDRESS_FAMILY(AF_INET6), ADDRESS_FAMILY(AF_INET)})
      TAVRO_COMPROBAR(poner_mtu(luid, f, ajustes.mtu)
                          .contexto(fmt::format("no se pudo poner la MTU {} de {}", ajustes.mtu, f == AF_INET ? "IPv4" : "IPv6")));
    TAVRO_COMPROBAR(poner_direccion(luid, ajustes.ipv6));
    if (ajustes.ipv4) TAVRO_COMPROBAR(poner_direccion(luid, *ajustes.ipv4));

    sesion_ = b_->empezar_sesion(adaptador_, wintun::CAPACIDAD_DEL_ANILLO);
    if (sesion_ == nullptr) return de_win32(::GetLastError()).contexto("no se pudo empezar la sesión de Wintun");
    // El evento es de la sesión: se espera sobre un duplicado, que el
    // object_handle puede cerrar sin tocar el de Wintun.
    HANDLE duplicado = nullptr;
    if (!::DuplicateHandle(::GetCurrentProcess(), b_->evento_de_lectura(sesion_), ::GetCurrentProcess(), &duplicado,
                           SYNCHRONIZE, FALSE, 0))
      return de_win32(::GetLastError()).contexto("no se pudo preparar la espera de paquetes");
    std::error_code ec;
    evento_.assign(duplicado, ec);
    if (ec) {
      ::CloseHandle(duplicado);
      return de_win32(static_cast<DWORD>(ec.value())).contexto("no se pudo preparar la espera de paquetes");
    }
    return {};
  }

  const std::string& nombre() const override { return nombre_; }
  std::uint32_t indice() const override { return indice_; }

  Resultado<std::optional<std::span<const std::uint8_t>>> recibir() override {
    // El paquete anterior deja de valer aquí: se devuelve su sitio al anillo.
    if (pendiente_ != nullptr) {
      b_->soltar_paquete_recibido(sesion_, pendiente_);
      pendiente_ = nullptr;
    }
    DWORD largo = 0;
    BYTE* p = b_->recibir_paquete(sesion_, &largo);
    if (p == nullptr) {
      const DWORD e = ::GetLastError();
      if (e == ERROR_NO_MORE_ITEMS) return std::optional<std::span<const std::uint8_t>>();
      return de_win32(e);
    }
    pendiente_ = p;
    return std::optional(std::span<const std::uint8_t>(p, largo));
  }

  kit::Tarea<Hecho> esperar_paquetes() override {
    std::error_code ec;
    co_await evento_.async_wait(asio::redirect_error(asio::use_awaitable, ec));
    // Cancelada al abortar los puentes: no es un error de la interfaz.
    if (ec && ec != asio::error::operation_aborted) co_return de_win32(static_cast<DWORD>(ec.value()));
    co_return Hecho{};
  }

  Resultado<bool> enviar(std::span<const std::uint8_t> paquete) override {
    BYTE* d = b_->reservar_paquete(sesion_, static_cast<DWORD>(paquete.size()));
    if (d == nullptr) {
      const DWORD e = ::GetLastError();
      if (e == ERROR_BUFFER_OVERFLOW) return false;
      return de_win32(e);
    }
    std::memcpy(d, paquete.data(), paquete.size());
    b_->enviar_paquete(sesion_, d);
    return true;
  }

  kit::Tarea<Hecho> enviar_esperando(std::span<const std::uint8_t> paquete) override {
    asio::steady_timer espera(ejecutor_);
    for (;;) {
      auto r = enviar(paquete);
      if (!r.ok()) co_return std::move(r).error();
      if (*r) co_return Hecho{};
      espera.expires_after(REINTENTO_DE_ENVIO);
      std::error_code ec;
      co_await espera.async_wait(asio::redirect_error(asio::use_awaitable, ec));
    }
  }

 private:
  static Hecho poner_mtu(const NET_LUID& luid, ADDRESS_FAMILY familia, std::uint32_t mtu) {
    MIB_IPINTERFACE_ROW fila;
    ::InitializeIpInterfaceEntry(&fila);
    fila.Family = familia;
    fila.InterfaceLuid = luid;
    if (const DWORD r = ::GetIpInterfaceEntry(&fila); r != NO_ERROR) return de_win32(r);
    fila.NlMtu = mtu;
    // SetIpInterfaceEntry rechaza la fila de IPv4 con este campo puesto.
    if (familia == AF_INET) fila.SitePrefixLength = 0;
    if (const DWORD r = ::SetIpInterfaceEntry(&fila); r != NO_ERROR) return de_win32(r);
    return {};
  }

  static Hecho poner_direccion(const NET_LUID& luid, const DireccionConPrefijo& d) {
    MIB_UNICASTIPADDRESS_ROW fila;
    ::InitializeUnicastIpAddressEntry(&fila);
    fila.InterfaceLuid = luid;
    if (d.direccion.es_v6()) {
      fila.Address.Ipv6.sin6_family = AF_INET6;
      std::memcpy(&fila.Address.Ipv6.sin6_addr, d.direccion.bytes.data(), 16);
    } else {
      fila.Address.Ipv4.sin_family = AF_INET;
      std::memcpy(&fila.Address.Ipv4.sin_addr, d.direccion.bytes.data(), 4);
    }
    fila.OnLinkPrefixLength = d.prefijo;
    fila.DadState = IpDadStatePreferred;
    const DWORD r = ::CreateUnicastIpAddressEntry(&fila);
    if (r != NO_ERROR && r != ERROR_OBJECT_ALREADY_EXISTS)
      return de_win32(r).contexto(
          fmt::format("no se pudo poner la dirección {}/{}", d.direccion.texto(), static_cast<unsigned>(d.prefijo)));
    return {};
  }

  kit::Ejecutor ejecutor_;
  std::shared_ptr<wintun::Biblioteca> b_;  // la biblioteca vive lo que el adaptador
  wintun::Adaptador adaptador_;
  wintun::Sesion sesion_ = nullptr;
  asio::windows::object_handle evento_;
  const BYTE* pendiente_ = nullptr;  // el último paquete recibido, aún en el anillo
  std::string nombre_;
  std::uint32_t indice_ = 0;
};

}  // namespace

Resultado<std::shared_ptr<InterfazVirtual>> crear_interfaz(const AjustesInterfaz& ajustes,
                                                           const kit::Ejecutor& ejecutor) {
  TAVRO_COMPROBAR(validar_ajustes(ajustes));
  const auto nombre = windows::a_utf16(ajustes.nombre);
  if (nombre.size() > NOMBRE_MAXIMO)
    return Error::mensaje(fmt::format("el nombre «{}» tiene más de {} caracteres", ajustes.nombre, NOMBRE_MAXIMO),
                          Categoria::entrada_invalida);
  TAVRO_PROBAR(auto biblioteca, wintun::cargar(ajustes.biblioteca));

  const auto tipo = windows::a_utf16(TIPO_DE_TUNEL);
  const auto* nombre_w = reinterpret_cast<const wchar_t*>(nombre.c_str());
  wintun::Adaptador a = biblioteca->crear_adaptador(nombre_w, reinterpret_cast<const wchar_t*>(tipo.c_str()),
                                                    &GUID_DEL_ADAPTADOR);
  if (a == nullptr) {
    const DWORD e = ::GetLastError();
    // Uno que quedó de un arranque anterior con ese nombre se reutiliza.
    if (e == ERROR_ALREADY_EXISTS) a = biblioteca->abrir_adaptador(nombre_w);
    if (a == nullptr) return de_win32(e).contexto("Wintun no creó el adaptador");
  }
  std::shared_ptr<InterfazWintun> interfaz;
  try {
    interfaz = std::make_shared<InterfazWintun>(ejecutor, biblioteca, a, ajustes.nombre);
  } catch (...) {
    biblioteca->cerrar_adaptador(a);
    return Error::mensaje("no se pudo registrar la interfaz en el runtime");
  }
  TAVRO_COMPROBAR(interfaz->configurar(ajustes));
  return std::shared_ptr<InterfazVirtual>(std::move(interfaz));
}

}  // namespace tavro::interfaz
