// La interfaz en Linux: un dispositivo TUN sin cabecera de paquete
// (IFF_TUN | IFF_NO_PI) que no es persistente, así que desaparece con su
// descriptor; la MTU, el estado y las direcciones van por rtnetlink. El
// descriptor no bloquea: leer y escribir nunca paran el hilo del runtime, y
// las esperas son de Asio sobre el mismo descriptor.
//
// Con IFF_VNET_HDR y las descargas de TCP (TUNSETOFFLOAD) el núcleo entrega
// supersegmentos de hasta 64 KiB y acepta los que se le escriben, y así no
// recorre su pila paquete a paquete; lo que cruza la tubería sigue siendo un
// paquete IP por registro. Si el núcleo no acepta las descargas, cada paquete
// va entero con una cabecera vacía.

#include <fcntl.h>
#include <net/if.h>
#include <linux/if_tun.h>
#include <sys/uio.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <asio/posix/stream_descriptor.hpp>
#include <fmt/format.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "canal/paquetes.hpp"
#include "tunel/interfaz/ajustes.hpp"
#include "tunel/interfaz/descarga_linux.hpp"
#include "tunel/interfaz/interfaz.hpp"
#include "tunel/interfaz/rtnetlink_linux.hpp"

namespace tavro::interfaz {

namespace {

constexpr const char* DISPOSITIVO = "/dev/net/tun";

// Lo que el núcleo acepta como nombre de enlace (dev_valid_name), y sin "%",
// que el núcleo cambiaría por un número: la interfaz se llama como se pidió o
// no se crea.
Hecho validar_nombre(const std::string& nombre) {
  if (nombre.size() >= IFNAMSIZ)
    return Error::mensaje(fmt::format("el nombre «{}» tiene más de {} bytes", nombre, IFNAMSIZ - 1),
                          Categoria::entrada_invalida);
  if (nombre == "." || nombre == "..")
    return Error::mensaje(fmt::format("el nombre «{}» no vale para una interfaz", nombre), Categoria::entrada_invalida);
  for (const char c : nombre) {
    const auto u = static_cast<unsigned char>(c);
    if (c == '/' || c == ':' || c == '%' || u <= 0x20 || u == 0x7f)
      return Error::mensaje(fmt::format("el nombre «{}» tiene caracteres que no valen para una interfaz", nombre),
                            Categoria::entrada_invalida);
  }
  return {};
}

// Lo que cabe en una lectura: la cabecera y el supersegmento más grande que el
// núcleo arma, con holgura; una lectura que llena el búfer se descarta.
constexpr std::size_t BUFER_DE_LECTURA = LARGO_CABECERA_VIRTIO + 2 * 65536;

class InterfazLinux final : public InterfazVirtual {
 public:
  InterfazLinux(const kit::Ejecutor& ejecutor, int fd, std::string nombre, std::uint32_t indice, bool con_cabecera)
      : descriptor_(ejecutor, fd),
        nombre_(std::move(nombre)),
        indice_(indice),
        con_cabecera_(con_cabecera),
        bufer_(con_cabecera ? BUFER_DE_LECTURA : canal::PAQUETE_MAXIMO) {}

  const std::string& nombre() const override { return nombre_; }
  std::uint32_t indice() const override { return indice_; }

