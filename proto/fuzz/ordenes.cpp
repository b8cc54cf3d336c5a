// Objetivo de libFuzzer de la gramática de órdenes: la línea de órdenes, los
// cambios de `red politica`, los valores de regla (lados, servicios, puertos),
// las palabras de `red recurso` y la regla firmada en que acaba un `permitir`.
// El primer bit de la entrada elige: 0, el resto son palabras separadas por
// saltos de línea; 1, el resto es un mensaje `Regla` firmado.
//
// Cada analizador tiene su forma escrita: lo analizado, escrito de nuevo y
// vuelto a analizar, tiene que dar lo mismo; y cada fallo, un texto.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "proto/argumentos.hpp"
#include "proto/cambio_politica.hpp"
#include "proto/direcciones.hpp"
#include "proto/extremo.hpp"
#include "proto/nombres.hpp"
#include "proto/orden_recurso.hpp"
#include "proto/puertos.hpp"
#include "proto/regla.hpp"
#include "proto/servicio.hpp"
#include "proto/version_texto.hpp"

namespace {

using namespace proto;

// Sin abort no hay hallazgo: libFuzzer guarda la entrada que lo provocó.
void exigir(bool condicion) {
  if (!condicion) std::abort();
}

// --- Los cambios de política y la regla firmada ------------------------------

// Un lado escrito, resuelto sin catálogo: la etiqueta por un número sacado de
// su nombre y el equipo por una llave sacada del suyo.
Extremo resolver(const ExtremoEscrito& e) {
  switch (e.tipo) {
    case ExtremoEscrito::Tipo::Todos: return Extremo::todos();
    case ExtremoEscrito::Tipo::Etiqueta: {
      std::uint32_t h = 2166136261u;
      for (const unsigned char c : e.nombre) h = (h ^ c) * 16777619u;
      return Extremo::de_etiqueta(h);
    }
    case ExtremoEscrito::Tipo::Equipo: break;
  }
  Extremo::Llave llave{};
  for (std::size_t i = 0; i < e.nombre.size(); ++i) llave[i % llave.size()] ^= static_cast<std::uint8_t>(e.nombre[i]);
  return Extremo::de_equipo(llave);
}

void probar_regla_valida(const ReglaAcceso& regla) {
  const Regla mensaje = regla.a_regla();
  auto leido = Regla::decodificar(mensaje.a_bytes());
  exigir(leido.ok() && *leido == mensaje);
  auto otra = ReglaAcceso::desde_regla(*leido);
  exigir(otra.ok() && *otra == regla);
}

void probar_politica(std::span<const std::string> palabras) {
  auto r = CambioPolitica::analizar(palabras);
  if (!r.ok()) {
    exigir(!r.error().texto().empty());
    return;
  }
  const std::vector<std::string> escritas = r->a_palabras();
  exigir(!escritas.empty());
  auto otra = CambioPolitica::analizar(escritas);
  exigir(otra.ok() && *otra == *r && otra->a_palabras() == escritas);
  if (const auto* p = std::get_if<CambioPolitica::Permitir>(&r->forma)) {
    probar_regla_valida(ReglaAcceso{resolver(p->desde), resolver(p->hacia), p->servicio});
  }
}

// --- Los valores de una palabra -------------------------------------------

void probar_puertos(const std::string& palabra) {
  auto r = analizar_puertos(palabra);
  if (!r.ok()) {
    exigir(!r.error().texto().empty());
    return;
  }
  exigir(!r->empty() && r->size() <= MAXIMO_RANGOS);
  for (const RangoPuertos& rango : *r) exigir(1 <= rango.desde && rango.desde <= rango.hasta);
  const std::string escrito = mostrar_puertos(*r);
  auto otra = analizar_puertos(escrito);
  exigir(otra.ok() && *otra == *r && mostrar_puertos(*otra) == escrito);
  // Lo mismo que firmado.
  auto firmados = rangos_desde_puertos(a_puertos(*r));
  exigir(firmados.ok() && *firmados == *r);
}

void probar_palabra(const std::string& palabra) {
  probar_puertos(palabra);
  if (auto s = ServicioRegla::analizar(palabra); s.ok()) {
    const std::string escrito = s->fmt();
    auto otro = ServicioRegla::analizar(escrito);
    exigir(otro.ok() && *otro == *s && otro->fmt() == escrito);
    exigir(s->puertos.size() <= MAXIMO_RANGOS);
    if (s->tipo == ServicioRegla::Tipo::Todo || s->tipo == ServicioRegla::Tipo::Icmp) exigir(s->puertos.empty());
  } else {
    exigir(!s.error().texto().empty());
  }
  if (auto e = Extremo::analizar(palabra); e.ok()) {
    auto otro = Extremo::analizar(e->fmt());
    exigir(otro.ok() && *otro == *e);
    exigir((e->tipo == ExtremoEscrito::Tipo::Todos) == e->nombre.empty());
  } else {
    exigir(!e.error().texto().empty());
  }
  if (auto v = analizar_version(palabra); v.ok()) {
    auto otra = analizar_version(mostrar_version(*v));
    exigir(otra.ok() && *otra == *v);
  }
  if (const auto ip = analizar_ipv4(palabra)) {
    // Sin ceros a la izquierda ni otras formas: la única escritura es la leída.
    exigir(mostrar_ipv4(*ip) == palabra);
  }
}

// Un dominio aceptado son etiquetas de nombre bajo «internal» o «home.arpa».
void probar_dominio(std::string_view dominio) {
  if (!dominio_valido(dominio)) return;
  exigir(dominio.size() <= 253);
  exigir(dominio == "internal" || dominio == "home.arpa" || dominio.ends_with(".internal") ||
         dominio.ends_with(".home.arpa"));
  for (std::string_view resto = dominio;;) {
    const auto punto = resto.find('.');
    exigir(nombre_valido(resto.substr(0, punto), 63));
    if (punto == std::string_view::npos) break;
    resto.remove_prefix(punto + 1);
  }
}

void probar_recurso(std::span<const std::string> palabras) {
  auto r = OrdenRecurso::analizar(palabras);
  if (!r.ok()) {
    exigir(!r.error().texto().empty());
    return;
  }
  std::vector<std::string> escritas;
  if (const auto* d = std::get_if<OrdenRecurso::Declarar>(&r->forma)) {
    escritas = {d->nombre, mostrar_ipv4(d->direccion)};
  } else {
    escritas = {"quitar", std::get<OrdenRecurso::Quitar>(r->forma).nombre};
  }
  auto otra = OrdenRecurso::analizar(escritas);
  exigir(otra.ok() && *otra == *r);
}

// --- La línea de órdenes --------------------------------------------------

// Las palabras que vuelven a dar estos argumentos: la forma canónica de la
// orden, las posicionales y las opciones al final, en el orden de la tabla.
std::vector<std::string> escribir(const Argumentos& a) {
  std::vector<std::string> p = a.comando.lista_de_palabras();
  p.insert(p.end(), a.posicionales.begin(), a.posicionales.end());
  for (const auto& [indice, valor] : a.valores) {
    Opcion(indice).mostrar_con_guiones(p);
    p.push_back(valor);
  }
  for (const auto indice : a.banderas) Opcion(indice).mostrar_con_guiones(p);
  return p;
}

bool acepta(const Comando& c, Opcion o) {
  const auto ops = c.opciones();
  return std::find(ops.begin(), ops.end(), o) != ops.end();
}

void probar_argumentos(const std::vector<std::string>& palabras) {
  auto r = Argumentos::analizar(palabras);
  if (!r.ok()) {
    const ErrorArgumentos& e = r.error();
    exigir(!e.texto().empty() && !e.depuracion().empty() && !e.a_error().texto().empty());
    if (e.tipo() == ErrorArgumentos::Tipo::OpcionDesconocida) {
      exigir(e.contenido().starts_with("--") &&
             std::find(palabras.begin(), palabras.end(), e.contenido()) != palabras.end());
    }
    if (e.tipo() == ErrorArgumentos::Tipo::OrdenDesconocida) exigir(e.contenido().starts_with(palabras[0]));
    return;
  }
  const Argumentos& a = *r;
  // La orden es la de alguno de sus alias, escrito al principio.
  bool nombrada = palabras.empty() && a.comando == Comando::Ayuda;
  for (const auto& alias : a.comando.alias())
    nombrada |= alias.size() <= palabras.size() && std::equal(alias.begin(), alias.end(), palabras.begin());
  exigir(nombrada);
  // Solo opciones de esa orden, cada una en su clase; ninguna posicional
  // parece una opción.
  for (const auto& [indice, valor] : a.valores) {
    exigir(acepta(a.comando, indice) && Opcion(indice).toma_valor() && a.valor(indice) == valor);
  }
  for (const auto indice : a.banderas) {
    exigir(acepta(a.comando, indice) && !Opcion(indice).toma_valor() && a.tiene(indice));
  }
  for (const auto& p : a.posicionales) exigir(!p.starts_with("--"));
  exigir(a.posicionales.size() + 2 * a.valores.size() + a.banderas.size() <= palabras.size());

  auto otra = Argumentos::analizar(escribir(a));
  exigir(otra.ok() && otra->comando == a.comando && otra->posicionales == a.posicionales &&
         otra->valores == a.valores && otra->banderas == a.banderas);

  // Las órdenes con un lenguaje propio en sus posicionales, como las lee el programa.
  if (a.comando == Comando::RedPolitica && !a.posicionales.empty()) probar_politica(a.posicionales);
  if (a.comando == Comando::RedRecurso) probar_recurso(a.posicionales);
  if (const auto dominio = a.valor(Opcion::Dominio)) probar_dominio(*dominio);
}

void probar_quitar_bandera(const std::vector<std::string>& palabras) {
  for (const Opcion bandera : {Opcion(Opcion::Panel), Opcion(Opcion::FraseStdin)}) {
    std::vector<std::string> quedan = palabras;
    const bool quitada = quitar_bandera(quedan, bandera);
    const std::string texto = bandera.mostrar_con_guiones();
    std::vector<std::string> esperadas;
    std::copy_if(palabras.begin(), palabras.end(), std::back_inserter(esperadas),
                 [&](const std::string& p) { return p != texto; });
    exigir(quedan == esperadas && quitada == (esperadas.size() != palabras.size()));
  }
}

void probar_palabras(std::string_view texto) {
  std::vector<std::string> palabras;
  while (true) {
    const auto salto = texto.find('\n');
    palabras.emplace_back(texto.substr(0, salto));
    if (salto == std::string_view::npos) break;
    texto.remove_prefix(salto + 1);
  }
  probar_argumentos(palabras);
  probar_quitar_bandera(palabras);
  // Tras «red politica» y «red recurso» vienen sus posicionales.
  probar_politica(palabras);
  probar_recurso(palabras);
  for (const auto& p : palabras) {
    probar_palabra(p);
    probar_dominio(p);
  }
}

// --- Una regla firmada cualquiera -------------------------------------------

void probar_regla_firmada(std::span<const std::uint8_t> datos) {
  auto mensaje = Regla::decodificar(datos);
  if (!mensaje.ok()) return;
  auto regla = ReglaAcceso::desde_regla(*mensaje);
  if (!regla.ok()) {
    exigir(!regla.error().texto().empty());
    return;
  }
  // Lo que no se entiende se rechaza entero: una regla aceptada no ha
  // perdido nada del mensaje por el camino.
  exigir(regla->a_regla() == *mensaje);
  exigir(regla->servicio.puertos.size() <= MAXIMO_RANGOS);
  probar_regla_valida(*regla);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* datos, std::size_t largo) {
  if (largo == 0) return 0;
  const std::span<const std::uint8_t> resto(datos + 1, largo - 1);
  if (datos[0] & 1) {
    probar_regla_firmada(resto);
  } else {
    probar_palabras(std::string_view(reinterpret_cast<const char*>(resto.data()), resto.size()));
  }
  return 0;
}
