// UPnP IGD en Linux con la libminiupnpc de Debian.

#include <miniupnpc/miniupnpc.h>
#include <miniupnpc/upnpcommands.h>
#include <miniupnpc/upnperrors.h>

#include <array>
#include <memory>
#include <string>

#include "mapeo/upnp.hpp"

namespace nexo::mapeo {

namespace {

// La pasarela conectada que SSDP encontró, con sus URL; se liberan al salir.
struct Pasarela {
  UPNPUrls urls{};
  IGDdatas datos{};
  // The LAN address of this machine as seen towards the gateway; buscar fills it and upnp_mapear
  // passes it on as the target of the mapping.
  std::array<char, 64> local{};
  // Guards the destructor: the URLs are freed only if UPNP_GetValidIGD found a device.
  bool urls_puestas = false;
  ~Pasarela() {
    if (urls_puestas) FreeUPNPUrls(&urls);
  }
};

// Every call runs a fresh discovery, and nothing is kept between mapping and deleting.
tavro::Resultado<std::unique_ptr<Pasarela>> buscar(std::chrono::milliseconds espera) {
  int error = 0;
  // The device list is released on every way out; the URLs needed later live in Pasarela, not in
  // the list.
  std::unique_ptr<UPNPDev, decltype(&freeUPNPDevlist)> lista(
      upnpDiscover(static_cast<int>(espera.count()), nullptr, nullptr, UPNP_LOCAL_PORT_ANY, 0, 2, &error),
      freeUPNPDevlist);
  if (!lista) return tavro::Error::mensaje("ninguna pasarela UPnP contestó", tavro::Categoria::no_encontrado);
  auto p = std::make_unique<Pasarela>();
  const int r = UPNP_GetValidIGD(lista.get(), &p->urls, &p->datos, p->local.data(), static_cast<int>(p->local.size()));
  // Any nonzero result may have filled the URLs, even when the device is rejected just below
  // because only 1 means a connected gateway. The flag must therefore be set before that return.
  p->urls_puestas = r != 0;
  if (r != 1) return tavro::Error::mensaje("no hay una pasarela UPnP conectada", tavro::Categoria::no_encontrado);
  return p;
}

}  // namespace

tavro::Resultado<Concedido> upnp_mapear(std::uint16_t interno, std::uint32_t vida_s, std::chrono::milliseconds espera) {
  TAVRO_PROBAR(auto p, buscar(espera));
  std::array<char, 40> externa{};
  // Asked before the mapping is added, so a failure here leaves no mapping behind on the gateway.
  if (const int r = UPNP_GetExternalIPAddress(p->urls.controlURL, p->datos.first.servicetype, externa.data());
      r != UPNPCOMMAND_SUCCESS)
    return tavro::Error::mensaje(std::string("la pasarela UPnP no dio su dirección externa: ") + strupnperror(r));
  asio::error_code ec;
  // With the error code, empty or malformed text becomes an error result instead of an exception.
  const auto ip = asio::ip::make_address_v4(externa.data(), ec);
  if (ec) return tavro::Error::mensaje("la pasarela UPnP dio una dirección externa inválida");
  const auto puerto = std::to_string(interno);
  const auto vida = std::to_string(vida_s);
  // The same port is used outside and inside, hence puerto_externo = interno below. The null
  // remote host admits any peer.
  if (const int r = UPNP_AddPortMapping(p->urls.controlURL, p->datos.first.servicetype, puerto.c_str(), puerto.c_str(),
                                        p->local.data(), "tavro", "UDP", nullptr, vida.c_str());
      r != UPNPCOMMAND_SUCCESS)
    return tavro::Error::mensaje(std::string("la pasarela UPnP no dio el mapeo: ") + strupnperror(r));
  Concedido c;
  c.externa = ip;
  c.puerto_externo = interno;
  c.vida_s = vida_s;
  return c;
}

tavro::Hecho upnp_borrar(std::uint16_t externo, std::chrono::milliseconds espera) {
  TAVRO_PROBAR(auto p, buscar(espera));
  const auto puerto = std::to_string(externo);
  // The gateway identifies the mapping by external port and protocol, so both must match those
  // used when adding it.
  if (const int r = UPNP_DeletePortMapping(p->urls.controlURL, p->datos.first.servicetype, puerto.c_str(), "UDP", nullptr);
      r != UPNPCOMMAND_SUCCESS)
    return tavro::Error::mensaje(std::string("la pasarela UPnP no borró el mapeo: ") + strupnperror(r));
  return {};
}

}  // namespace nexo::mapeo
