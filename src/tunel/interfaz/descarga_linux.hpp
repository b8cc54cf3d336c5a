#pragma once
// El trabajo que el TUN de Linux deja al programa cuando se le activan las
// descargas (IFF_VNET_HDR con TUNSETOFFLOAD): cada lectura puede traer un
// supersegmento TCP de hasta 64 KiB o un paquete con la suma a medio hacer, y
// cada escritura puede llevar varios segmentos de un flujo juntos. Por la
// tubería siguen pasando paquetes IP corrientes, uno por registro: aquí se
// trocean los supersegmentos leídos y se juntan los segmentos que se escriben.
// Funciones puras sobre bytes: todo largo, del núcleo o de la tubería, se
// comprueba antes de usarlo.

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace tavro::interfaz {

// La cabecera que el TUN pone delante de cada paquete (struct virtio_net_hdr
// de <linux/virtio_net.h>, que no compila como C++), en el orden de la
// máquina.
struct CabeceraVirtio {
  std::uint8_t flags = 0;
  std::uint8_t gso_type = 0;
  std::uint16_t hdr_len = 0;
  std::uint16_t gso_size = 0;
  std::uint16_t csum_start = 0;
  std::uint16_t csum_offset = 0;
};
static_assert(sizeof(CabeceraVirtio) == 10);
inline constexpr std::size_t LARGO_CABECERA_VIRTIO = sizeof(CabeceraVirtio);

inline constexpr std::uint8_t SUMA_PENDIENTE = 1;  // VIRTIO_NET_HDR_F_NEEDS_CSUM
inline constexpr std::uint8_t GSO_NINGUNO = 0, GSO_TCPV4 = 1, GSO_UDP = 3, GSO_TCPV6 = 4, GSO_ECN = 0x80;

// Paquetes seguidos en un búfer propio que se reutiliza de lectura en lectura.
class Segmentos {
 public:
  void vaciar() {
    bytes_.clear();
    finales_.clear();
  }
  std::size_t cuantos() const { return finales_.size(); }
  std::span<const std::uint8_t> operator[](std::size_t i) const {
    const std::size_t desde = i == 0 ? 0 : finales_[i - 1];
    return std::span<const std::uint8_t>(bytes_).subspan(desde, finales_[i] - desde);
  }
  // Un paquete nuevo al final: devuelve sus bytes para rellenarlos.
  std::span<std::uint8_t> nuevo(std::size_t largo) {
    const std::size_t desde = bytes_.size();
    bytes_.resize(desde + largo);
    finales_.push_back(bytes_.size());
    return std::span<std::uint8_t>(bytes_).subspan(desde, largo);
  }

 private:
  std::vector<std::uint8_t> bytes_;
  std::vector<std::size_t> finales_;
};

enum class Lectura {
  entero,     // el paquete tal cual (con su suma ya completa si hacía falta)
  troceado,   // los segmentos quedan en la salida
  descartado  // no se entiende o no cuadra: no sale
};

// Lo leído del TUN tras su cabecera virtio. Un paquete con la suma a medio
// hacer se completa en su sitio; un supersegmento TCP se trocea en paquetes
// de `gso_size` bytes de datos como mucho.
Lectura desarmar(const CabeceraVirtio& cabecera, std::span<std::uint8_t> paquete, Segmentos& salida);

// Completa la suma que el núcleo dejó a medias: desde `inicio` hasta el final,
// guardada en `inicio + desplazamiento`. false si las posiciones no caben.
bool completar_suma(std::span<std::uint8_t> paquete, std::size_t inicio, std::size_t desplazamiento);

// Una escritura al TUN: su cabecera virtio y el paquete (uno de los de
// entrada tal cual, o un supersegmento hecho por el agrupador).
struct Escritura {
  CabeceraVirtio cabecera{};
  std::span<const std::uint8_t> paquete;
};

// Junta en un supersegmento los segmentos TCP seguidos de un mismo flujo
// (mismas direcciones y puertos, números de secuencia consecutivos, mismo
// ACK, ventana y opciones, solo ACK y quizá PSH en el último, el mismo
// tamaño de datos salvo el último) que llegan uno tras otro. Todo lo demás
// sale tal cual con una cabecera sin descargas.
class Agrupador {
 public:
  // Las escrituras valen hasta la siguiente llamada.
  std::span<const Escritura> agrupar(std::span<const std::span<const std::uint8_t>> paquetes);

 private:
  std::vector<Escritura> escrituras_;
  std::vector<std::vector<std::uint8_t>> supersegmentos_;
};

// Sumas de verificación de Internet (complemento a uno sobre palabras de 16
// bits en orden de red), también para las pruebas.
std::uint32_t sumar(std::span<const std::uint8_t> datos, std::uint32_t suma = 0);
std::uint16_t plegar(std::uint32_t suma);
// La suma de la pseudocabecera de TCP para un paquete IPv4 o IPv6 sin
// extensiones, con `largo_tcp` bytes de cabecera TCP y datos.
std::uint32_t suma_pseudocabecera(std::span<const std::uint8_t> paquete, std::uint32_t largo_tcp);

}  // namespace tavro::interfaz
