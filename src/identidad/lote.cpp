// Lotes de declaraciones: orden fijo por tipo, informe de rechazos,
// compactación de los hashes conocidos y poda de certificados caducados.

#include <algorithm>

#include <fmt/format.h>

#include "identidad/estado.hpp"
#include "identidad/tiempo.hpp"
#include "registro/capas.hpp"

namespace tavro::identidad {

namespace {

bool es_no_autorizado(const Error& e) {
  for (const auto& eslabon : e.cadena())
    if (eslabon.tipo == TipoEslabon::no_autorizado) return true;
  return false;
}

}  // namespace

ResultadoLote EstadoRed::aplicar_lote(std::vector<proto::Firmado> lote, std::uint64_t t) {
  // Todo aquello de lo que depende una declaración (documento, política,
  // delegación de su emisor) se aplica antes que ella, llegue como llegue.
  std::stable_sort(lote.begin(), lote.end(), [&](const proto::Firmado& a, const proto::Firmado& b) {
    return orden_de_aplicacion(a, raiz_) < orden_de_aplicacion(b, raiz_);
  });
  ResultadoLote resultado;
  for (auto& f : lote) {
    auto r = aplicar_sin_podar(f, t);
    if (r.ok()) {
      if (*r) resultado.aceptadas.push_back(std::move(f));
    } else if (es_no_autorizado(r.error())) {
      resultado.rechazadas.push_back(Rechazo{f.firmante, r.error().texto(), f.tipo});
    } else {
      // Copias mal formadas o viejas: solo interesan al depurar.
      TAVRO_DEPURAR("tavro::identidad", fmt::format("declaración rechazada: {}", r.error().texto()));
    }
  }
  // Las delegaciones viejas se podan al final: dentro del lote, una que llega
  // junto a la revocación que sostiene tiene que seguir ahí cuando esta se juzga.
  podar_anteriores();
  std::erase_if(resultado.aceptadas, [&](const proto::Firmado& f) { return !sigue_guardada(f); });
  const std::size_t vivas = revocados_.size() + miembros_.size() + admins_.size() + recursos_.size();
  if (conocidas_.size() > 2 * vivas + 70) compactar_conocidas();
  return resultado;
}

std::size_t EstadoRed::aplicar_declaraciones(std::vector<proto::Firmado> lote, std::uint64_t t) {
  return aplicar_lote(std::move(lote), t).aceptadas.size();
}

void EstadoRed::compactar_conocidas() {
  std::unordered_set<Bytes32, HashBytes32> nuevas;
  for (const auto* f : declaraciones_vigentes()) nuevas.insert(hash_de_declaracion(*f));
  conocidas_ = std::move(nuevas);
}

std::size_t EstadoRed::podar_caducados(std::uint64_t t) {
  constexpr std::uint64_t DIA = 86400;
  const std::uint64_t hoy = t / DIA;
  std::size_t podados = 0;
  for (auto it = miembros_.begin(); it != miembros_.end();) {
    const std::uint64_t ultimo = sumar_saturado(it->second.caduca, MARGEN_RELOJ) / DIA;
    if (ultimo + 1 < hoy && !revocados_.count(it->first)) {
      marcas_[it->first] = it->second.serie;
      it = miembros_.erase(it);
      ++podados;
    } else {
      ++it;
    }
  }
  return podados;
}

}  // namespace tavro::identidad
