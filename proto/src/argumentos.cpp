#include "proto/argumentos.hpp"

#include <algorithm>

namespace proto {

namespace {

// La orden que nombran las primeras palabras y cuántas palabras ocupa.
struct OrdenHallada {
  Comando comando;
  std::size_t largo;
};

std::optional<OrdenHallada> buscar_orden(std::span<const std::string> palabras) {
  std::optional<OrdenHallada> hallada;
  for (std::size_t i = 0; i < Comando::CUANTOS; ++i) {
    const Comando c = *Comando::desde_indice(i);
    for (const auto& alias : c.alias()) {
      if (alias.size() > palabras.size()) continue;
      if (!std::equal(alias.begin(), alias.end(), palabras.begin())) continue;
      // Gana el más largo; con el mismo largo, el último (ningún alias es
      // prefijo de otro, así que nunca coinciden dos).
      if (!hallada || alias.size() >= hallada->largo) hallada = OrdenHallada{c, alias.size()};
    }
  }
  return hallada;
}

}  // namespace

ResultadoArgumentos<Argumentos> Argumentos::analizar(std::span<const std::string> palabras) {
  Argumentos args;
  if (palabras.empty()) return args;  // sin palabras: «ayuda»

  const auto hallada = buscar_orden(palabras);
  if (!hallada) {
    std::string nombradas = palabras[0];
    if (palabras.size() >= 2) {
      nombradas += ' ';
      nombradas += palabras[1];
    }
    return ErrorArgumentos::orden_desconocida(std::move(nombradas));
  }
  args.comando = hallada->comando;

  for (std::size_t i = hallada->largo; i < palabras.size(); ++i) {
    const std::string& palabra = palabras[i];
    if (palabra.size() < 2 || palabra.compare(0, 2, "--") != 0) {
      args.posicionales.push_back(palabra);
      continue;
    }
    // No hay forma «--nombre=valor»: la palabra se busca entera y falla.
    const auto opcion = args.comando.opcion_por_nombre(std::string_view(palabra).substr(2));
    if (!opcion) return ErrorArgumentos::opcion_desconocida(palabra);
    if (opcion->toma_valor()) {
      // La palabra siguiente es el valor, se parezca a lo que se parezca.
      if (i + 1 == palabras.size()) return ErrorArgumentos::falta_valor(*opcion);
      if (!args.valores.emplace(*opcion, palabras[i + 1]).second) {
        return ErrorArgumentos::repetida(*opcion);
      }
      ++i;
    } else if (!args.banderas.insert(*opcion).second) {
      return ErrorArgumentos::repetida(*opcion);
    }
  }
  return args;
}

std::optional<std::string_view> Argumentos::valor(Opcion opcion) const {
  const auto it = valores.find(opcion);
  if (it == valores.end()) return std::nullopt;
  return std::string_view(it->second);
}

bool Argumentos::tiene(Opcion opcion) const { return banderas.contains(opcion); }

bool quitar_bandera(std::vector<std::string>& palabras, Opcion bandera) {
  const std::string texto = bandera.mostrar_con_guiones();
  return std::erase(palabras, texto) > 0;
}

}  // namespace proto
