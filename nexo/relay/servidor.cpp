// El servidor de relay: el aceptador, el saludo HTTP, las sesiones probadas,
// el reenvío entre ids, la observación UDP y la búsqueda por HTTP y DNS.

#include "servidor.hpp"

#include <asio/ip/udp.hpp>

#include <array>
#include <map>
#include <vector>

#include "dns.hpp"
#include "firma.hpp"
#include "http.hpp"
#include "kit/plazo.hpp"
#include "nexo/socket.hpp"
#include "relay_flujo.hpp"
#include "relay_salida.hpp"
#include "relay_trama.hpp"
#include "tavro/aleatorio.hpp"
#include "tavro/hex.hpp"

namespace nexo::relay {

namespace {

using tavro::Error;
using Ficha = std::array<std::uint8_t, LARGO_FICHA>;
constexpr std::size_t CABECERA_HTTP_MAXIMA = 8192;
constexpr std::size_t SALIDA_MAXIMA = 512;  // tramas en cola por sesión
constexpr auto REVISION = std::chrono::milliseconds(500);

struct Sesion {
  std::unique_ptr<Flujo> flujo;
  asio::ip::tcp::endpoint remoto;
  IdEquipo id{};
  bool probada = false;
  Ficha ficha{};
  SalidaTramas salida{SALIDA_MAXIMA};
  kit::Instante ultima{};
  kit::Instante ventana{};
  std::uint32_t tramas = 0;
  std::uint64_t bytes = 0;
  bool acabada = false;

  void enviar(TipoTrama t, std::span<const std::uint8_t> cuerpo) { salida.poner(codificar(t, cuerpo)); }
  void terminar_con(std::string_view texto) {
    const auto t = texto.substr(0, MAX_TEXTO_ERROR);
    enviar(TipoTrama::error, {reinterpret_cast<const std::uint8_t*>(t.data()), t.size()});
    salida.terminar();
  }
};

struct Publicado {
  std::vector<Direccion> direcciones;
  kit::Instante caduca{};  // solo cuenta sin sesiones del id
};

class Servidor final : public ServidorRelay, public std::enable_shared_from_this<Servidor> {
 public:
  Servidor(kit::Ejecutor e, AjustesServidor a) : ej_(e), a_(std::move(a)), aceptor_(e), udp_(e) {}

  tavro::Hecho abrir() {
    asio::error_code ec;
    const auto ip = asio::ip::make_address(a_.direccion, ec);
    if (ec) return Error::mensaje("dirección de escucha inválida: " + a_.direccion);
    if (!a_.certificado.empty() || !a_.llave.empty()) {
      tls_ = std::make_unique<asio::ssl::context>(asio::ssl::context::tls_server);
      tls_->set_options(asio::ssl::context::no_sslv2 | asio::ssl::context::no_sslv3 | asio::ssl::context::no_tlsv1 |
                        asio::ssl::context::no_tlsv1_1);
      tls_->use_certificate_chain_file(a_.certificado, ec);
      if (ec) return Error::mensaje("no se pudo leer el certificado " + a_.certificado + ": " + ec.message());
      tls_->use_private_key_file(a_.llave, asio::ssl::context::pem, ec);
      if (ec) return Error::mensaje("no se pudo leer la llave " + a_.llave + ": " + ec.message());
    }
    const asio::ip::tcp::endpoint donde(ip, a_.puerto);
    aceptor_.open(donde.protocol(), ec);
    if (!ec) aceptor_.set_option(asio::socket_base::reuse_address(true), ec);
    if (!ec) aceptor_.bind(donde, ec);
    if (!ec) aceptor_.listen(asio::socket_base::max_listen_connections, ec);
    if (ec) return Error::mensaje("no se pudo escuchar en el puerto TCP " + std::to_string(a_.puerto) + ": " + ec.message());
    const auto puerto = aceptor_.local_endpoint().port();
    const asio::ip::udp::endpoint donde_udp(ip, a_.puerto_udp ? a_.puerto_udp : puerto);
    udp_.open(donde_udp.protocol(), ec);
    if (!ec) udp_.bind(donde_udp, ec);
    if (ec) return Error::mensaje("no se pudo asociar el puerto UDP " + std::to_string(donde_udp.port()) + ": " + ec.message());
    if (a_.puerto_dns) {
      dns_.emplace(ej_);
      const asio::ip::udp::endpoint donde_dns(ip, *a_.puerto_dns);
      dns_->open(donde_dns.protocol(), ec);
      if (!ec) dns_->bind(donde_dns, ec);
      if (ec) return Error::mensaje("no se pudo asociar el puerto DNS " + std::to_string(*a_.puerto_dns) + ": " + ec.message());
    }
    kit::lanzar(ej_, aceptar());
    kit::lanzar(ej_, observar());
    if (dns_) kit::lanzar(ej_, servir_dns());
    return {};
  }