  Resultado<std::optional<std::span<const std::uint8_t>>> recibir() override {
    if (siguiente_ < segmentos_.cuantos()) return std::optional(segmentos_[siguiente_++]);
    for (;;) {
      const ssize_t n = ::read(descriptor_.native_handle(), bufer_.data(), bufer_.size());
      if (n >= 0) {
        const auto leido = std::span<std::uint8_t>(bufer_.data(), static_cast<std::size_t>(n));
        if (!con_cabecera_) return std::optional(std::span<const std::uint8_t>(leido));
        if (leido.size() < LARGO_CABECERA_VIRTIO || leido.size() == bufer_.size()) continue;
        CabeceraVirtio cabecera;
        std::memcpy(&cabecera, leido.data(), LARGO_CABECERA_VIRTIO);
        const auto paquete = leido.subspan(LARGO_CABECERA_VIRTIO);
        segmentos_.vaciar();
        siguiente_ = 0;
        switch (desarmar(cabecera, paquete, segmentos_)) {
          case Lectura::entero:
            return std::optional(std::span<const std::uint8_t>(paquete));
          case Lectura::troceado:
            siguiente_ = 1;
            return std::optional(segmentos_[0]);
          case Lectura::descartado:
            continue;
        }
        continue;
      }
      if (errno == EINTR) continue;
      if (errno == EAGAIN || errno == EWOULDBLOCK) return std::optional<std::span<const std::uint8_t>>();
      return Error::de_errno(errno);
    }
  }

  kit::Tarea<Hecho> esperar_paquetes() override {
    if (siguiente_ < segmentos_.cuantos()) co_return Hecho{};
    co_return co_await esperar(asio::posix::stream_descriptor::wait_read);
  }

  Resultado<bool> enviar(std::span<const std::uint8_t> paquete) override { return escribir(Escritura{{}, paquete}); }

  kit::Tarea<Hecho> enviar_esperando(std::span<const std::uint8_t> paquete) override {
    co_return co_await escribir_esperando(Escritura{{}, paquete});
  }

  kit::Tarea<Hecho> enviar_varios(std::span<const std::span<const std::uint8_t>> paquetes) override {
    if (!con_cabecera_) co_return co_await InterfazVirtual::enviar_varios(paquetes);
    Hecho resultado;
    for (const auto& e : agrupador_.agrupar(paquetes)) {
      auto hecho = co_await escribir_esperando(e);
      if (!hecho.ok()) resultado = std::move(hecho);
    }
    co_return resultado;
  }

 private:
  Resultado<bool> escribir(const Escritura& e) {
    iovec partes[2] = {{const_cast<CabeceraVirtio*>(&e.cabecera), LARGO_CABECERA_VIRTIO},
                       {const_cast<std::uint8_t*>(e.paquete.data()), e.paquete.size()}};
    const int desde = con_cabecera_ ? 0 : 1;
    for (;;) {
      const ssize_t n = ::writev(descriptor_.native_handle(), partes + desde, 2 - desde);
      if (n >= 0) return true;
      if (errno == EINTR) continue;
      if (errno == EAGAIN || errno == EWOULDBLOCK) return false;
      return Error::de_errno(errno);
    }
  }

  kit::Tarea<Hecho> escribir_esperando(Escritura e) {
    for (;;) {
      auto r = escribir(e);
      if (!r.ok()) co_return std::move(r).error();
      if (*r) co_return Hecho{};
      auto espera = co_await esperar(asio::posix::stream_descriptor::wait_write);
      if (!espera.ok()) co_return espera;
    }
  }

  // Una espera cancelada (al abortar los puentes) no es un error de la
  // interfaz: vuelve sin más y la siguiente espera de la tarea ya cancelada
  // la termina.
  kit::Tarea<Hecho> esperar(asio::posix::stream_descriptor::wait_type tipo) {
    // Asio vigila el descriptor por flancos, pero cada espera nueva vuelve a
    // apuntarlo en epoll (EPOLL_CTL_MOD), y eso avisa también de lo que ya
    // estaba: no hace falta mirar antes (lo comprueba espera_asio_pruebas).
    std::error_code ec;
    co_await descriptor_.async_wait(tipo, asio::redirect_error(asio::use_awaitable, ec));
    if (ec && ec != asio::error::operation_aborted) co_return Error::de_errno(ec.value());
    co_return Hecho{};
  }

