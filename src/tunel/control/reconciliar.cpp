/*
 * Brings from a peer the declarations it has and we lack, by comparing two Merkle trees from the
 * root down. recorrer asks for nodes by prefix, in batches; comparar_nodo turns each answer into
 * missing ids or further prefixes to ask for, and once no prefix is left the missing declarations
 * are requested. reconciliar runs that walk over the member's own leaves and applies what arrives
 * as one batch. An error at any point of the walk discards everything brought so far.
 */
#include "tunel/control/reconciliar.hpp"

#include <algorithm>
#include <deque>

#include <fmt/format.h>

#include "registro/capas.hpp"
#include "tavro/id_corto.hpp"
#include "tunel/control/pedir.hpp"
#include "tunel/control/plano.hpp"
#include "tunel/control/respuestas.hpp"

namespace tavro::control {

namespace {

constexpr const char* DESTINO = "tavro::tunel::control";

kit::Tarea<Resultado<proto::Nodos>> pedir_ramas(Conexion par, std::vector<proto::Bytes> prefijos,
                                                kit::Duracion plazo) {
  proto::Mensaje m;
  m.mensaje.poner<proto::TipoMensaje::Ramas>().prefijos = std::move(prefijos);
  auto bytes = co_await intercambiar(par, std::move(m), plazo);
  if (!bytes.ok()) co_return std::move(bytes).error();
  co_return decodificar_respuesta<proto::Nodos>(*bytes);
}

kit::Tarea<Resultado<proto::Lote>> pedir_declaraciones(Conexion par, proto::Bytes ids, kit::Duracion plazo) {
  proto::Mensaje m;
  m.mensaje.poner<proto::TipoMensaje::PideDeclaraciones>(std::move(ids));
  auto bytes = co_await intercambiar(par, std::move(m), plazo);
  if (!bytes.ok()) co_return std::move(bytes).error();
  co_return decodificar_respuesta<proto::Lote>(*bytes);
}

// Needs b to hold at least (i + 1) * 32 bytes, which the callers check beforehand: i = 2 copies
// bytes 64 to 95.
merkle::Id id_en(const proto::Bytes& b, std::size_t i) {
  merkle::Id id;
  std::copy_n(b.begin() + static_cast<std::ptrdiff_t>(i * 32), 32, id.begin());
  return id;
}

bool empieza_por(const merkle::Id& id, const proto::Bytes& prefijo) {
  for (std::size_t d = 0; d < prefijo.size(); ++d)
    if (merkle::cifra(id, d) != prefijo[d]) return false;
  return true;
}

// Compara un nodo del par con el propio del mismo prefijo: apunta los ids que
// faltan y los prefijos hijos que difieren.
Hecho comparar_nodo(const proto::Bytes& prefijo, const proto::Nodo& nodo, const merkle::Hojas& propias,
                    std::vector<merkle::Id>& faltan, std::deque<proto::Bytes>& por_pedir) {
  // The own ids under the prefix, in order. If there are none, every id in a peer's leaf under
  // that prefix counts as missing.
  const auto propia = merkle::rango_de_prefijo(propias.hojas, prefijo);
  if (const auto* hoja = nodo.tipo.si<proto::TipoNodo::Hoja>()) {
    if (hoja->size() % 32 != 0) return Error::mensaje("huellas de largo inválido");
    const std::size_t n = hoja->size() / 32;
    if (n > merkle::MAX_IDS_HOJA) return Error::mensaje(fmt::format("hoja con {} huellas", n));
    for (std::size_t i = 0; i < n; ++i) {
      const auto id = id_en(*hoja, i);
      // An id outside the requested prefix is skipped. The search below covers only the own ids
      // under that prefix, so it would report such an id as missing even if it were held elsewhere
      // in the tree.
      if (!empieza_por(id, prefijo)) continue;
      if (!std::binary_search(propia.begin(), propia.end(), id)) faltan.push_back(id);
    }
    return {};
  }
  if (const auto* interno = nodo.tipo.si<proto::TipoNodo::Interno>()) {
    if (interno->size() != 16 * 32) return Error::mensaje("un nodo interno tiene 16 hijos");
    // The own child hashes are computed from the range at the same depth, so the comparison does
    // not depend on how the own tree is split. An equal hash prunes that whole branch.
    const auto mios = merkle::hijos(propia, prefijo.size());
    for (std::uint8_t i = 0; i < 16; ++i) {
      if (mios[i] == id_en(*interno, i)) continue;
      // A la profundidad 64 no hay más cifras: ese hijo ya no se puede pedir.
      if (prefijo.size() + 1 > MAX_CIFRAS_PREFIJO) continue;
      auto hijo = prefijo;
      hijo.push_back(i);
      por_pedir.push_back(std::move(hijo));
    }
    return {};
  }
  return Error::mensaje("nodo vacío");
}

}  // namespace

kit::Tarea<Resultado<Recorrido>> recorrer(Conexion par, std::shared_ptr<const merkle::Hojas> propias,
                                          kit::Duracion plazo) {
  Recorrido r;
  std::deque<proto::Bytes> por_pedir;
  por_pedir.emplace_back();  // la raíz
  std::vector<merkle::Id> faltan;
  while (!por_pedir.empty()) {
    const std::size_t n = std::min(MAX_PREFIJOS, por_pedir.size());
    // Moves the prefixes out before erasing their emptied slots. pedir_ramas then receives a copy
    // of tanda, because the originals are needed again to pair each prefix with its node.
    std::vector<proto::Bytes> tanda(std::make_move_iterator(por_pedir.begin()),
                                    std::make_move_iterator(por_pedir.begin() + static_cast<std::ptrdiff_t>(n)));
    por_pedir.erase(por_pedir.begin(), por_pedir.begin() + static_cast<std::ptrdiff_t>(n));
    r.prefijos += n;
    // Checked before sending, so a peer that keeps answering with differing internal nodes cannot
    // prolong the walk without limit.
    if (r.prefijos > MAX_NODOS_PEDIDOS) co_return Error::mensaje("demasiados nodos al reconciliar");
    ++r.peticiones;
    auto nodos = co_await pedir_ramas(par, tanda, plazo);
    if (!nodos.ok()) co_return std::move(nodos).error();
    // Nodes are matched to prefixes by position, so the counts must agree before indexing.
    if (nodos->nodos.size() != n) co_return Error::mensaje("respuesta con otro número de nodos");
    for (std::size_t i = 0; i < n; ++i) {
      auto hecho = comparar_nodo(tanda[i], nodos->nodos[i], *propias, faltan, por_pedir);
      if (!hecho.ok()) co_return std::move(hecho).error();
    }
    if (faltan.size() > MAX_FALTAN) co_return Error::mensaje("demasiadas declaraciones que faltan");
  }
  r.faltaban = faltan.size();
  // With 300 missing ids and batches of 256, the first turn covers 0 to 255 and the second 256 to
  // 299. With none missing, nothing is requested.
  for (std::size_t i = 0; i < faltan.size(); i += MAX_IDS_PEDIDOS) {
    const std::size_t fin = std::min(faltan.size(), i + MAX_IDS_PEDIDOS);
    proto::Bytes ids;
    ids.reserve((fin - i) * 32);
    for (std::size_t k = i; k < fin; ++k) ids.insert(ids.end(), faltan[k].begin(), faltan[k].end());
    ++r.peticiones;
    auto lote = co_await pedir_declaraciones(par, std::move(ids), plazo);
    if (!lote.ok()) co_return std::move(lote).error();
    // Lo que llegue se aplica tal cual: el motor de estado verifica cada una.
    for (auto& f : lote->declaraciones) r.traidas.push_back(std::move(f));
  }
  co_return r;
}

// The parameters are taken by value because the coroutine frame must keep them through each
// suspension, after the caller's own references may be gone.
kit::Tarea<void> reconciliar(Plano plano, Id par, Conexion conexion) {
  auto& entorno = plano->entorno();
  auto recorrido = co_await recorrer(conexion, entorno.hojas_merkle(), plano->tiempos.respuesta);
  const auto corto = id_corto(par);
  if (!recorrido.ok()) {
    TAVRO_DEPURAR(DESTINO, fmt::format("no se pudo reconciliar: {}", recorrido.error().texto()),
                  registro::campo("equipo", corto));
    co_return;
  }
  if (recorrido->traidas.empty()) co_return;
  TAVRO_DEPURAR(DESTINO, "reconciliado", registro::campo("equipo", corto),
                registro::campo("declaraciones", recorrido->traidas.size()));
  // The table is refreshed only when aplicar_lote returns true.
  if (entorno.aplicar_lote(std::move(recorrido->traidas), Procedencia{Procedencia::Tipo::de_reconciliacion, par}))
    entorno.actualizar_tabla_equipos();
}

void lanzar_reconciliacion(const Plano& plano, const Id& par, Conexion conexion) {
  kit::lanzar(plano->entorno().ejecutor(), reconciliar(plano, par, std::move(conexion)));
}

}  // namespace tavro::control
