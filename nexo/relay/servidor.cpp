// El servidor de relay: el aceptador, el saludo HTTP, las sesiones probadas,
// el reenvío entre ids, la observación UDP y la búsqueda por HTTP y DNS.

#include "servidor.hpp"

#include <asio/ip/udp.hpp>

#include <array>
#include <map>
#include <vector>

#include "descriptores.hpp"
#include "dns.hpp"
#include "firma.hpp"
#include "http.hpp"
#include "memoria.hpp"
#include "kit/plazo.hpp"
#include "nexo/socket.hpp"
#include "pendientes.hpp"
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
// Descriptores que no van a conexiones: la escucha, el UDP y el DNS, los del
// propio Asio, las señales, los archivos que lea OpenSSL. Quedarse sin
// ninguno deja al proceso sin poder ni cerrar bien lo que sobra.
constexpr std::size_t DESCRIPTORES_DE_RESERVA = 64;
// De esos, los que el relay tiene abiertos sin usar para soltarlos si aun así
// se acaban: con ellos puede cerrar lo que sobra y seguir aceptando.
constexpr std::size_t DESCRIPTORES_DE_RESERVA_INMEDIATA = 2;
// Tras cerrarse tantas conexiones, cuando pasa un segundo sin más cierres
// (una ráfaga se junta en una sola vez, y para entonces lo de cada sesión ya
// se soltó), la memoria libre vuelve al sistema; con cierres sin pausa, cada
// diez segundos como mucho.
constexpr std::size_t CIERRES_POR_RECORTE = 256;
constexpr auto CALMA_DEL_RECORTE = std::chrono::seconds(1);
constexpr int ESPERAS_DEL_RECORTE = 10;

std::size_t tope_de_conexiones(std::size_t maximas, std::size_t descriptores) {
  const auto caben = descriptores > 2 * DESCRIPTORES_DE_RESERVA ? descriptores - DESCRIPTORES_DE_RESERVA : descriptores / 2;
  return std::max<std::size_t>(1, std::min(maximas, caben));
}