  asio::posix::stream_descriptor descriptor_;  // dueño del descriptor: lo cierra al final
  std::string nombre_;
  std::uint32_t indice_;
  bool con_cabecera_;  // cada lectura y escritura lleva su cabecera virtio
  // Un solo búfer para todas las lecturas: el paquete leído vale hasta la
  // siguiente, como pide el dispositivo; los trozos de un supersegmento se
  // entregan uno por llamada.
  std::vector<std::uint8_t> bufer_;
  Segmentos segmentos_;
  std::size_t siguiente_ = 0;
  Agrupador agrupador_;
};

// El descriptor mientras se configura: si algo falla, cerrarlo quita la interfaz.
struct Descriptor {
  int fd = -1;
  ~Descriptor() {
    if (fd >= 0) ::close(fd);
  }
  int soltar() { return std::exchange(fd, -1); }
};

}  // namespace

Resultado<std::shared_ptr<InterfazVirtual>> crear_interfaz(const AjustesInterfaz& ajustes,
                                                           const kit::Ejecutor& ejecutor) {
  TAVRO_COMPROBAR(validar_ajustes(ajustes));
  TAVRO_COMPROBAR(validar_nombre(ajustes.nombre));

  Descriptor tun{::open(DISPOSITIVO, O_RDWR | O_NONBLOCK | O_CLOEXEC)};
  if (tun.fd < 0) return Error::de_errno(errno).contexto(fmt::format("no se pudo abrir {}", DISPOSITIVO));
  ifreq ifr{};
  ifr.ifr_flags = IFF_TUN | IFF_NO_PI | IFF_VNET_HDR;
  std::memcpy(ifr.ifr_name, ajustes.nombre.data(), ajustes.nombre.size());
  bool con_cabecera = ::ioctl(tun.fd, TUNSETIFF, &ifr) == 0;
  if (!con_cabecera) {
    ifr.ifr_flags = IFF_TUN | IFF_NO_PI;
    if (::ioctl(tun.fd, TUNSETIFF, &ifr) != 0)
      return Error::de_errno(errno).contexto("el sistema no creó el dispositivo TUN");
  }
  if (con_cabecera) {
    // Si el núcleo no acepta las descargas, la cabecera (ya puesta con el
    // dispositivo) queda vacía en cada paquete: todo sale y entra entero.
    int largo = static_cast<int>(LARGO_CABECERA_VIRTIO);
    const unsigned long descargas = TUN_F_CSUM | TUN_F_TSO4 | TUN_F_TSO6;
    if (::ioctl(tun.fd, TUNSETVNETHDRSZ, &largo) != 0 || ::ioctl(tun.fd, TUNSETOFFLOAD, descargas) != 0)
      ::ioctl(tun.fd, TUNSETOFFLOAD, 0ul);
  }
  const unsigned indice = ::if_nametoindex(ajustes.nombre.c_str());
  if (indice == 0) return Error::de_errno(errno).contexto("no se encontró la interfaz recién creada");

  TAVRO_PROBAR(auto nl, Rtnetlink::abrir());
  TAVRO_COMPROBAR(nl.poner_mtu_y_levantar(indice, ajustes.mtu).contexto(fmt::format("no se pudo poner la MTU {} y levantarla", ajustes.mtu)));
  const auto poner = [&](const DireccionConPrefijo& d) {
    return nl.anadir_direccion(indice, d)
        .contexto(fmt::format("no se pudo poner la dirección {}/{}", d.direccion.texto(), static_cast<unsigned>(d.prefijo)));
  };
  TAVRO_COMPROBAR(poner(ajustes.ipv6));
  if (ajustes.ipv4) TAVRO_COMPROBAR(poner(*ajustes.ipv4));

  std::shared_ptr<InterfazVirtual> interfaz;
  try {
    interfaz = std::make_shared<InterfazLinux>(ejecutor, tun.fd, ajustes.nombre, indice, con_cabecera);
  } catch (const std::system_error& e) {
    return Error::de_errno(e.code().value()).contexto("no se pudo registrar la interfaz en el runtime");
  }
  tun.soltar();
  return interfaz;
}

}  // namespace tavro::interfaz