  std::uint16_t puerto() const override { return aceptor_.local_endpoint().port(); }
  std::uint16_t puerto_udp() const override { return udp_.local_endpoint().port(); }
  std::optional<std::uint16_t> puerto_dns() const override {
    if (!dns_) return std::nullopt;
    return dns_->local_endpoint().port();
  }
  std::size_t sesiones() const override { return conexiones_; }
  void cerrar() override {
    if (cerrado_) return;
    cerrado_ = true;
    asio::error_code ec;
    aceptor_.close(ec);
    udp_.close(ec);
    if (dns_) dns_->close(ec);
    for (auto& [_, lista] : por_id_)
      for (auto& s : lista) {
        s->salida.terminar();
        s->flujo->cerrar();
      }
  }

 private:
  kit::Tarea<void> aceptar() {
    auto yo = shared_from_this();
    while (!cerrado_) {
      asio::error_code ec;
      auto s = co_await aceptor_.async_accept(asio::redirect_error(asio::use_awaitable, ec));
      if (cerrado_) break;
      if (ec) {
        // Sin descriptores libres, por ejemplo: se espera un poco y se sigue.
        (void)co_await kit::dormir(std::chrono::milliseconds(100));
        continue;
      }
      if (conexiones_ >= a_.sesiones_maximas) continue;  // se cierra al soltarlo
      kit::lanzar(ej_, atender(std::move(s)));
    }
  }

  // Cierra el flujo si pasa el plazo sin nada: el del saludo antes de la
  // prueba, el de inactividad después.
  kit::Tarea<void> vigilar(std::shared_ptr<Sesion> s) {
    auto yo = shared_from_this();
    while (!s->acabada) {
      (void)co_await kit::dormir(REVISION);
      const auto plazo = s->probada ? a_.inactividad : a_.plazo_saludo;
      if (s->acabada) break;
      if (cerrado_ || kit::ahora(ej_) - s->ultima > plazo) {
        s->flujo->cerrar();
        break;
      }
    }
  }

  kit::Tarea<void> atender(asio::ip::tcp::socket socket) {
    auto yo = shared_from_this();
    auto s = std::make_shared<Sesion>();
    asio::error_code ec;
    s->remoto = socket.remote_endpoint(ec);
    s->ultima = kit::ahora(ej_);
    socket.set_option(asio::ip::tcp::no_delay(true), ec);
    ++conexiones_;
    if (tls_) {
      auto f = std::make_unique<FlujoTls>(std::move(socket), *tls_);
      auto* crudo = f.get();
      s->flujo = std::move(f);
      kit::lanzar(ej_, vigilar(s));
      co_await crudo->crudo().async_handshake(asio::ssl::stream_base::server,
                                              asio::redirect_error(asio::use_awaitable, ec));
    } else {
      s->flujo = std::make_unique<FlujoTcp>(std::move(socket));
      kit::lanzar(ej_, vigilar(s));
    }
    if (!ec) co_await saludo(s);
    s->acabada = true;
    s->salida.terminar();
    s->flujo->cerrar();
    olvidar(s);
    --conexiones_;
  }