struct Sesion {
  std::unique_ptr<Flujo> flujo;
  asio::ip::tcp::endpoint remoto;
  std::uint64_t numero = 0;  // orden de llegada
  bool abierta = true;       // hasta soltarla, su descriptor cuenta
  IdEquipo id{};
  bool probada = false;
  Ficha ficha{};
  SalidaTramas salida{SALIDA_MAXIMA};
  kit::Instante ultima{};
  kit::Instante ventana{};
  std::uint32_t tramas = 0;
  std::uint64_t bytes = 0;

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
  Servidor(kit::Ejecutor e, AjustesServidor a)
      : ej_(e),
        a_(std::move(a)),
        aceptor_(e),
        udp_(e),
        tope_conexiones_(tope_de_conexiones(a_.sesiones_maximas, limite_descriptores())),
        pendientes_(std::min(a_.pendientes_maximas, std::max<std::size_t>(tope_conexiones_ / 2, 1)),
                    a_.pendientes_por_origen) {}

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
      // Una sesión de relay dura horas y el cliente no reanuda: la caché de
      // sesiones del servidor (hasta 20480, con TLS 1.2) y los tiques de TLS
      // 1.3 solo guardarían memoria de conexiones que ya se fueron. Los
      // búferes de lectura y escritura se sueltan mientras la sesión calla.
      SSL_CTX* ctx = tls_->native_handle();
      SSL_CTX_set_session_cache_mode(ctx, SSL_SESS_CACHE_OFF);
      SSL_CTX_set_options(ctx, SSL_OP_NO_TICKET);
      SSL_CTX_set_num_tickets(ctx, 0);
      SSL_CTX_set_mode(ctx, SSL_MODE_RELEASE_BUFFERS);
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
    abrir_reserva();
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
    for (auto& r : reserva_) r.close(ec);
    for (auto& [_, lista] : por_id_)
      for (auto& s : lista) soltar(*s);
    while (auto s = pendientes_.sacar_mas_antigua()) soltar(**s);
  }

 private:
  kit::Tarea<void> aceptar() {
    auto yo = shared_from_this();
    while (!cerrado_) {
      asio::error_code ec;
      auto s = co_await aceptor_.async_accept(asio::redirect_error(asio::use_awaitable, ec));
      if (cerrado_) break;
      if (ec)
        co_await tras_fallo_al_aceptar(ec);
      else
        admitir(std::move(s));
    }
  }

  // Sin descriptores (del proceso o del sistema), la conexión sin probar más
  // antigua deja el suyo y se vuelve a aceptar enseguida: cada vuelta cierra
  // una, así que no gira en vacío y quien llega entra. Sin ninguna que cerrar,
  // o con otro fallo, se espera un poco antes de volver a intentarlo.
  kit::Tarea<void> tras_fallo_al_aceptar(asio::error_code ec) {
    // Lo primero, descriptores libres: sin dos el proceso no puede ni crear
    // una tubería, y hay bibliotecas (y comprobaciones) que la necesitan.
    asio::error_code e;
    for (auto& r : reserva_) r.close(e);
    const bool sin_descriptores =
        ec == asio::error::no_descriptors || ec == std::errc::too_many_files_open_in_system;
    bool hueco = false;
    if (sin_descriptores)
      if (auto s = pendientes_.sacar_mas_antigua()) {
        soltar(**s);
        hueco = true;
      }
    if (!hueco) (void)co_await kit::dormir(std::chrono::milliseconds(100));
    abrir_reserva();
  }

  // Los descriptores de reserva: sockets UDP sin usar que se sueltan cuando
  // se acaban los demás.
  void abrir_reserva() {
    asio::error_code ec;
    while (reserva_.size() < DESCRIPTORES_DE_RESERVA_INMEDIATA) reserva_.emplace_back(ej_);
    for (auto& r : reserva_)
      if (!r.is_open()) r.open(asio::ip::udp::v4(), ec);
  }

  // Una conexión nueva entra siempre que haya una sin probar que pueda ceder
  // su sitio: se cuenta entre las pendientes y, si pasa de un tope, se cierra
  // la más antigua (de su origen o de todas). Con todas las conexiones ya
  // probadas y el tope lleno, la nueva se cierra.
  void admitir(asio::ip::tcp::socket socket) {
    asio::error_code ec;
    auto s = std::make_shared<Sesion>();
    s->remoto = socket.remote_endpoint(ec);
    if (ec) return;  // ya se fue
    if (conexiones_ >= tope_conexiones_) {
      auto sobra = pendientes_.sacar_mas_antigua();
      if (!sobra) return;  // se cierra al soltarlo
      soltar(**sobra);
    }
    socket.set_option(asio::ip::tcp::no_delay(true), ec);
    try {
      if (tls_)
        s->flujo = std::make_unique<FlujoTls>(std::move(socket), *tls_);
      else
        s->flujo = std::make_unique<FlujoTcp>(std::move(socket));
    } catch (const std::exception&) {
      return;  // OpenSSL sin memoria para una sesión más: esta no entra, las demás siguen
    }
    s->numero = ++llegadas_;
    s->ultima = kit::ahora(ej_);
    ++conexiones_;
    if (auto sobra = pendientes_.entrar(s->numero, origen_de(s->remoto.address()), s)) soltar(**sobra);
    kit::lanzar(ej_, vigilar(s));
    kit::lanzar(ej_, atender(s));
  }

  // Cierra la conexión y deja de contarla; lo que la atiende lo nota y acaba.
  void soltar(Sesion& s) {
    if (!s.abierta) return;
    s.abierta = false;
    --conexiones_;
    pendientes_.salir(s.numero);
    s.salida.terminar();
    s.flujo->cerrar();
    if (++cierres_sin_recorte_ >= CIERRES_POR_RECORTE && !recorte_pendiente_ && !cerrado_) {
      recorte_pendiente_ = true;
      kit::lanzar(ej_, recortar());
    }
  }

  // Sin esto, tras miles de sesiones HTTPS el relay se queda con cientos de
  // MB libres pero suyos (el estado de OpenSSL de cada una deja huecos en el
  // montón), y cada ráfaga lo sube un poco más.
  kit::Tarea<void> recortar() {
    auto yo = shared_from_this();
    for (int i = 0; i < ESPERAS_DEL_RECORTE && !cerrado_; ++i) {
      const auto antes = cierres_sin_recorte_;
      (void)co_await kit::dormir(CALMA_DEL_RECORTE);
      if (cierres_sin_recorte_ == antes) break;
    }
    recorte_pendiente_ = false;
    cierres_sin_recorte_ = 0;
    if (a_.tras_rafaga_de_cierres)
      a_.tras_rafaga_de_cierres();
    else
      devolver_memoria_libre();
  }

  // Cierra el flujo si pasa el plazo sin nada: el del saludo antes de la
  // prueba, el de inactividad después.
  kit::Tarea<void> vigilar(std::shared_ptr<Sesion> s) {
    auto yo = shared_from_this();
    while (s->abierta) {
      (void)co_await kit::dormir(REVISION);
      const auto plazo = s->probada ? a_.inactividad : a_.plazo_saludo;
      if (!s->abierta) break;
      if (cerrado_ || kit::ahora(ej_) - s->ultima > plazo) {
        soltar(*s);
        break;
      }
    }
  }

  kit::Tarea<void> atender(std::shared_ptr<Sesion> s) {
    auto yo = shared_from_this();
    asio::error_code ec;
    if (tls_)
      co_await static_cast<FlujoTls&>(*s->flujo).crudo().async_handshake(
          asio::ssl::stream_base::server, asio::redirect_error(asio::use_awaitable, ec));
    if (!ec && s->abierta) co_await saludo(s);
    soltar(*s);
    olvidar(s);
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
      pendientes_.salir(s->numero);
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
  std::vector<asio::ip::udp::socket> reserva_;
  std::size_t tope_conexiones_;
  Pendientes<std::shared_ptr<Sesion>> pendientes_;
  std::uint64_t llegadas_ = 0;
  std::size_t cierres_sin_recorte_ = 0;
  bool recorte_pendiente_ = false;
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
