#include "proto/puertos.hpp"

#include "entrada_invalida.hpp"
#include "proto/numero.hpp"
#include "proto/texto.hpp"

namespace proto {

namespace {

tavro::Resultado<std::uint16_t> leer_puerto(std::string_view texto) {
  const std::string_view numero = recortar(texto);
  const NumeroLeido leido = leer_decimal(numero, 65535);
  if (!leido.ok()) return entrada_invalida("puerto «", numero, "» inválido");
  if (leido.valor == 0) return entrada_invalida("el puerto 0 no existe");
  return static_cast<std::uint16_t>(leido.valor);
}

}  // namespace

tavro::Resultado<RangoPuertos> RangoPuertos::analizar(std::string_view texto) {
  // Se parte en el primer "-": un segundo guion cae en `hasta` y falla allí.
  const std::size_t guion = texto.find('-');
  const bool es_rango = guion != std::string_view::npos;
  TAVRO_PROBAR(const std::uint16_t desde, leer_puerto(texto.substr(0, guion)));
  std::uint16_t hasta = desde;
  if (es_rango) {
    TAVRO_PROBAR(hasta, leer_puerto(texto.substr(guion + 1)));
  }
  if (hasta < desde) {
    return entrada_invalida("rango de puertos al revés: ", std::to_string(desde), "-",
                            std::to_string(hasta));
  }
  return RangoPuertos{desde, hasta};
}

tavro::Resultado<ListaPuertos> analizar_puertos(std::string_view texto) {
  ListaPuertos lista;
  while (true) {
    const std::size_t coma = texto.find(',');
    TAVRO_PROBAR(const RangoPuertos rango, RangoPuertos::analizar(texto.substr(0, coma)));
    lista.push_back(rango);
    if (coma == std::string_view::npos) break;
    texto.remove_prefix(coma + 1);
  }
  if (lista.size() > MAXIMO_RANGOS) {
    return entrada_invalida("entre 1 y ", std::to_string(MAXIMO_RANGOS), " puertos o rangos");
  }
  return lista;
}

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

}  // namespace proto
