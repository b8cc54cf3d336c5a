/*
 * Parses and prints the short text of a service. Parsing works on a trimmed, lowercased copy, so "
 * TCP " gives the same as "tcp"; printing joins the name and the ports with the same slash that
 * parsing splits on.
 */
#include "proto/servicio.hpp"

#include "entrada_invalida.hpp"
#include "tavro/unicode.hpp"

namespace proto {

namespace {

tavro::Error servicio_invalido(const std::string& texto) {
  return entrada_invalida("servicio «", texto, "» inválido: usa todo, icmp, tcp[/puertos] o udp[/puertos]");
}

}  // namespace

tavro::Resultado<ServicioRegla> ServicioRegla::analizar(std::string_view texto) {
  // Los mensajes citan esta forma, recortada y en minúsculas.
  const std::string t = tavro::unicode::minusculas_ascii(tavro::unicode::recortar(texto));
  // Only the first slash splits: "tcp/80/90" hands "80/90" to the port parser, and "tcp/" hands it
  // an empty text.
  const std::size_t barra = t.find('/');
  if (barra != std::string::npos) {
    // Los puertos se miran antes que el protocolo.
    TAVRO_PROBAR(ListaPuertos puertos, analizar_puertos(std::string_view(t).substr(barra + 1)));
    const std::string protocolo = t.substr(0, barra);
    if (protocolo == "tcp") return tcp(std::move(puertos));
    if (protocolo == "udp") return udp(std::move(puertos));
    // These two names are known, so the error says that they take no ports instead of calling the
    // service invalid.
    if (protocolo == "todo" || protocolo == "icmp") {
      return entrada_invalida("«", protocolo, "» no lleva puertos");
    }
    return servicio_invalido(t);
  }
  if (t == "todo") return todo();
  if (t == "icmp") return icmp();
  if (t == "tcp") return tcp();
  if (t == "udp") return udp();
  return servicio_invalido(t);
}

std::string ServicioRegla::fmt() const {
  std::string r;
  switch (tipo) {
    case Tipo::Todo: return "todo";
    case Tipo::Icmp: return "icmp";
    case Tipo::Tcp: r = "tcp"; break;
    case Tipo::Udp: r = "udp"; break;
  }
  // An empty list prints the bare name, with no trailing slash.
  if (!puertos.empty()) {
    r += '/';
    r += mostrar_puertos(puertos);
  }
  return r;
}

}  // namespace proto
