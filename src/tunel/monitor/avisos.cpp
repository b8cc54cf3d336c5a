/*
 * Handles what the network process reports to the monitor: batches of declarations change the
 * state, events become audit lines, and situations and pongs answer requests that are waiting.
 * `atender_aviso` picks the path by the kind of message. A batch that changes something is saved
 * to disk and then goes through `aplicar_cambios`; a situation is joined with the monitor's own
 * state in `respuesta_de_estado`. Replies are matched by id through the pending table in
 * `Supervision`, and an entry is removed once it has been answered.
 */
#include "tunel/monitor/avisos.hpp"

#include <algorithm>
#include <filesystem>
#include <map>

#include <fmt/format.h>

#include "auditoria/auditoria.hpp"
#include "configuracion/version.hpp"
#include "identidad/declaracion.hpp"
#include "identidad/derivaciones.hpp"
#include "identidad/id_equipo.hpp"
#include "llave/archivos.hpp"
#include "politica/documento.hpp"
#include "registro/capas.hpp"
#include "tavro/direccion_ip.hpp"
#include "tavro/hex.hpp"
#include "tavro/id_corto.hpp"
#include "tunel/monitor/cambios.hpp"
#include "tunel/monitor/estado_en_disco.hpp"

namespace tavro::monitor {

namespace {

constexpr std::string_view DESTINO = "tavro::tunel::monitor";
// Counted in characters, so a text with accents may take more bytes than this.
constexpr std::size_t TOPE_DEL_TEXTO = 500;

// A machine that gave no version appears as a question mark.
std::string version_texto(const std::optional<proto::Version>& v) {
  return v ? fmt::format("{}.{}.{}", v->mayor, v->menor, v->parche) : "?";
}

// El número viene del cable: uno que no es de ningún tipo se dice desconocido.
std::string nombre_de_tipo(std::uint32_t tipo) {
  using identidad::TipoDeclaracion;
  switch (static_cast<TipoDeclaracion>(tipo)) {
    case TipoDeclaracion::documento: return "red";
    case TipoDeclaracion::miembro: return "miembro";
    case TipoDeclaracion::admin: return "admin";
    case TipoDeclaracion::politica: return "política";
    case TipoDeclaracion::revocacion: return "revocación";
    case TipoDeclaracion::rotacion: return "rotación";
    case TipoDeclaracion::latido: return "latido";
    case TipoDeclaracion::recurso: return "recurso";
  }
  return "desconocida";
}

// Cada carácter de control (C0, DEL y C1) pasa a ser un blanco, y se cortan
// los caracteres (no los bytes) que pasen del tope.
std::string limpiar(const std::string& t) {
  std::string r;
  std::size_t caracteres = 0;
  for (std::size_t i = 0; i < t.size() && caracteres < TOPE_DEL_TEXTO;) {
    const auto c = static_cast<unsigned char>(t[i]);
    // The first byte gives the length of the UTF-8 character: 0xC3 >> 5 is 6, so two bytes; 0xE2
    // >> 4 is 14, so three; 0xF0 >> 3 is 30, so four. Other values, including a stray continuation
    // byte, advance by one.
    std::size_t largo = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 1;
    // A character cut short at the end of the text is trimmed to the bytes that remain, so the
    // index cannot run past the end.
    if (i + largo > t.size()) largo = t.size() - i;
    if (c < 0x20 || c == 0x7F) {
      r += ' ';
    } else if (c == 0xC2 && largo == 2 && static_cast<unsigned char>(t[i + 1]) >= 0x80 &&
               static_cast<unsigned char>(t[i + 1]) <= 0x9F) {
      // C1 controls take two bytes in UTF-8, C2 80 to C2 9F. Both are replaced by a single blank,
      // while C2 A0 is copied as it is.
      r += ' ';
    } else {
      r.append(t, i, largo);
    }
    i += largo;
    ++caracteres;
  }
  return r;
}

std::string texto_ipv4(std::uint32_t a) { return DireccionIp::v4_de_numero(a).texto(); }

// Orden por nombre, byte a byte; los iguales quedan como estaban.
template <class T>
void ordenar_por_nombre(std::vector<T>& v) {
  std::stable_sort(v.begin(), v.end(), [](const T& a, const T& b) { return a.nombre < b.nombre; });
}

// Sends the answer to whoever asked under this id and forgets the request, so a second answer with
// the same id finds nothing and is dropped.
void responder(Supervision& s, std::uint64_t id, proto::RespuestaApi r) {
  auto it = s.respuestas_pendientes.find(id);
  if (it == s.respuestas_pendientes.end()) return;
  (void)it->second.enviar(std::move(r));  // quien pidió ya se fue: da igual
  s.respuestas_pendientes.erase(it);
}

// Uses the form with an error code, so a path that cannot be examined counts as no file instead of
// throwing.
bool es_archivo(const std::filesystem::path& p) {
  std::error_code ec;
  return std::filesystem::is_regular_file(p, ec);
}

}  // namespace

// Turns an event into one audit line. Names are looked up in the state at the given time, and the
// cleaning comes last because names and details may have come from other machines.
std::string texto_de_evento(const identidad::EstadoRed& estado, std::uint64_t ahora, const proto::Evento& e) {
  const auto nombre = nombre_para_mostrar(estado, ahora, e.equipo);
  // The text carries its own leading space, so an unknown path adds nothing to the sentence: «pc»
  // gives `conectado con «pc»` or `conectado con «pc» directo`.
  const std::string camino = e.camino == proto::Camino::Directo ? " directo"
                             : e.camino == proto::Camino::Relay ? " por relay"
                                                                : "";
  const auto version = version_texto(e.version);
  const auto minima = version_texto(e.minima);
  std::string t;
  using proto::TipoEvento;
  // Sin `default`: el compilador avisa si falta una clase con nombre. Un
  // número sin nombre (de un equipo más nuevo) sale del switch sin texto.
  switch (e.tipo) {
    case TipoEvento::Conectado: t = fmt::format("conectado con «{}»{}", nombre, camino); break;
    case TipoEvento::CambioDeCamino: t = fmt::format("«{}» ahora va{}", nombre, camino); break;
    case TipoEvento::VersionPropiaBaja:
      t = fmt::format("este equipo usa Tavro {}, anterior a la mínima de la red ({})", version, minima);
      break;
    case TipoEvento::VersionBaja:
      t = fmt::format("«{}» usa Tavro {}, anterior a la mínima ({})", nombre, version, minima);
      break;
    case TipoEvento::VersionCortada:
      t = fmt::format("«{}» cortado: usa Tavro {}, anterior a la mínima ({})", nombre, version, minima);
      break;
    case TipoEvento::DeclaracionRechazada:
      // An event without a machine is attributed to the monitor. The declaration type is a raw
      // number here, which is why it goes through `nombre_de_tipo`.
      t = fmt::format("declaración rechazada ({}, traída por {}) firmada por {}: {}", nombre_de_tipo(e.declaracion),
                      e.equipo.empty() ? std::string("el monitor") : nombre, a_hex(e.firmante), e.detalle);
      break;
    case TipoEvento::Perdidos:
      t = fmt::format("{} eventos no llegaron al nodo de control (están en la auditoría local de ese equipo)",
                      e.perdidos);
      break;
    case TipoEvento::SinLatido:
      t = fmt::format("no llega un latido nuevo del nodo de control desde hace {} minutos: este equipo puede estar "
                      "aislado (y no recibir revocaciones) o el control está caído",
                      10);
      break;
    case TipoEvento::VuelveLatido: t = "vuelven a llegar latidos del nodo de control"; break;
    case TipoEvento::Ninguno: break;
  }
  // Reached by `Ninguno` and by numbers without a name, so the audit still shows that something
  // arrived, and which number it had.
  if (t.empty()) t = fmt::format("evento desconocido: {}", static_cast<std::int32_t>(e.tipo));
  if (!e.origen.empty()) t = fmt::format("[{}] {}", nombre_para_mostrar(estado, ahora, e.origen), t);
  // Cleaning after the origin has been added means the limit of 500 covers the whole line, prefix
  // included.
  return limpiar(t);
}

// Joins two sources: the monitor's state says who and what exists, and `situacion` says what the
// network process has seen of it. The lists are built in full first, then the role is worked out,
// and then the lists are trimmed or extended according to that role, so those steps cannot be
// swapped.
proto::RespuestaApi respuesta_de_estado(const Supervision& s, const proto::Situacion& situacion) {
  const auto& estado = s.monitor.estado;
  const auto& c = s.configuracion;
  const auto ahora = ahora_unix();
  const auto ipv4 = estado.tabla_ipv4(ahora);
  const auto nombres = estado.tabla_nombres(ahora);
  std::map<proto::Bytes, proto::Vista> vistas;
  // Views are indexed by machine; if one appears twice, the later view stays.
  for (const auto& v : situacion.vistas) vistas.insert_or_assign(v.equipo, v);

  proto::RespuestaApi r;
  for (const auto* rv : estado.recursos_vigentes(ahora)) {
    proto::RecursoApi a;
    a.id.assign(rv->id.begin(), rv->id.end());
    a.nombre = rv->nombre;
    a.etiquetas = rv->etiquetas;
    a.ipv4 = texto_ipv4(rv->ipv4);
    a.direccion = texto_ipv4(rv->direccion);
    a.pasarela.assign(rv->pasarela.begin(), rv->pasarela.end());
    const auto* duena = [&]() -> const identidad::CertificadoMiembro* {
      for (const auto& [n, cert] : nombres)
        if (cert->equipo == rv->pasarela) return cert;
      return nullptr;
    }();
    // The gateway is shown by the name it holds in the name table, or by its short id when it has
    // none there.
    a.pasarela_nombre = duena ? duena->nombre : id_corto(rv->pasarela);
    // What was seen of a resource is taken from the view of its own gateway, not from other
    // machines that may mention it.
    if (auto it = vistas.find(a.pasarela); it != vistas.end() && it->second.info)
      for (const auto& visto : it->second.info->recursos)
        if (visto.id == a.id) a.visto = visto;
    r.recursos.push_back(std::move(a));
  }
  ordenar_por_nombre(r.recursos);

  for (const auto& [id, _] : estado.miembros()) {
    const auto* cert = estado.miembro_vigente(id, ahora);
    // Members whose certificate is not valid at this moment are left out of the list.
    if (!cert) continue;
    proto::EquipoApi e;
    auto n = nombres.find(cert->nombre);
    // Parentheses mark a name that the table does not give to this machine. If two certificates
    // say `pc` and the table assigns it to the first, the second is listed as `(pc)`.
    e.nombre = n != nombres.end() && n->second->equipo == id ? cert->nombre : "(" + cert->nombre + ")";
    e.equipo.assign(id.begin(), id.end());
    e.ipv6 = DireccionIp::v6(estado.ipv6_de_equipo(id)).texto();
    if (auto it = ipv4.find(id); it != ipv4.end()) e.ipv4 = texto_ipv4(it->second);
    e.etiquetas = cert->etiquetas;
    e.caduca = cert->caduca;
    e.yo = id == s.equipo_propio;
    if (auto it = vistas.find(e.equipo); it != vistas.end()) e.vista = it->second;
    r.equipos.push_back(std::move(e));
  }
  ordenar_por_nombre(r.equipos);

  // El papel de este equipo, por las llaves que tiene.
  if (es_archivo(c.raiz)) {
    // The root file decides first; the admin key is consulted for the role just when that file is
    // absent.
    r.rol = proto::RolDeEquipo::AdminPrincipal;
  } else if (auto llave = llave::leer_llave_publica(c.admin); llave.ok() && *llave) {
    // The public key is reported even if the state holds no valid admin certificate for it; in
    // that case the role does not change.
    r.llave_admin.assign((*llave)->begin(), (*llave)->end());
    if (const auto* admin = estado.admin_vigente(**llave, ahora)) {
      r.rol = proto::RolDeEquipo::AdminDelegado;
      r.alcance = admin->etiquetas;
      r.acciones = admin->acciones;
    }
  }
  // The chain above stops at the root file, so the principal admin's own key is read here.
  if (r.rol == proto::RolDeEquipo::AdminPrincipal) {
    if (auto llave = llave::leer_llave_publica(c.admin); llave.ok() && *llave)
      r.llave_admin.assign((*llave)->begin(), (*llave)->end());
  }

  const auto* politica = estado.politica() ? &*estado.politica() : nullptr;
  // Hiding applies to plain members, which is why it waits for the role. This machine's own entry
  // stays in the list.
  if (r.rol == proto::RolDeEquipo::Miembro && politica && politica->ajustes.ocultar_equipos) {
    std::erase_if(r.equipos, [](const proto::EquipoApi& e) { return !e.yo; });
    // Sin el cálculo de la política aquí, un miembro oculto no ve recursos.
    r.recursos.clear();
    r.equipos_ocultos = true;
  }
  r.gestionado = r.rol == proto::RolDeEquipo::Miembro && politica && politica->ajustes.gestionada;

  if (r.rol == proto::RolDeEquipo::AdminPrincipal) {
    // Revoked and expired admins are listed too, each with its flags, so that the principal admin
    // can tell them apart.
    for (const auto& [llave, a] : estado.admins()) {
      proto::AdminApi x;
      x.nombre = a.nombre;
      x.llave.assign(llave.begin(), llave.end());
      x.etiquetas = a.etiquetas;
      x.acciones = a.acciones;
      x.caduca = a.caduca;
      x.revocado = estado.revocados().contains(llave);
      x.vigente = estado.admin_vigente(llave, ahora) != nullptr;
      r.admins.push_back(std::move(x));
    }
    ordenar_por_nombre(r.admins);
    // The full policy document goes to the principal admin alone; other roles get the version, the
    // minimum version and the tag catalogue below.
    if (politica) r.politica_doc = politica::a_documento(*politica, estado.id_red());
  }

  if (estado.documento()) {
    r.red = estado.documento()->nombre;
    r.dominio = estado.documento()->dominio;
    if (estado.documento()->ipv4) {
      r.ipv4_red = estado.documento()->ipv4->red;
      r.ipv4_prefijo = estado.documento()->ipv4->prefijo;
    }
  }
  r.version = proto::Version{0, 1, 0};
  if (politica) {
    r.politica = politica->version;
    r.version_minima = politica->ajustes.version_minima;
    r.catalogo = politica->etiquetas;
  }
  r.latido = situacion.latido;
  r.sin_latido = situacion.sin_latido;
  r.id_red.assign(estado.id_red().begin(), estado.id_red().end());
  r.raiz.assign(estado.raiz().begin(), estado.raiz().end());
  r.prefijo_ipv6 = DireccionIp::v6(identidad::direccion_de_prefijo(estado.id_red())).texto() + "/48";
  if (r.rol == proto::RolDeEquipo::AdminPrincipal) {
    std::error_code ec;
    const auto tam = std::filesystem::file_size(c.respaldo, ec);
    bool igual = false;
    // The size is checked before opening, so a file of another length is not read at all.
    if (!ec && tam == 32) {
      const auto contenido = [&] {
        std::string b(32, '\0');
        if (FILE* f = std::fopen(c.respaldo.string().c_str(), "rb")) {
          // A short read empties the buffer, and the size check below then treats it as a backup
          // that does not match.
          if (std::fread(b.data(), 1, 32, f) != 32) b.clear();
          std::fclose(f);
        } else {
          b.clear();
        }
        return b;
      }();
      // The cast is needed because `char` may be signed: the byte 0xC8 would compare as -56
      // against 200 and a matching key would look different.
      igual = contenido.size() == 32 && std::equal(contenido.begin(), contenido.end(), estado.raiz().begin(),
                                                   [](char a, std::uint8_t b) { return static_cast<std::uint8_t>(a) == b; });
    }
    // A backup that is missing, unreadable, of another size or for another root counts as pending.
    r.respaldo_pendiente = !igual;
  }
  return r;
}

// Takes the message by value so that its contents can be moved out.
void atender_aviso(Supervision& s, proto::Aviso aviso) {
  using T = proto::TipoAviso;
  auto& m = s.monitor;
  switch (aviso.aviso.tipo()) {
    case T::Lote: {
      auto& lote = aviso.aviso.de<T::Lote>().declaraciones;
      // The hashes are noted before the batch is moved away. They tell `recargar_estado` that the
      // network process already has these declarations, so it does not send them back.
      for (const auto& f : lote) s.declaraciones_conocidas.insert(identidad::hash_de_declaracion(f));
      const auto ahora = ahora_unix();
      // A batch that brings nothing new causes no disk write and no policy update.
      if (m.estado.aplicar_declaraciones(std::move(lote), ahora) > 0) {
        guardar_estado(s.configuracion, m.estado, ahora);
        aplicar_cambios(s);
      }
      return;
    }
    case T::Evento:
      auditoria::anotar(s.configuracion.auditoria,
                        texto_de_evento(m.estado, ahora_unix(), aviso.aviso.de<T::Evento>()));
      return;
    case T::Situacion: {
      const auto& situacion = aviso.aviso.de<T::Situacion>();
      // Checked before building the answer, which walks the whole state and reads files, in case
      // nobody is waiting for it.
      if (!s.respuestas_pendientes.contains(situacion.id)) return;
      responder(s, situacion.id, respuesta_de_estado(s, situacion));
      return;
    }
    case T::Pong: {
      auto& pong = aviso.aviso.de<T::Pong>();
      // The id is copied first, because the pong is moved into the answer before the answer is
      // sent.
      const auto id = pong.id;
      proto::RespuestaApi r;
      r.pong = std::move(pong);
      responder(s, id, std::move(r));
      return;
    }
    case T::Peticion:
    case T::Fallido:
    case T::Respuesta:
    case T::Valor:
      // These kinds are not expected from the network process while it is supervised; they are
      // logged and leave the state untouched.
      TAVRO_AVISO(DESTINO, "mensaje inesperado del proceso de red: ignorado");
      return;
    case T::Ninguno:
      return;
  }
}

}  // namespace tavro::monitor
