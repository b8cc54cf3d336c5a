// Lotes de declaraciones: orden fijo por tipo, informe de rechazos,
// compactación de los hashes conocidos y poda de certificados caducados.

#include <algorithm>

#include <fmt/format.h>

#include "identidad/estado.hpp"
#include "identidad/firma.hpp"
#include "identidad/paralelo.hpp"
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
  const auto comprobadas = comprobar_lote(lote);
  ResultadoLote resultado;
  for (std::size_t i = 0; i < lote.size(); ++i) {
    auto& f = lote[i];
    if (comprobadas[i].firma && !comprobadas[i].firma->ok()) ++resultado.sin_comprobar;
    auto r = aplicar_sin_podar(f, t, &comprobadas[i]);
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
  llaves_del_lote_.clear();
  podar_anteriores();
  std::erase_if(resultado.aceptadas, [&](const proto::Firmado& f) { return !sigue_guardada(f); });
  const std::size_t vivas = revocados_.size() + miembros_.size() + admins_.size() + recursos_.size();
  if (conocidas_.size() > 2 * vivas + 70) compactar_conocidas();
  return resultado;
}

// Lo caro de un lote es de libsodium: verificar cada firma y comprobar que la
// llave del equipo de cada certificado es un punto. Nada de eso depende del
// estado, así que se hace antes, repartido entre unos hilos; la aplicación en
// orden sigue igual, con los resultados ya a mano.
std::vector<EstadoRed::Comprobada> EstadoRed::comprobar_lote(const std::vector<proto::Firmado>& lote) {
  std::vector<Comprobada> r(lote.size());
  // Las llaves de equipo nuevas de los certificados, para comprobarlas de dos en dos.
  std::vector<Bytes32> llaves(lote.size());
  std::vector<std::uint8_t> con_llave(lote.size(), 0);
  en_paralelo(lote.size(), [&](std::size_t i) {
    const auto& f = lote[i];
    r[i].hash = hash_de_declaracion(f);
    if (conocidas_.count(r[i].hash)) return;
    r[i].firma = verificar_declaracion(f);
    if (f.tipo != numero(TipoDeclaracion::miembro) || !r[i].firma->ok()) return;
    const auto m = proto::Miembro::decodificar(f.cuerpo);
    if (!m.ok() || m->equipo.size() != 32) return;
    const auto k = a_bytes32(std::span<const std::uint8_t>(m->equipo));
    if (k == raiz_ || miembros_.count(k) || admins_.count(k) || revocados_.count(k)) return;
    llaves[i] = k;
    con_llave[i] = 1;
  });
  std::vector<std::size_t> nuevas;
  for (std::size_t i = 0; i < lote.size(); ++i)
    if (con_llave[i]) nuevas.push_back(i);
  // Sumar dos llaves las descomprime a las dos: si la suma sale, las dos son
  // puntos. Solo si falla se mira cada una por su lado.
  std::vector<std::uint8_t> valida(nuevas.size(), 0);
  en_paralelo((nuevas.size() + 1) / 2, [&](std::size_t par) {
    const std::size_t a = 2 * par, b = std::min(a + 1, nuevas.size() - 1);
    if (llaves_validas(llaves[nuevas[a]], llaves[nuevas[b]])) {
      valida[a] = valida[b] = 1;
    } else {
      valida[a] = llave_valida(llaves[nuevas[a]]);
      valida[b] = llave_valida(llaves[nuevas[b]]);
    }
  });
  for (std::size_t j = 0; j < nuevas.size(); ++j)
    if (valida[j]) llaves_del_lote_.insert(llaves[nuevas[j]]);
  return r;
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
