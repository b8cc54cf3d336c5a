// Objetivo de libFuzzer del lector del archivo de configuración, que elige
// carpetas, rutas y relays del servicio. La entrada es el texto del archivo.
// Una configuración aceptada cumple lo que el lector promete (MTU en su rango,
// interfaz válida, URLs comprobadas, cada pista con direcciones) y, escrita de
// nuevo como archivo, clave por clave, se lee igual.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "configuracion/configuracion.hpp"

namespace {

using namespace tavro;

// Sin abort no hay hallazgo: libFuzzer guarda la entrada que lo provocó.
void exigir(bool condicion) {
  if (!condicion) std::abort();
}

std::string bytes_de_ruta(const std::filesystem::path& ruta) {
  const std::u8string u = ruta.u8string();
  return std::string(reinterpret_cast<const char*>(u.data()), u.size());
}

std::string texto_de_socket(const DireccionSocket& d) {
  const std::string ip = d.ip.es_v6() ? "[" + d.ip.texto() + "]" : d.ip.texto();
  return ip + ":" + std::to_string(d.puerto);
}

std::string a_hex(const std::array<std::uint8_t, 32>& id) {
  static constexpr char CIFRAS[] = "0123456789abcdef";
  std::string r;
  for (const auto b : id) {
    r += CIFRAS[b >> 4];
    r += CIFRAS[b & 0x0F];
  }
  return r;
}

// El archivo que vuelve a dar `c`: todas las claves, con finales de línea de
// Windows (así un valor que acaba en «\r» lo sigue haciendo).
std::string escribir(const Configuracion& c) {
  std::string t;
  const auto linea = [&t](std::string_view clave, const std::string& valor) {
    t.append(clave).append(" = ").append(valor).append("\r\n");
  };
  linea("directorio", bytes_de_ruta(c.directorio));
  linea("auditoria", bytes_de_ruta(c.auditoria));
  linea("registro", bytes_de_ruta(c.registro));
  linea("hosts", c.hosts ? bytes_de_ruta(*c.hosts) : "no");
  linea("api", c.api);
  if (c.control_llave) linea("control_llave", bytes_de_ruta(*c.control_llave));
  linea("interfaz", c.interfaz);
  linea("mtu", std::to_string(c.mtu));
  linea("puerto", std::to_string(c.puerto));
  std::string relay;
  switch (c.relay.tipo) {
    case ModoRelay::Tipo::predeterminado: relay = "si"; break;
    case ModoRelay::Tipo::ninguno: relay = "no"; break;
    case ModoRelay::Tipo::propios:
      for (const auto& url : c.relay.urls) relay += (relay.empty() ? "" : " ") + url;
      break;
  }
  linea("relay", relay);
  linea("descubrimiento", c.descubrimiento ? "sí" : "no");
  for (const auto& [id, direcciones] : c.pista) {
    std::string valor = a_hex(id);
    for (const auto& d : direcciones) valor += " " + texto_de_socket(d);
    linea("pista", valor);
  }
  if (c.politica_local) {
    std::string servicios;
    for (const auto& s : *c.politica_local) servicios += (servicios.empty() ? "" : ", ") + s.fmt();
    linea("politica_local", servicios);
  }
  return t;
}

bool iguales(const Configuracion& a, const Configuracion& b) {
  return a.directorio == b.directorio && a.llave == b.llave && a.estado == b.estado && a.raiz == b.raiz &&
         a.respaldo == b.respaldo && a.admin == b.admin && a.red == b.red && a.activa_ilegible == b.activa_ilegible &&
         a.auditoria == b.auditoria && a.registro == b.registro && a.interfaz == b.interfaz && a.api == b.api &&
         a.politica_local == b.politica_local && a.hosts == b.hosts && a.control_llave == b.control_llave &&
         a.relay == b.relay && a.pista == b.pista && a.mtu == b.mtu && a.puerto == b.puerto &&
         a.descubrimiento == b.descubrimiento && a.archivo_por_omision == b.archivo_por_omision;
}

void comprobar_aceptada(const Configuracion& c, std::size_t largo) {
  exigir(c.mtu >= 1280 && c.mtu <= 9000);
  exigir(!c.interfaz.empty() && c.interfaz.size() <= 15);
  for (const auto& url : c.relay.urls) exigir(comprobar_url_relay(url).ok());
  exigir(c.relay.tipo == ModoRelay::Tipo::propios || c.relay.urls.empty());
  // Nada crece más que el texto: cada dirección de una pista ocupa al menos
  // seis bytes («[::]:0») y cada servicio tres («tcp»).
  std::size_t direcciones = 0;
  for (const auto& [id, lista] : c.pista) {
    exigir(!lista.empty());
    direcciones += lista.size();
  }
  exigir(direcciones * 6 <= largo);
  if (c.politica_local) exigir(c.politica_local->size() * 3 <= largo);
  // Sin marca leída no hay red activa: las rutas de la red cuelgan de la carpeta.
  exigir(!c.red && c.estado == c.directorio / "estado" && c.llave == c.directorio / "llave");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* datos, std::size_t largo) {
  const std::string_view texto(reinterpret_cast<const char*>(datos), largo);
  Configuracion c = Configuracion::con_directorio("/var/lib/tavro");
  auto leida = aplicar_texto_de_configuracion(c, texto);
  if (!leida.ok()) {
    const std::string motivo = leida.error().texto();
    exigir(motivo.starts_with("línea ") || motivo.starts_with("la MTU"));
    return 0;
  }
  comprobar_aceptada(c, largo);
  const std::string escrito = escribir(c);
  Configuracion otra = Configuracion::con_directorio("/otra");
  auto releida = aplicar_texto_de_configuracion(otra, escrito);
  exigir(releida.ok() && iguales(c, otra));
  // Y lo escrito es un punto fijo.
  exigir(escribir(otra) == escrito);
  return 0;
}