  static std::span<const std::uint8_t> bytes(std::string_view t) {
    return {reinterpret_cast<const std::uint8_t*>(t.data()), t.size()};
  }

  kit::Tarea<void> responder_http(Sesion& s, std::string_view estado, std::string_view cuerpo) {
    std::string r = "HTTP/1.1 " + std::string(estado) + "\r\nContent-Type: text/plain; charset=utf-8\r\nContent-Length: " +
                    std::to_string(cuerpo.size()) + "\r\nConnection: close\r\n\r\n" + std::string(cuerpo);
    (void)co_await s.flujo->escribir(bytes(r));
  }

  kit::Tarea<void> saludo(std::shared_ptr<Sesion> s) {
    std::string sobrante;
    auto cabecera = co_await leer_cabecera_http(*s->flujo, sobrante, CABECERA_HTTP_MAXIMA);
    if (!cabecera) co_return;
    const auto p = leer_peticion(*cabecera);
    if (!p) co_return co_await responder_http(*s, "400 Bad Request", "petición inválida\n");
    constexpr std::string_view BUSQUEDA = "/nexo/direcciones/";
    if (p->metodo == "GET" && p->ruta.starts_with(BUSQUEDA)) {
      const auto hex = std::string_view(p->ruta).substr(BUSQUEDA.size());
      auto id = tavro::de_hex(hex);
      if (!id || id->size() != 32) co_return co_await responder_http(*s, "400 Bad Request", "id inválido\n");
      IdEquipo i;
      std::copy(id->begin(), id->end(), i.begin());
      const auto dirs = buscar(i);
      if (!dirs) co_return co_await responder_http(*s, "404 Not Found", "sin direcciones\n");
      std::string cuerpo;
      for (const auto& d : *dirs) cuerpo += texto_direccion(d) + "\n";
      co_return co_await responder_http(*s, "200 OK", cuerpo);
    }
    if (p->metodo != "GET" || p->ruta != "/nexo/relay" || p->upgrade != PROTOCOLO_UPGRADE)
      co_return co_await responder_http(*s, "404 Not Found", "aquí solo hay un relay de nexo\n");
    const std::string r = "HTTP/1.1 101 Switching Protocols\r\nUpgrade: " + std::string(PROTOCOLO_UPGRADE) +
                          "\r\nConnection: Upgrade\r\n\r\n";
    if (!co_await s->flujo->escribir(bytes(r))) co_return;
    co_await sesion(s, std::move(sobrante));
  }

  kit::Tarea<void> sesion(std::shared_ptr<Sesion> s, std::string sobrante) {
    std::array<std::uint8_t, LARGO_RETO> reto;
    tavro::bytes_al_azar(reto);
    s->enviar(TipoTrama::reto, reto);
    bool escritor_vivo = true;
    kit::lanzar(ej_, [](std::shared_ptr<Sesion> s, bool& vivo) -> kit::Tarea<void> {
      (void)co_await s->salida.escribir_en(*s->flujo);
      // Con todo escrito (también la trama de error), el flujo se cierra.
      s->flujo->cerrar();
      vivo = false;
    }(s, escritor_vivo));
    LectorTramas lector(a_.cuerpo_maximo);
    // Da bytes al lector y trata cada trama que completa; false si la sesión acabó.
    const auto alimentar = [&](std::span<const std::uint8_t> d) {
      while (!d.empty() && !s->salida.terminada()) {
        auto tomados = lector.anadir(d);
        if (!tomados) {
          s->terminar_con(tomados.error().texto());
          break;
        }
        d = d.subspan(*tomados);
        if (lector.lista()) tratar(s, lector.tomar(), reto);
      }
      return !s->salida.terminada();
    };
    std::vector<std::uint8_t> bufer(16384);
    if (alimentar(bytes(sobrante))) {
      for (;;) {
        auto n = co_await s->flujo->leer(bufer);
        if (!n || *n == 0) break;
        s->ultima = kit::ahora(ej_);
        if (!alimentar({bufer.data(), *n})) break;
      }
    }
    s->salida.terminar();
    // Se espera al escritor: lleva una referencia al flujo.
    while (escritor_vivo) (void)co_await kit::dormir(std::chrono::milliseconds(10));
  }

