// Cómo lee el bucle de lectura del endpoint: tandas de varias lecturas por
// llamada. Una tanda llena se sigue sin esperar (detrás puede haber más); una
// corta ya dice que el socket se vació, y se vuelve a esperar sin otra
// lectura; lo que llega después lo trae la espera siguiente.

#include <cstring>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "comun.hpp"
#include "kit/espera.hpp"

namespace nexo::pruebas {
namespace {

using Lectura = ConRuntime;

// Lo que comparten la prueba y el socket de mentira: los datagramas por leer
// y lo que el bucle hizo con el socket, en orden ("espera" o cuántos trajo
// cada tanda).
struct Cola {
  std::deque<std::vector<std::uint8_t>> datagramas;
  std::vector<std::string> sucesos;
  kit::Espera* quien_espera = nullptr;
  bool cerrado = false;
  std::size_t entregados = 0;

  void meter(std::size_t cuantos) {
    // Basura corta de un origen cualquiera: el endpoint la tira sin responder.
    for (std::size_t i = 0; i < cuantos; ++i) datagramas.push_back(std::vector<std::uint8_t>(8, 0x40));
    if (quien_espera) quien_espera->avisar();
  }
  void avisar() {
    if (quien_espera) quien_espera->avisar();
  }
};

// Un socket sin red: lee de `Cola` y, como el de verdad, su espera vuelve en
// cuanto hay algo por leer, aunque ya estuviera antes de esperar.
class SocketDeCola final : public SocketDatagramas {
 public:
  SocketDeCola(kit::Ejecutor ejecutor, std::shared_ptr<Cola> cola, std::uint16_t puerto)
      : ejecutor_(std::move(ejecutor)), cola_(std::move(cola)), local_(asio::ip::address_v4::any(), puerto) {}
  ~SocketDeCola() override { cerrar(); }

  tavro::Resultado<bool> enviar(const Direccion&, std::span<const std::uint8_t>) override { return true; }
  tavro::Resultado<std::optional<Recibido>> recibir(Direccion& origen, std::span<std::uint8_t> bufer) override {
    Llegada l;
    auto n = recibir_varios(bufer, {&l, 1});
    if (!n) return std::move(n).error();
    if (*n == 0) return std::optional<Recibido>{};
    origen = l.origen;
    return std::optional<Recibido>{Recibido{l.largo, l.segmento}};
  }
  tavro::Resultado<std::size_t> recibir_varios(std::span<std::uint8_t> bufer, std::span<Llegada> llegadas) override {
    if (cola_->cerrado) return lindero::udp::error_socket_cerrado();
    const std::size_t ranura = bufer.size() / llegadas.size();
    std::size_t n = 0;
    for (; n < llegadas.size() && !cola_->datagramas.empty(); ++n) {
      const auto d = std::move(cola_->datagramas.front());
      cola_->datagramas.pop_front();
      std::memcpy(bufer.data() + n * ranura, d.data(), d.size());
      llegadas[n] = Llegada{ORIGEN, d.size(), d.size()};
    }
    cola_->entregados += n;
    cola_->sucesos.push_back(std::to_string(n));
    return n;
  }
  kit::Tarea<tavro::Hecho> esperar_lectura() override {
    cola_->sucesos.push_back("espera");
    while (cola_->datagramas.empty() && !cola_->cerrado) {
      kit::Espera espera(ejecutor_);
      // Se borra también si el marco se destruye dormido (al cerrar el runtime).
      struct Apunte {
        Cola& c;
        ~Apunte() { c.quien_espera = nullptr; }
      } apunte{*cola_};
      cola_->quien_espera = &espera;
      if ((co_await espera.esperar()).cancelada()) co_return tavro::Error::mensaje("espera abandonada");
    }
    if (cola_->cerrado) co_return lindero::udp::error_socket_cerrado();
    co_return tavro::Hecho{};
  }
  kit::Tarea<tavro::Hecho> esperar_escritura() override { co_return tavro::Hecho{}; }
  Direccion local() const override { return local_; }
  void cerrar() override {
    cola_->cerrado = true;
    cola_->avisar();
  }
  tavro::Hecho reenlazar() override {
    cola_->cerrado = false;
    return {};
  }

 private:
  inline static const Direccion ORIGEN{asio::ip::make_address_v4("127.0.0.9"), 9999};
  kit::Ejecutor ejecutor_;
  std::shared_ptr<Cola> cola_;
  Direccion local_;
};

TEST_F(Lectura, LaTandaLlenaSeSigueYLaCortaVuelveAEsperarSinLeerOtraVez) {
  auto cola = std::make_shared<Cola>();
  auto a = ajustes();
  // Solo el socket de mentira: sin IPv6, el endpoint se queda con el IPv4.
  a.abrir_socket = [cola](const kit::Ejecutor& ejecutor, lindero::udp::FamiliaIp familia, std::uint16_t,
                          const Avisos&) -> tavro::Resultado<std::unique_ptr<SocketDatagramas>> {
    if (familia == lindero::udp::FamiliaIp::V6) return tavro::Error::mensaje("sin IPv6 en esta prueba");
    return std::unique_ptr<SocketDatagramas>(new SocketDeCola(ejecutor, cola, 40000));
  };
  auto e = abrir(std::move(a));

  // Hasta que el bucle haya leído `total` y vuelva a esperar.
  const auto leido_y_esperando = [&](std::size_t total) {
    return correr([](std::shared_ptr<Cola> c, std::size_t total) -> kit::Tarea<bool> {
      for (int i = 0; i < 10000; ++i) {
        if (c->entregados == total && c->quien_espera) co_return true;
        (void)co_await kit::dormir(1ms);
      }
      co_return false;
    }(cola, total));
  };
  ASSERT_TRUE(leido_y_esperando(0));
  struct Paso {
    std::size_t meter;
    std::vector<std::string> sucesos;
  };
  const Paso pasos[] = {
      // Dos tandas llenas seguidas y una corta: sin lectura vacía detrás.
      {9, {"4", "4", "1", "espera"}},
      // Lo que llega tras una tanda corta lo trae la espera siguiente.
      {2, {"2", "espera"}},
      // Justo una tanda llena: solo ahí hace falta leer otra vez para saber
      // que no queda nada.
      {4, {"4", "0", "espera"}},
  };
  std::size_t total = 0;
  for (const auto& paso : pasos) {
    SCOPED_TRACE(paso.meter);
    cola->sucesos.clear();
    cola->meter(paso.meter);
    total += paso.meter;
    ASSERT_TRUE(leido_y_esperando(total)) << "el bucle no leyó todo lo que había";
    EXPECT_EQ(cola->sucesos, paso.sucesos);
  }
  EXPECT_EQ(e.estadisticas().fallos_recepcion, 0u);
}

}  // namespace
}  // namespace nexo::pruebas
