// Revocaciones: la raíz revoca cualquier llave salvo la suya, un equipo se
// revoca a sí mismo y un administrador con la acción «revocar» revoca a los
// miembros de su alcance. La autoridad de un administrador se juzga por las
// fechas y no por el instante de aplicación.

#include <algorithm>

#include <fmt/format.h>

#include "identidad/estado.hpp"
#include "identidad/etiquetas.hpp"
#include "identidad/firma.hpp"
#include "identidad/reglas.hpp"
#include "tavro/id_corto.hpp"

namespace tavro::identidad {

namespace {

// Entre dos revocaciones válidas de una llave gana la de la raíz, luego el
// cuerpo menor y luego la firma menor. La de la raíz primero porque es la
// única que nada puede anular después: si la de un administrador la tapara y
// luego cayera (ver `revisar_revocaciones_de`), la llave quedaría sin revocar
// aunque la raíz la revocó.
bool gana_a(const proto::Firmado& nueva, const proto::Firmado& guardada, const Bytes32& raiz) {
  const bool rn = firmada_por(nueva, raiz), rg = firmada_por(guardada, raiz);
  if (rn != rg) return rn;
  if (const int c = comparar_bytes(nueva.cuerpo, guardada.cuerpo); c != 0) return c < 0;
  return comparar_bytes(nueva.firma, guardada.firma) < 0;
}

std::uint64_t fecha_de(const proto::Firmado& f) {
  const auto r = proto::Revocacion::decodificar(f.cuerpo);
  return r.ok() ? r->fecha : 0;
}

}  // namespace

bool EstadoRed::delegacion_autoriza(const CertificadoAdmin& a, const proto::Revocacion& r) const {
  const auto miembro = miembros_.find(a_bytes32(std::span<const std::uint8_t>(r.llave)));
  return a.puede(ACCION_REVOCAR) && miembro != miembros_.end() && a.emitido <= r.fecha && r.fecha <= a.caduca &&
         etiquetas_incluidas(a.etiquetas, miembro->second.etiquetas);
}

Hecho EstadoRed::autoridad_de_revocacion(const proto::Firmado& f, const proto::Revocacion& r) const {
  if (es_raiz(f.firmante)) return {};
  const auto llave = a_bytes32(std::span<const std::uint8_t>(r.llave));
  const auto firmante = a_bytes32(std::span<const std::uint8_t>(f.firmante));
  if (firmante == llave && (miembros_.count(llave) || admins_.count(llave))) return {};
  if (const auto adm = admins_.find(firmante); adm != admins_.end()) {
    const auto propia = revocados_.find(firmante);
    const bool antes = propia == revocados_.end() || r.fecha < fecha_de(propia->second);
    // Vale la delegación que estaba en vigor en la fecha de la revocación,
    // aunque otra más nueva (quizá más estrecha) la haya reemplazado después.
    bool autorizada = delegacion_autoriza(adm->second, r);
    if (const auto ant = anteriores_.find(firmante); !autorizada && ant != anteriores_.end())
      autorizada = std::any_of(ant->second.begin(), ant->second.end(),
                               [&](const CertificadoAdmin& a) { return delegacion_autoriza(a, r); });
    if (antes && autorizada) return {};
  }
  return Error::no_autorizado(fmt::format("sin permiso para revocar {}", id_corto(r.llave)));
}

// Una delegación reemplazada se guarda solo mientras sostiene alguna
// revocación que su administrador firmó y que la delegación actual no
// cubriría: así el conjunto guardado depende de las declaraciones y no del
// orden en que llegaron.
void EstadoRed::podar_anteriores() {
  for (auto it = anteriores_.begin(); it != anteriores_.end();) {
    const auto& admin = it->first;
    const auto actual = admins_.find(admin);
    std::vector<proto::Revocacion> sostenidas;
    for (const auto& [llave, f] : revocados_) {
      if (llave == admin || !firmada_por(f, admin)) continue;
      auto r = proto::Revocacion::decodificar(f.cuerpo);
      if (!r.ok()) continue;
      if (actual != admins_.end() && delegacion_autoriza(actual->second, *r)) continue;
      sostenidas.push_back(std::move(r).valor());
    }
    std::erase_if(it->second, [&](const CertificadoAdmin& a) {
      return std::none_of(sostenidas.begin(), sostenidas.end(),
                          [&](const proto::Revocacion& r) { return delegacion_autoriza(a, r); });
    });
    it = it->second.empty() ? anteriores_.erase(it) : std::next(it);
  }
}

Resultado<bool> EstadoRed::aplicar_revocacion(const proto::Firmado& f) {
  TAVRO_PROBAR(const auto r, decodificar_cuerpo<proto::Revocacion>(f));
  TAVRO_COMPROBAR(comprobar_id_red(r.id_red, id_red_));
  TAVRO_COMPROBAR(comprobar_llave_guardada(r.llave));
  if (es_raiz(r.llave)) return Error::no_autorizado("la raíz no se revoca: se rota la red");
  TAVRO_COMPROBAR(autoridad_de_revocacion(f, r));
  const auto llave = a_bytes32(std::span<const std::uint8_t>(r.llave));
  if (const auto it = revocados_.find(llave); it != revocados_.end() && !gana_a(f, it->second, raiz_)) return false;
  revocados_[llave] = f;
  if (admins_.count(llave)) revisar_revocaciones_de(llave);
  return true;
}

// La autoridad de un administrador depende de la fecha de su propia
// revocación. Si esa revocación llega después que las suyas, las que firmó
// con una fecha igual o posterior se habrían rechazado en el orden contrario:
// se quitan aquí para que el resultado no dependa del orden de llegada.
void EstadoRed::revisar_revocaciones_de(const Bytes32& admin) {
  for (auto it = revocados_.begin(); it != revocados_.end();) {
    const auto& f = it->second;
    bool quitar = false;
    if (firmada_por(f, admin) && it->first != admin) {
      const auto r = proto::Revocacion::decodificar(f.cuerpo);
      quitar = !r.ok() || !autoridad_de_revocacion(f, *r).ok();
    }
    it = quitar ? revocados_.erase(it) : std::next(it);
  }
}

}  // namespace tavro::identidad
