/*
 * Converts lists of port ranges between typed text, the message form and ListaPuertos. Both inputs
 * must keep ports within 1 to 65535, each start no higher than its end, and the list within
 * MAXIMO_RANGOS. Failures in typed text are reported as entrada_invalida and those in a message as
 * datos_invalidos. Ranges keep their order, and repeated or overlapping ones are not merged.
 */
#include "proto/puertos.hpp"

#include "entrada_invalida.hpp"
#include "proto/numero.hpp"
#include "proto/texto.hpp"
#include "tavro/unicode.hpp"

namespace proto {

namespace {

// Los mismos textos para lo tecleado y para lo firmado.
std::string al_reves(std::uint16_t desde, std::uint16_t hasta) {
  return unir("rango de puertos al revés: ", std::to_string(desde), "-", std::to_string(hasta));
}
std::string demasiados() { return unir("entre 1 y ", std::to_string(MAXIMO_RANGOS), " puertos o rangos"); }

tavro::Resultado<std::uint16_t> leer_puerto(std::string_view texto) {
  const std::string_view numero = tavro::unicode::recortar(texto);
  // The limit makes the cast below lossless. leer_decimal takes one leading plus, so "+80" is port
  // 80.
  const NumeroLeido leido = leer_decimal(numero, 65535);
  if (!leido.ok()) return entrada_invalida("puerto «", numero, "» inválido");
  if (leido.valor == 0) return entrada_invalida("el puerto 0 no existe");
  return static_cast<std::uint16_t>(leido.valor);
}

// The message carries 32 bits, so the range is checked before narrowing; otherwise 65616 would
// turn into port 80.
tavro::Resultado<std::uint16_t> puerto_de_mensaje(std::uint32_t numero) {
  if (numero < 1 || numero > 65535) return datos_invalidos("puerto ", std::to_string(numero), " inválido");
  return static_cast<std::uint16_t>(numero);
}

}  // namespace

tavro::Resultado<RangoPuertos> RangoPuertos::analizar(std::string_view texto) {
  // Se parte en el primer "-": un segundo guion cae en `hasta` y falla allí.
  const std::size_t guion = texto.find('-');
  TAVRO_PROBAR(const std::uint16_t desde, leer_puerto(texto.substr(0, guion)));
  // A single port becomes a range with equal ends: "80" gives 80 to 80.
  std::uint16_t hasta = desde;
  if (guion != std::string_view::npos) {
    TAVRO_PROBAR(hasta, leer_puerto(texto.substr(guion + 1)));
  }
  if (hasta < desde) return entrada_invalida(al_reves(desde, hasta));
  return RangoPuertos{desde, hasta};
}

tavro::Resultado<ListaPuertos> analizar_puertos(std::string_view texto) {
  ListaPuertos lista;
  while (true) {
    const std::size_t coma = texto.find(',');
    // An empty piece fails as an invalid port, so "80," and "80,,90" are refused and the list
    // holds at least one range after the loop.
    TAVRO_PROBAR(const RangoPuertos rango, RangoPuertos::analizar(texto.substr(0, coma)));
    lista.push_back(rango);
    if (coma == std::string_view::npos) break;
    texto.remove_prefix(coma + 1);
  }
  if (lista.size() > MAXIMO_RANGOS) return entrada_invalida(demasiados());
  return lista;
}

tavro::Resultado<ListaPuertos> rangos_desde_puertos(const Puertos& puertos) {
  ListaPuertos lista;
  for (const Rango& r : puertos.rangos) {
    TAVRO_PROBAR(const std::uint16_t desde, puerto_de_mensaje(r.desde));
    TAVRO_PROBAR(const std::uint16_t hasta, puerto_de_mensaje(r.hasta));
    if (hasta < desde) return datos_invalidos(al_reves(desde, hasta));
    lista.push_back({desde, hasta});
  }
  if (lista.size() > MAXIMO_RANGOS) return datos_invalidos(demasiados());
  return lista;
}

// Writes the form that analizar_puertos reads: the ranges 80 to 80 and 90 to 95 give "80,90-95".
std::string mostrar_puertos(const ListaPuertos& lista) {
  std::string r;
  for (const RangoPuertos& rango : lista) {
    if (!r.empty()) r += ',';
    r += std::to_string(rango.desde);
    if (rango.hasta != rango.desde) {
      r += '-';
      r += std::to_string(rango.hasta);
    }
  }
  return r;
}

Puertos a_puertos(const ListaPuertos& lista) {
  Puertos p;
  for (const RangoPuertos& r : lista) {
    Rango rango;
    rango.desde = r.desde;
    rango.hasta = r.hasta;
    p.rangos.push_back(rango);
  }
  return p;
}

}  // namespace proto
