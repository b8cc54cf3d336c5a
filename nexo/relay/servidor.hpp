#pragma once
// El servidor de relay de nexo: acepta sesiones por HTTPS (o HTTP), pide a
// cada cliente que pruebe su llave firmando un reto, reenvía los paquetes QUIC
// opacos entre las sesiones de dos ids, dice a cada cliente la dirección
// pública que ve y sirve la búsqueda de direcciones por HTTP y por DNS.

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "kit/asio.hpp"
#include "tavro/resultado.hpp"

namespace nexo::relay {

struct AjustesServidor {
  std::string direccion = "0.0.0.0";  // dónde escucha (TCP y UDP)
  std::uint16_t puerto = 8443;        // 0: el sistema elige
  // Con los dos, HTTPS; sin ninguno, HTTP en claro.
  std::string certificado;  // cadena PEM
  std::string llave;        // llave privada PEM
  // El puerto UDP donde los clientes enseñan su dirección pública; 0: el
  // mismo número que el TCP.
  std::uint16_t puerto_udp = 0;
  // DNS con registros TXT de la búsqueda; nada: sin DNS.
  std::optional<std::uint16_t> puerto_dns;

  // Límites.
  std::size_t cuerpo_maximo = 2048;      // bytes del cuerpo de una trama
  std::size_t sesiones_por_id = 4;
  std::size_t sesiones_maximas = 4096;  // y nunca más de las que caben en los descriptores
  // Las que aún no probaron llave: en total (como mucho la mitad de las
  // conexiones) y por origen. La que sobra es la más antigua.
  std::size_t pendientes_maximas = 1024;
  std::size_t pendientes_por_origen = 64;
  std::uint32_t tramas_por_segundo = 20000;  // de más se descartan; del doble, se cierra
  std::uint64_t bytes_por_segundo = 64ull << 20;
  std::chrono::milliseconds inactividad{60000};
  std::chrono::milliseconds plazo_saludo{10000};  // cabecera HTTP, TLS y prueba
  std::chrono::minutes vida_publicado{10};  // lo publicado tras la última sesión del id
  // Tras una ráfaga de cierres; sin nada, devuelve al sistema la memoria
  // libre (las pruebas ponen aquí lo suyo para verlo).
  std::function<void()> tras_rafaga_de_cierres;
};

class ServidorRelay {
 public:
  static tavro::Resultado<std::shared_ptr<ServidorRelay>> abrir(const kit::Ejecutor& ejecutor, AjustesServidor ajustes);
  virtual ~ServidorRelay() = default;
  virtual std::uint16_t puerto() const = 0;
  virtual std::uint16_t puerto_udp() const = 0;
  virtual std::optional<std::uint16_t> puerto_dns() const = 0;
  virtual std::size_t sesiones() const = 0;
  virtual void cerrar() = 0;
};

}  // namespace nexo::relay
