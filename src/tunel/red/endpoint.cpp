#include "tunel/red/endpoint.hpp"

#include "registro/capas.hpp"
#include "tavro/textos_fijos.hpp"

namespace tavro::red {

namespace {
// El transporte tiene su propio tipo (es una capa de debajo); una URL repetida
// cuenta una vez allí.
nexo::ModoRelay para_nexo(const ModoRelay& m) {
  switch (m.tipo) {
    case ModoRelay::Tipo::predeterminado: return nexo::ModoRelay::predeterminado();
    case ModoRelay::Tipo::ninguno: return nexo::ModoRelay::ninguno();
    case ModoRelay::Tipo::propios: return nexo::ModoRelay::propios(m.urls);
  }
  return nexo::ModoRelay::predeterminado();
}
}  // namespace

kit::Tarea<Resultado<nexo::Endpoint>> abrir_endpoint(const AjustesEndpoint& ajustes, std::string_view alpn,
                                                     const Secreto& llave, std::uint16_t puerto) {
  // Los parámetros del transporte quedan en los valores por omisión de nexo;
  // los grupos (X25519MLKEM768 y X25519, en ese orden) los fija nexo.
  nexo::Ajustes a;
  a.semilla = Secreto(llave.bytes());
  a.alpn = std::string(alpn);
  a.puerto = puerto;
  a.relay = para_nexo(ajustes.relay);
  a.descubrimiento = ajustes.descubrimiento;
  // Los avisos del transporte (un socket que falla, un búfer recortado) van al
  // registro del proceso.
  a.avisos = [](std::string_view texto) { TAVRO_AVISO("tavro::nexo", texto); };
  auto e = nexo::Endpoint::abrir(co_await asio::this_coro::executor, std::move(a));
  if (!e) co_return std::move(e).error().contexto(std::string(textos::CONTEXTO_ENDPOINT));
  co_return std::move(e).valor();
}

nexo::Direccion direccion_de(const DireccionSocket& d) {
  if (d.ip.es_v6()) return nexo::Direccion(asio::ip::address_v6(d.ip.bytes), d.puerto);
  return nexo::Direccion(asio::ip::address_v4(d.ip.numero_v4()), d.puerto);
}

}  // namespace tavro::red
