// La única puerta por la que una declaración firmada cambia un estado: los
// pasos comunes y las reglas del documento, los miembros y los administradores.

#include <fmt/format.h>

#include "identidad/estado.hpp"
#include "identidad/etiquetas.hpp"
#include "identidad/firma.hpp"
#include "identidad/reglas.hpp"
#include "identidad/tiempo.hpp"
#include "proto/direcciones.hpp"
#include "proto/nombres.hpp"

namespace tavro::identidad {

namespace {

constexpr std::size_t MAXIMO_NOMBRE = 63;

}  // namespace

Resultado<bool> EstadoRed::aplicar_declaracion(const proto::Firmado& f, std::uint64_t t) {
  auto r = aplicar_sin_podar(f, t);
  podar_anteriores();
  // Una delegación vieja solo cambia el estado si se queda: si sostiene una revocación guardada.
  if (r.ok() && *r && !sigue_guardada(f)) return false;
  return r;
}

Resultado<bool> EstadoRed::aplicar_sin_podar(const proto::Firmado& f, std::uint64_t t, const Comprobada* previa) {
  const auto h = previa ? previa->hash : hash_de_declaracion(f);
  if (conocidas_.count(h)) {
    // Ya se aceptó una vez: su firma no se vuelve a comprobar.
    if (auto r = comprobar_llave_guardada(f.firmante); !r) return std::move(r).error();
  } else if (previa && previa->firma) {
    TAVRO_COMPROBAR(*previa->firma);
  } else {
    TAVRO_COMPROBAR(verificar_declaracion(f));
  }
  if (rotada_) return false;
  Resultado<bool> r = false;
  switch (f.tipo) {
    case numero(TipoDeclaracion::documento): r = aplicar_documento(f); break;
    case numero(TipoDeclaracion::miembro): r = aplicar_miembro(f, t); break;
    case numero(TipoDeclaracion::admin): r = aplicar_admin(f); break;
    case numero(TipoDeclaracion::politica): r = aplicar_politica(f); break;
    case numero(TipoDeclaracion::revocacion): r = aplicar_revocacion(f); break;
    case numero(TipoDeclaracion::rotacion): r = aplicar_rotacion(f, t); break;
    case numero(TipoDeclaracion::recurso): r = aplicar_recurso(f, t); break;
    default: return Error::mensaje(fmt::format("tipo de declaración desconocido: {}", f.tipo));
  }
  if (r.ok()) conocidas_.insert(h);
  return r;
}

Resultado<bool> EstadoRed::aplicar_documento(const proto::Firmado& f) {
  if (!es_raiz(f.firmante)) return Error::no_autorizado("el documento de la red solo lo firma la raíz");
  TAVRO_PROBAR(const auto red, decodificar_cuerpo<proto::Red>(f));
  TAVRO_COMPROBAR(comprobar_id_red(red.id_red, id_red_));
  if (!proto::nombre_valido(red.nombre, MAXIMO_NOMBRE)) return Error::mensaje("nombre de red inválido");
  if (!proto::dominio_valido(red.dominio)) return Error::mensaje("dominio inválido");
  std::optional<RangoIpv4> rango;
  if (red.ipv4_red != 0) {
    if (red.ipv4_prefijo < 8 || red.ipv4_prefijo > 30) return Error::mensaje("prefijo IPv4 fuera de rango");
    rango = RangoIpv4{red.ipv4_red, static_cast<std::uint8_t>(red.ipv4_prefijo)};
    if ((red.ipv4_red & ~rango->mascara()) != 0) return Error::mensaje("rango IPv4 mal alineado");
  }
  if (documento_ && !es_mas_nueva(red.version, f, documento_->version, documento_->firmado, raiz_)) return false;
  documento_ = DocumentoRed{red.nombre, red.dominio, red.version, rango, f};
  quitar_fuera_del_rango();
  return true;
}

// Un documento nuevo puede cambiar el rango IPv4. Los certificados y recursos
// cuyas direcciones el rango nuevo ya no admite se habrían rechazado de
// llegar después del documento, y se rechazan al reconstruir el estado desde
// su archivo: quitarlos aquí hace que el resultado no dependa del orden de
// llegada y que el estado vivo sea el mismo que el reconstruido.
void EstadoRed::quitar_fuera_del_rango() {
  const auto& rango = documento_->ipv4;
  // El certificado de un revocado se queda: no cuenta para nada, y de él
  // depende juzgar la revocación de un administrador que lo revocó.
  std::erase_if(miembros_, [&](const auto& par) {
    const auto& ip = par.second.ipv4;
    return ip && !(rango && rango->es_anfitrion(*ip)) && !revocados_.count(par.first);
  });
  std::erase_if(recursos_, [&](const auto& par) {
    const auto& r = par.second;
    return !rango || !rango->es_anfitrion(r.ipv4) || rango->contiene(r.direccion);
  });
}

Resultado<bool> EstadoRed::aplicar_miembro(const proto::Firmado& f, std::uint64_t t) {
  TAVRO_PROBAR(auto m, decodificar_cuerpo<proto::Miembro>(f));
  TAVRO_COMPROBAR(comprobar_id_red(m.id_red, id_red_));
  TAVRO_COMPROBAR(comprobar_llave_guardada(m.equipo));
  const auto equipo = a_bytes32(std::span<const std::uint8_t>(m.equipo));
  // Un equipo revocado no se rechaza aquí: su certificado se guarda, inerte
  // (`miembro_vigente` no responde por una llave revocada). Rechazarlo haría
  // depender el estado del orden: quien recibió el certificado antes que la
  // revocación lo guarda y quien lo recibió después no, y la reconciliación no
  // los igualaría nunca.
  if (!proto::nombre_valido(m.nombre, MAXIMO_NOMBRE)) return Error::mensaje("nombre inválido");
  if (!etiquetas_ordenadas(m.etiquetas)) return Error::mensaje("etiquetas inválidas");
  if (m.emitido >= m.caduca) return Error::mensaje("caducidad anterior a la emisión");
  if (!dentro_de_vigencia(m.emitido, m.caduca, t)) return Error::mensaje("fuera de su vigencia");
  if (m.ipv4 != 0 && !(documento_ && documento_->ipv4 && documento_->ipv4->es_anfitrion(m.ipv4)))
    return Error::mensaje(fmt::format("IPv4 {} fuera del rango de la red", proto::mostrar_ipv4(m.ipv4)));
  const auto firmante = a_bytes32(std::span<const std::uint8_t>(f.firmante));
  if (!es_raiz(f.firmante)) {
    // Al aplicar solo se pide que el emisor tenga una delegación guardada. Si
    // está en vigor, si puede emitir miembros, su alcance y su caducidad se
    // juzgan en cada uso con la delegación de ese momento
    // (`certificado_vigente`): si se juzgaran aquí, el resultado dependería de
    // si el certificado llegó antes o después de un cambio de la delegación, y
    // un estado reconstruido desde su archivo, que aplica las delegaciones
    // antes que los miembros, no sería el vivo.
    const auto adm = admins_.find(firmante);
    if (adm == admins_.end()) return Error::no_autorizado("el emisor no es un administrador vigente");
    if (const auto* actual = miembro_vigente(equipo, t);
        actual != nullptr && !etiquetas_incluidas(adm->second.etiquetas, actual->etiquetas))
      return Error::no_autorizado("el equipo está fuera del alcance del emisor");
  }
  if (const auto marca = marcas_.find(equipo); marca != marcas_.end() && marca->second >= m.serie) return false;
  CertificadoMiembro nuevo{equipo, std::move(m.nombre), std::move(m.etiquetas),
                           m.ipv4 == 0 ? std::nullopt : std::optional<std::uint32_t>(m.ipv4),
                           m.emitido, m.caduca, m.serie, firmante, f};
  if (const auto it = miembros_.find(equipo); it != miembros_.end()) {
    const auto& guardado = it->second;
    if (!es_mas_nueva(nuevo.serie, f, guardado.serie, guardado.firmado, raiz_)) {
      // El espejo de la regla de arriba: si este certificado hubiera llegado
      // antes, el guardado (de un administrador que no cubre a este equipo)
      // se habría rechazado. Sin esto el resultado dependería del orden de
      // llegada y dos equipos con las mismas declaraciones no convergerían.
      const auto adm = admins_.find(guardado.emisor);
      const bool tomado = guardado.emisor != raiz_ && adm != admins_.end() &&
                          certificado_vigente(nuevo, t) &&
                          !etiquetas_incluidas(adm->second.etiquetas, nuevo.etiquetas);
      if (!tomado) return false;
    }
  }
  marcas_.erase(equipo);
  miembros_[equipo] = std::move(nuevo);
  return true;
}

Resultado<bool> EstadoRed::aplicar_admin(const proto::Firmado& f) {
  if (!es_raiz(f.firmante)) return Error::no_autorizado("un administrador solo lo nombra la raíz");
  TAVRO_PROBAR(auto a, decodificar_cuerpo<proto::Admin>(f));
  TAVRO_COMPROBAR(comprobar_id_red(a.id_red, id_red_));
  TAVRO_COMPROBAR(comprobar_llave_guardada(a.llave));
  const auto llave = a_bytes32(std::span<const std::uint8_t>(a.llave));
  if (llave == raiz_) return Error::mensaje("la raíz no necesita certificado de admin");
  if (!proto::nombre_valido(a.nombre, MAXIMO_NOMBRE)) return Error::mensaje("nombre inválido");
  if (!etiquetas_ordenadas(a.etiquetas)) return Error::mensaje("etiquetas inválidas");
  if (a.emitido >= a.caduca) return Error::mensaje("caducidad anterior a la emisión");
  for (auto accion : a.acciones)
    if (accion < ACCION_MIEMBROS || accion > ACCION_RECURSOS) return Error::mensaje("acción desconocida");
  // Igual que con los miembros, la delegación de una llave revocada se guarda
  // sin darle vigencia: de ella depende juzgar las revocaciones que el
  // administrador firmó antes de la suya, y eso no puede depender del orden.
  // Sin ventana de vigencia al aplicar: `admin_vigente` decide en cada uso.
  CertificadoAdmin nueva{llave, std::move(a.nombre), std::move(a.etiquetas), std::move(a.acciones),
                         a.emitido, a.caduca, a.serie, f};
  // La delegación que se reemplaza, o la más vieja que llega tarde, se guarda
  // aparte hasta la poda del final del lote: se queda si sostiene una
  // revocación que el administrador firmó con ella, porque una revocación
  // válida al firmarse no se deshace, llegue la delegación nueva antes o después.
  if (const auto it = admins_.find(llave); it != admins_.end()) {
    if (it->second.firmado == f) return false;
    if (!es_mas_nueva(nueva.serie, f, it->second.serie, it->second.firmado, raiz_)) return guardar_anterior(std::move(nueva));
    guardar_anterior(std::move(it->second));
  }
  admins_[llave] = std::move(nueva);
  return true;
}

}  // namespace tavro::identidad

namespace tavro::identidad {

bool EstadoRed::guardar_anterior(CertificadoAdmin a) {
  auto& lista = anteriores_[a.llave];
  for (const auto& x : lista)
    if (x.firmado == a.firmado) return false;
  lista.push_back(std::move(a));
  return true;
}

bool EstadoRed::sigue_guardada(const proto::Firmado& f) const {
  if (f.tipo != numero(TipoDeclaracion::admin)) return true;
  for (const auto& [_, a] : admins_)
    if (a.firmado == f) return true;
  for (const auto& [_, lista] : anteriores_)
    for (const auto& a : lista)
      if (a.firmado == f) return true;
  return false;
}

}  // namespace tavro::identidad
