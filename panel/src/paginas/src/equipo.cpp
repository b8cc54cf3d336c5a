// El panel de detalle de un equipo: sus datos, "Editar" y "Revocar…", y la
// ficha de su nombre, sus etiquetas y su IPv4 cuando está abierta.
#include <algorithm>

#include "paginas/cabecera.hpp"
#include "paginas/equipos.hpp"
#include "paginas/ficha_equipo.hpp"
#include "paginas/piezas.hpp"
#include "proto/direcciones.hpp"

namespace panel {

namespace {

using telar::Alineacion;
using telar::Longitud;
using telar::Relleno;

constexpr std::uint64_t DIA = 86'400;

// Missing versions print as a question mark, so the row in datos is never blank.
std::string version_de(const std::optional<proto::Version>& v) {
  if (!v) return "?";
  return std::to_string(v->mayor) + "." + std::to_string(v->menor) + "." + std::to_string(v->parche);
}

Elemento dato(std::string etiqueta, Elemento valor) {
  return telar::columna(con_color_tenue(texto_de(std::move(etiqueta), kLetraPequena)), std::move(valor))
      .espacio(4)
      .ancho(Longitud::llenar());
}

// Walks three optionals (vista, info, ipv4) and stops at the first empty one, so callers test a
// single pointer. It points into e and is valid only as long as e is.
const proto::EstadoIpv4* estado_ipv4(const proto::EquipoApi& e) {
  if (e.vista && e.vista->info && e.vista->info->ipv4) return &*e.vista->info->ipv4;
  return nullptr;
}

Elemento datos(const Panel& p, const proto::RespuestaApi& r, const proto::EquipoApi& e, std::uint64_t ahora) {
  telar::Columna c;
  c.espacio(16).ancho(Longitud::llenar());
  // The device marked yo gets a fixed text. The others go through texto_de_enlace, with true here
  // and with false in the list of devices.
  const Enlace enlace = e.yo ? Enlace{Tono::Bien, "en marcha"} : texto_de_enlace(e, true);
  c.con(dato("Conexión", punto_con_texto(enlace.tono, enlace.texto)));
  c.con(dato("Nombre en la red", texto_mono(e.nombre + "." + r.dominio, kLetraCuerpo).ancho(Longitud::llenar())));
  telar::Columna dir;
  dir.espacio(4).ancho(Longitud::llenar());
  dir.con(texto_mono(e.ipv6, kLetraCuerpo));
  if (!e.ipv4.empty()) dir.con(texto_mono(e.ipv4, kLetraCuerpo));
  // The note needs a known IPv4 state, an assigned address that is not installed, and at least one
  // clash to name. An installed address shows no note here even if choques has entries.
  if (const auto* v = estado_ipv4(e); v && !e.ipv4.empty() && !v->instalada && !v->choques.empty())
    dir.con(texto_tenue(formato("IPv4 no puesta: choca con {}", {texto_de_choques(v->choques)}), kLetraPequena));
  c.con(dato("Direcciones", std::move(dir)));
  c.con(dato("Etiquetas", e.etiquetas.empty() ? con_color_tenue(texto_de("ninguna", kLetraCuerpo))
                                              : Elemento(texto_de(texto_de_etiquetas(p, e.etiquetas), kLetraCuerpo)
                                                             .ancho(Longitud::llenar()))));
  // The own version comes with the reply itself. Another device's comes from its vista and stays
  // empty until both vista and info exist.
  const std::optional<proto::Version> version =
      e.yo ? r.version : (e.vista && e.vista->info ? e.vista->info->version : std::nullopt);
  c.con(dato("Versión de Tavro", texto_de(version_de(version), kLetraCuerpo)));
  if (e.caduca != 0) {
    // The comparison comes first because the values are unsigned: subtracting a later ahora would
    // wrap to a huge number. Only whole days count, so 200,000 seconds left give 2, and anything
    // under 86,400, or already past, gives 0.
    const std::uint64_t dias = e.caduca > ahora ? (e.caduca - ahora) / DIA : 0;
    c.con(dato("Certificado", texto_de(formato("caduca en {} días", {std::to_string(dias)}), kLetraCuerpo)));
  }
  // The row shows the id shortened in the middle, while the Copiar message carries the full hex
  // string.
  const std::string hex = hexadecimal(e.equipo);
  c.con(dato("Id en esta red",
             telar::fila(texto_mono(acortar_medio(hex), kLetraPequena).ancho(Longitud::llenar()),
                         boton_de("Copiar", kLetraPequena, estilo_boton_secundario)
                             .al_pulsar(mensaje(MensajePanel::Copiar{hex})))
                 .espacio(8)
                 .alinear(Alineacion::Centro)
                 .ancho(Longitud::llenar())));
  return c;
}

// Puts the result of comprobar_ipv4 into words. The extra arguments serve single cases: rango is
// read only for FueraDeRango and f only for Libre.
std::string texto_de_comprobacion(const ComprobacionIpv4& c, const EdicionEquipo& f, const RangoIpv4& rango) {
  using T = ComprobacionIpv4::Tipo;
  switch (c.tipo) {
    case T::Vacia: return "Solo IPv6 (lo normal).";
    case T::NoEsIpv4: return "No es una IPv4.";
    case T::FueraDeRango:
      return formato("Fuera del rango de la red ({}/{}).", {proto::mostrar_ipv4(rango.base), std::to_string(rango.prefijo)});
    case T::Ocupada: return formato("Ocupada: la tiene «{}».", {c.ocupante});
    // Libre also covers the address the device already holds, so the field is compared with its
    // text when the form was opened: unchanged reads as already held, anything else as free.
    case T::Libre: return f.ipv4 == f.ipv4_al_abrir ? "Es la que ya tiene." : "Libre en la red.";
  }
  return {};
}

// Rules the cases out in order: a Fallo, no Pong yet (still asking), a Pong that carries an error,
// a Pong without IPv4 data. Only then is the IPv4 state dereferenced, so these checks must stay
// ahead of it.
std::string texto_de_ping(const EstadoPing& ping, const std::string& nombre) {
  if (const Fallo* f = std::get_if<Fallo>(&ping))
    return formato("«{}» no responde ({}): no se puede saber si ahí choca con algo.", {nombre, f->texto});
  const proto::Pong* pong = std::get_if<proto::Pong>(&ping);
  if (!pong) return formato("Preguntando a «{}» si ahí choca con algo…", {nombre});
  if (pong->error)
    return formato("«{}» no responde ({}): no se puede saber si ahí choca con algo.", {nombre, *pong->error});
  if (!pong->info || !pong->info->ipv4) return formato("«{}» no informa de su IPv4 (versión anterior).", {nombre});
  const proto::EstadoIpv4& v = *pong->info->ipv4;
  // Clashes are tested before instalada, so a device that reports both gets the clash text.
  if (!v.choques.empty())
    return formato("En «{}» el rango choca con {}: ahí no podría usar IPv4 de esta red hasta quitar ese choque.",
                   {nombre, texto_de_choques(v.choques)});
  if (v.instalada) return formato("En «{}» la IPv4 está puesta y no choca con nada.", {nombre});
  return formato("En «{}» el rango de la red no choca con nada.", {nombre});
}

Elemento chips_de_ficha(const Panel& p, const EdicionEquipo& f) {
  const auto alcance = p.etiquetas_de_alcance();
  if (alcance.empty())
    return texto_tenue("La red aún no tiene etiquetas: las define el administrador principal, en Política → Avanzado.",
                       kLetraPequena);
  telar::FilaPartida chips;
  chips.espacio(6).espacio_lineas(6).ancho(Longitud::llenar());
  for (const proto::EtiquetaRed* e : alcance) {
    const bool marcada = std::find(f.etiquetas.begin(), f.etiquetas.end(), e->id) != f.etiquetas.end();
    auto b = telar::boton(Elemento(texto_de(e->nombre, kLetraPequena)))
                 .relleno(Relleno(3, 10))
                 .estilo(marcada ? telar::EstiloBoton(estilo_boton_principal) : telar::EstiloBoton(estilo_boton_secundario));
    // The message carries the state wanted after the press, the opposite of marcada, instead of a
    // bare toggle. While the panel is busy no handler is attached: the chip still shows its state
    // but sends nothing.
    if (!p.ocupado) b.al_pulsar(mensaje(MensajePanel::EtiquetaEquipo{e->id, !marcada}));
    chips.con(std::move(b));
  }
  return chips;
}

// A network without an IPv4 range gets one line of text and no field, so everything after that
// return may dereference rango.
Elemento parte_ipv4(const Panel& p, const proto::RespuestaApi& r, const EdicionEquipo& f) {
  const auto rango = rango_ipv4(r);
  if (!rango) return texto_tenue("Esta red no tiene rango IPv4: sus equipos usan solo IPv6.", kLetraPequena);
  (void)p;
  const DireccionesLibres libres = direcciones_libres(r);
  telar::Fila entrada;
  entrada.espacio(10).alinear(Alineacion::Fin);
  entrada.con(campo("IPv4 (vacío: solo IPv6)",
                    telar::entrada_texto("sin IPv4", f.ipv4)
                        .al_escribir([](std::string s) { return mensaje(MensajePanel::Ipv4Equipo{std::move(s)}); })
                        .tamano(kLetraCuerpo)
                        .ancho(Longitud::fija(170))));
  entrada.con(insignia_ayuda("Dale IPv4 solo si usa programas o servicios que no hablan IPv6. Con IPv6 (lo normal) cada "
                             "equipo tiene su dirección sin elegir nada."));
  // Offered only while the field is empty and some address is free. It sends the same Ipv4Equipo
  // message as typing, so both ways of entering an address share one path.
  if (f.ipv4.empty() && libres.primera) {
    const std::string d = proto::mostrar_ipv4(*libres.primera);
    entrada.con(boton_simple(formato("Usar {}", {d}), estilo_boton_secundario, MensajePanel::Ipv4Equipo{d}));
  }
  const std::string red = proto::mostrar_ipv4(rango->base), pref = std::to_string(rango->prefijo);
  return telar::columna(std::move(entrada),
                        texto_tenue(texto_de_comprobacion(comprobar_ipv4(f.ipv4, r, f.llave), f, *rango), kLetraPequena),
                        texto_tenue(texto_de_ping(p.ping, f.nombre), kLetraPequena),
                        texto_tenue(formato("Libres en {}/{}: {} de {}.", {red, pref, std::to_string(libres.cuantas),
                                                                          std::to_string(rango->total())}),
                                    kLetraPequena))
      .espacio(4)
      .ancho(Longitud::llenar());
}

// The fields show values from f and report edits as messages; nothing is written here, since p and
// f are const. accion_guardar decides whether Guardar can be pressed.
Elemento ficha(const Panel& p, const proto::RespuestaApi& r, const EdicionEquipo& f) {
  return telar::columna(
             texto_seminegrita("Editar", kLetraCuerpo),
             campo("Nombre", telar::entrada_texto("nombre", f.nombre_nuevo)
                                 .al_escribir([](std::string s) { return mensaje(MensajePanel::NombreEquipo{std::move(s)}); })),
             campo("Etiquetas", chips_de_ficha(p, f)), parte_ipv4(p, r, f),
             telar::fila(telar::espacio_horizontal(),
                         boton_de("Cancelar", kLetraTitulo, estilo_boton_secundario)
                             .al_pulsar(mensaje(MensajePanel::CerrarEdicion{})),
                         boton_con_motivo(boton_de("Guardar", kLetraTitulo, estilo_boton_principal), accion_guardar(p, f)))
                 .espacio(10)
                 .alinear(Alineacion::Centro)
                 .ancho(Longitud::llenar()))
      .espacio(14)
      .ancho(Longitud::llenar());
}

}  // namespace

// The reply must already be loaded, because it is dereferenced directly. vista_equipos guarantees
// that by returning early without one, and passes an e taken from the same reply.
Elemento vista_equipo(const Panel& p, const proto::EquipoApi& e, std::uint64_t ahora) {
  const proto::RespuestaApi& r = *p.estado.valor();
  telar::Columna nombre;
  nombre.espacio(2).ancho(Longitud::llenar());
  nombre.con(texto_seminegrita(e.nombre, kLetraTitulo).ancho(Longitud::llenar()));
  if (e.yo) nombre.con(con_color_tenue(texto_de("este equipo", kLetraPequena)));
  telar::Columna c;
  c.espacio(16).ancho(Longitud::llenar());
  c.con(telar::fila(std::move(nombre), boton_simple("✕", estilo_texto, MensajePanel::VerEquipo{std::nullopt}))
            .ancho(Longitud::llenar()));
  c.con(datos(p, r, e, ahora));
  // The form appears only under the device whose key matches the open edit, so viewing another
  // device does not show it. Without a matching edit the buttons take its place, except on the own
  // device, which gets none.
  if (p.edicion && p.edicion->llave == e.equipo) {
    c.con(separador());
    c.con(ficha(p, r, *p.edicion));
  } else if (!e.yo) {
    telar::Fila acciones;
    acciones.espacio(10);
    // While an operation runs the buttons keep their place but receive no message. Whether they
    // exist at all is a separate question, answered by the puede tests on the device's labels.
    const auto activa = [&](MensajePanel m) { return p.ocupado ? std::nullopt : std::optional<MensajePanel>(std::move(m)); };
    if (p.puede(1, e.etiquetas))
      acciones.con(boton_simple("Editar", estilo_boton_secundario, activa(MensajePanel::AbrirEdicion{e.nombre})));
    if (p.puede(2, e.etiquetas))
      acciones.con(boton_simple("Revocar…", estilo_enlace_peligro,
                                activa(MensajePanel::Pedir{Operacion::RevocarEquipos{{e.nombre}}})));
    c.con(std::move(acciones));
  }
  return telar::contenedor(Elemento(std::move(c))).ancho(Longitud::fija(340)).relleno(Relleno(22)).estilo(estilo_recuadro);
}

}  // namespace panel
