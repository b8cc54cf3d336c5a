/*
 * Converts between the start message and the configuration the program runs with. validar_inicio
 * checks the message, fills a Configuracion from it and, for a network role, loads the state and
 * lets its signed settings adjust the result; config_de_red goes the other way and writes a
 * Configuracion back as a message. A failed check returns an error and no partial result.
 */
#include "inicio/inicio.hpp"

#include <algorithm>
#include <array>

#include "identidad/firma.hpp"
#include "identidad/tiempo.hpp"

namespace tavro {

namespace {

// Los ajustes firmados de la red pesan más que el archivo del equipo: el
// archivo solo decide lo que la red deja sin fijar.
void aplicar_ajustes_de_red(Configuracion& configuracion, const identidad::EstadoRed& estado) {
  if (!estado.politica()) return;
  const auto& ajustes = estado.politica()->ajustes;
  configuracion.aplicar_ajustes_de_red(ajustes.relay, ajustes.descubrimiento);
}

Hecho anadir_pista(Configuracion& configuracion, const proto::PistaRed& pista) {
  if (auto r = identidad::comprobar_llave(pista.equipo); !r.ok())
    return Error::mensaje("pista: id inválido", Categoria::entrada_invalida).sobre(std::move(r).error());
  // Gathered here first, so a bad address further on leaves the hint map untouched.
  std::vector<DireccionSocket> direcciones;
  for (const auto& d : pista.direcciones) {
    // La IP se mira antes que el puerto.
    if (d.ip.size() != 4 && d.ip.size() != 16) return Error::mensaje("pista: IP inválida", Categoria::entrada_invalida);
    if (d.puerto > 65535) return Error::mensaje("pista: puerto inválido", Categoria::entrada_invalida);
    // Zero-filled to 16 bytes, so a 4-byte IP can share the buffer and v4 reads its first four.
    std::array<std::uint8_t, 16> bytes{};
    std::copy(d.ip.begin(), d.ip.end(), bytes.begin());
    const DireccionIp ip = d.ip.size() == 4 ? DireccionIp::v4(bytes[0], bytes[1], bytes[2], bytes[3]) : DireccionIp::v6(bytes);
    direcciones.push_back({ip, static_cast<std::uint16_t>(d.puerto)});
  }
  // Leaves before operator[] would create an empty entry for the device.
  if (direcciones.empty()) return {};
  auto& lista = configuracion.pista[identidad::a_bytes32(pista.equipo)];
  // Appends, so hints repeated for one device add up.
  lista.insert(lista.end(), direcciones.begin(), direcciones.end());
  return {};
}

}  // namespace

proto::ConfigRed config_de_red(const Configuracion& configuracion) {
  proto::ConfigRed c;
  c.interfaz = configuracion.interfaz;
  switch (configuracion.relay.tipo) {
    case ModoRelay::Tipo::predeterminado:
      c.relay = proto::ModoRelayRed::PorOmision;
      break;
    case ModoRelay::Tipo::ninguno:
      c.relay = proto::ModoRelayRed::Ninguno;
      break;
    case ModoRelay::Tipo::propios:
      c.relay = proto::ModoRelayRed::Propios;
      // URLs are written in this mode alone; in the others `relays` stays as constructed.
      c.relays = configuracion.relay.urls;
      break;
  }
  for (const auto& [equipo, direcciones] : configuracion.pista) {
    proto::PistaRed p;
    p.equipo.assign(equipo.begin(), equipo.end());
    for (const auto& d : direcciones) {
      // An IPv4 address sits in the first four of the stored bytes, and the length written here is
      // what anadir_pista tells the two families apart by.
      const std::size_t largo = d.ip.es_v6() ? 16 : 4;
      p.direcciones.push_back(proto::Direccion{proto::Bytes(d.ip.bytes.begin(), d.ip.bytes.begin() + largo), d.puerto});
    }
    c.pistas.push_back(std::move(p));
  }
  c.puerto = configuracion.puerto;
  c.descubrimiento = configuracion.descubrimiento;
  return c;
}

Resultado<InicioValidado> validar_inicio(const proto::Inicio& inicio) {
  return validar_inicio(inicio, identidad::ahora_unix());
}

Resultado<InicioValidado> validar_inicio(const proto::Inicio& inicio, std::uint64_t ahora) {
  if (!inicio.config) return Error::mensaje("inicio sin configuración", Categoria::entrada_invalida);
  const proto::ConfigRed& c = *inicio.config;
  // Checked before the cast to 16 bits, where 65536 would turn into 0.
  if (c.puerto > 65535) return Error::mensaje("puerto inválido", Categoria::entrada_invalida);
  // Un código sin nombre cuenta como `Local`: los relays del transporte.
  const auto numero = static_cast<std::int32_t>(c.relay);
  const auto codigo = numero < static_cast<std::int32_t>(proto::ModoRelayRed::Local) ||
                              numero > static_cast<std::int32_t>(proto::ModoRelayRed::Propios)
                          ? proto::ModoRelayRed::Local
                          : c.relay;
  TAVRO_PROBAR(ModoRelay relay, ModoRelay::desde_ajustes(codigo, c.relays));

  InicioValidado v{Configuracion::por_omision(), std::nullopt};
  v.configuracion.interfaz = c.interfaz;
  v.configuracion.puerto = static_cast<std::uint16_t>(c.puerto);
  v.configuracion.relay = std::move(relay);
  v.configuracion.descubrimiento = c.descubrimiento;
  // Drops any default hints, so the map holds just what the message brings.
  v.configuracion.pista.clear();
  for (const auto& p : c.pistas) TAVRO_COMPROBAR(anadir_pista(v.configuracion, p));

  // With a role other than Red, `estado` stays empty and the message's settings stand as they are.
  if (const auto* red = inicio.rol.si<proto::TipoRol::Red>()) {
    if (!red->estado) return Error::mensaje("inicio sin estado", Categoria::entrada_invalida);
    TAVRO_PROBAR(auto estado, identidad::EstadoRed::desde_mensaje(*red->estado, ahora));
    // Comes after the message's own values, so the network's settings prevail, and before `estado`
    // is moved from.
    aplicar_ajustes_de_red(v.configuracion, estado);
    v.estado.emplace(std::move(estado));
  }
  return v;
}

}  // namespace tavro