  bool dentro_del_ritmo(Sesion& s, std::size_t largo) {
    const auto ahora = kit::ahora(ej_);
    if (ahora - s.ventana >= std::chrono::seconds(1)) {
      s.ventana = ahora;
      s.tramas = 0;
      s.bytes = 0;
    }
    ++s.tramas;
    s.bytes += largo;
    if (s.tramas > 2ull * a_.tramas_por_segundo || s.bytes > 2 * a_.bytes_por_segundo) {
      s.terminar_con("demasiado tráfico: la sesión pasó del doble de su ritmo");
      return false;
    }
    return s.tramas <= a_.tramas_por_segundo && s.bytes <= a_.bytes_por_segundo;
  }

  void tratar(const std::shared_ptr<Sesion>& s, Trama t, std::span<const std::uint8_t> reto) {
    if (!s->probada) {
      if (t.tipo != TipoTrama::prueba) return s->terminar_con("se esperaba la prueba de la llave");
      auto p = leer_prueba(t.cuerpo);
      if (!p || !firma_valida(p->id, mensaje_a_firmar(reto), p->firma))
        return s->terminar_con("la prueba de la llave no vale");
      auto& lista = por_id_[p->id];
      if (lista.size() >= a_.sesiones_por_id) {
        if (lista.empty()) por_id_.erase(p->id);
        return s->terminar_con("demasiadas sesiones de este id");
      }
      // Desde aquí el id de la sesión es el probado, y solo ese.
      s->id = p->id;
      s->probada = true;
      lista.push_back(s);
      tavro::bytes_al_azar(s->ficha);
      por_ficha_[s->ficha] = s;
      Bienvenida b;
      b.vista = Direccion(s->remoto.address(), s->remoto.port());
      b.ficha = s->ficha;
      b.puerto_udp = udp_.local_endpoint().port();
      s->enviar(TipoTrama::bienvenida, cuerpo_bienvenida(b));
      return;
    }
    if (!dentro_del_ritmo(*s, t.cuerpo.size() + CABECERA)) return;
    switch (t.tipo) {
      case TipoTrama::datagrama:
      case TipoTrama::candidatos: {
        auto c = leer_con_id(t.cuerpo);
        if (!c) return s->terminar_con("trama sin destino");
        if (t.tipo == TipoTrama::candidatos && !leer_direcciones(c->resto)) return s->terminar_con("candidatos inválidos");
        auto it = por_id_.find(c->id);
        if (it == por_id_.end()) return;
        const auto trama = codificar(t.tipo, cuerpo_con_id(s->id, c->resto));
        for (auto& otra : it->second) otra->salida.poner(trama);
        return;
      }
      case TipoTrama::publicar: {
        auto ds = leer_direcciones(t.cuerpo);
        if (!ds) return s->terminar_con("direcciones inválidas");
        publicado_[s->id].direcciones = std::move(*ds);
        return;
      }
      case TipoTrama::buscar: {
        auto c = leer_con_id(t.cuerpo);
        if (!c || !c->resto.empty()) return s->terminar_con("búsqueda inválida");
        std::vector<std::uint8_t> resto;
        if (auto ds = buscar(c->id)) poner_direcciones(resto, *ds);
        s->enviar(TipoTrama::encontrado, cuerpo_con_id(c->id, resto));
        return;
      }
      case TipoTrama::latido:
        s->enviar(TipoTrama::latido, {});
        return;
      default:
        return s->terminar_con("trama inesperada del cliente");
    }
  }

  std::optional<std::vector<Direccion>> buscar(const IdEquipo& id) {
    auto it = publicado_.find(id);
    if (it == publicado_.end()) return std::nullopt;
    if (!por_id_.contains(id) && kit::ahora(ej_) > it->second.caduca) {
      publicado_.erase(it);
      return std::nullopt;
    }
    return it->second.direcciones;
  }

  void olvidar(const std::shared_ptr<Sesion>& s) {
    if (!s->probada) return;
    por_ficha_.erase(s->ficha);
    auto it = por_id_.find(s->id);
    if (it == por_id_.end()) return;
    std::erase(it->second, s);
    if (it->second.empty()) {
      por_id_.erase(it);
      if (auto p = publicado_.find(s->id); p != publicado_.end()) p->second.caduca = kit::ahora(ej_) + a_.vida_publicado;
    }
    // Lo publicado que caducó se barre aquí, al irse sesiones: la tabla no crece sin fin.
    for (auto p = publicado_.begin(); p != publicado_.end();)
      p = (!por_id_.contains(p->first) && kit::ahora(ej_) > p->second.caduca) ? publicado_.erase(p) : std::next(p);
  }

  // Un cliente manda desde su socket QUIC la magia y la ficha de su sesión;
  // la dirección con que llega es la que su NAT le dio, y se le cuenta por la sesión.
  kit::Tarea<void> observar() {
    auto yo = shared_from_this();
    std::array<std::uint8_t, 64> b;
    while (!cerrado_) {
      asio::ip::udp::endpoint de;
      asio::error_code ec;
      const auto n = co_await udp_.async_receive_from(asio::buffer(b), de, asio::redirect_error(asio::use_awaitable, ec));
      if (cerrado_) break;
      if (ec || n != MAGIA_OBSERVAR.size() + LARGO_FICHA) continue;
      if (!std::equal(MAGIA_OBSERVAR.begin(), MAGIA_OBSERVAR.end(), b.begin())) continue;
      Ficha f;
      std::copy(b.begin() + MAGIA_OBSERVAR.size(), b.begin() + static_cast<std::ptrdiff_t>(n), f.begin());
      auto it = por_ficha_.find(f);
      if (it == por_ficha_.end()) continue;
      if (auto s = it->second.lock()) {
        std::vector<std::uint8_t> c;
        poner_direccion(c, Direccion(de.address(), de.port()));
        s->enviar(TipoTrama::direccion_udp, c);
      }
    }
  }

  kit::Tarea<void> servir_dns() {
    auto yo = shared_from_this();
    std::array<std::uint8_t, 512> b;
    while (!cerrado_) {
      asio::ip::udp::endpoint de;
      asio::error_code ec;
      const auto n = co_await dns_->async_receive_from(asio::buffer(b), de, asio::redirect_error(asio::use_awaitable, ec));
      if (cerrado_) break;
      if (ec) continue;
      auto r = responder_dns({b.data(), n}, [this](const IdEquipo& id) { return buscar(id); });
      if (r) dns_->send_to(asio::buffer(*r), de, 0, ec);
    }
  }

  kit::Ejecutor ej_;
  AjustesServidor a_;
  asio::ip::tcp::acceptor aceptor_;
  asio::ip::udp::socket udp_;
  std::optional<asio::ip::udp::socket> dns_;
  std::unique_ptr<asio::ssl::context> tls_;
  std::map<IdEquipo, std::vector<std::shared_ptr<Sesion>>> por_id_;
  std::map<Ficha, std::weak_ptr<Sesion>> por_ficha_;
  std::map<IdEquipo, Publicado> publicado_;
  std::size_t conexiones_ = 0;
  bool cerrado_ = false;
};

}  // namespace

tavro::Resultado<std::shared_ptr<ServidorRelay>> ServidorRelay::abrir(const kit::Ejecutor& ejecutor,
                                                                     AjustesServidor ajustes) {
  auto s = std::make_shared<Servidor>(ejecutor, std::move(ajustes));
  TAVRO_COMPROBAR(s->abrir());
  return std::shared_ptr<ServidorRelay>(s);
}

}  // namespace nexo::relay
