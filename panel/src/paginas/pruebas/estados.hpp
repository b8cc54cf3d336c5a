#pragma once
// Los estados del panel de las pruebas de las páginas: sin respuesta aún, con
// un error, un miembro, un miembro de una red gestionada (la ventana
// compacta), un administrador delegado con un alcance de dos etiquetas y solo
// algunas acciones y el administrador principal con 100 equipos y el
// respaldo en papel pendiente; cada uno también ocupado. Y lo que hace falta
// para correrlos en el simulador: el motor de texto con las DejaVu, el tema
// del panel y una aplicación que muestra `Panel::vista`.

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "panel/panel.hpp"
#include "telar/simulador.hpp"
#include "telar/texto/fuentes_sistema.hpp"

namespace panel::prueba {

inline ClienteServicio cliente() { return {"/opt/tavro/tavro", std::nullopt, std::string("/run/tavro/tavro.sock")}; }

inline std::vector<std::uint8_t> bytes_de(std::uint8_t semilla, std::size_t n) {
  std::vector<std::uint8_t> b(n);
  for (std::size_t i = 0; i < n; ++i) b[i] = static_cast<std::uint8_t>(semilla * 31 + i * 7);
  return b;
}

// 32 bytes en hexadecimal: más de 28 cifras, se muestra acortado.
inline std::string hex_largo() { return std::string(64, 'a').replace(10, 4, "0b1c"); }

// Un equipo de la respuesta de estado: conectado o no, directo o por relay.
inline proto::EquipoApi equipo(std::string nombre, std::uint8_t n, bool yo = false, bool conectado = false,
                               bool relay = false, std::uint64_t rtt_us = 0) {
  proto::EquipoApi e;
  e.nombre = std::move(nombre);
  e.equipo = bytes_de(n, 32);
  e.ipv6 = "fd7a:1c00:5e2b::" + std::to_string(n);
  e.ipv4 = "100.90.0." + std::to_string(n);
  e.yo = yo;
  if (!yo) {
    proto::Vista v;
    v.equipo = e.equipo;
    v.conectado = conectado;
    v.relay = relay;
    v.rtt_us = rtt_us;
    e.vista = v;
  }
  return e;
}

inline proto::RecursoApi recurso(std::string nombre, std::optional<proto::EstadoRecurso> estado) {
  proto::RecursoApi r;
  r.nombre = std::move(nombre);
  r.ipv4 = "100.90.1.10";
  if (estado) {
    proto::RecursoVisto v;
    v.estado = *estado;
    r.visto = v;
  }
  return r;
}

// La respuesta común: la red «casa» con dominio casa.internal y este equipo
// «portatil» con dos más, uno conectado directo y otro sin conexión.
inline proto::RespuestaApi respuesta_base() {
  proto::RespuestaApi r;
  r.red = "casa";
  r.dominio = "casa.internal";
  r.prefijo_ipv6 = "fd7a:1c00:5e2b::/48";
  r.ipv4_red = (100u << 24) | (90u << 16);
  r.ipv4_prefijo = 16;
  r.id_red = bytes_de(1, 16);
  r.raiz = bytes_de(2, 32);
  r.equipos = {equipo("portatil", 1, true), equipo("sobremesa", 2, false, true, false, 1500),
               equipo("movil", 3, false, false)};
  r.catalogo = {{3, "oficina"}, {7, "taller"}, {9, "casa"}};
  return r;
}

inline Panel sin_respuesta() { return Panel(cliente()); }

inline Panel con_error() {
  Panel p(cliente());
  p.estado = Respuesta<proto::RespuestaApi>::mal("El servicio de Tavro no está en marcha.");
  return p;
}

inline Panel con_respuesta(proto::RespuestaApi r) {
  Panel p(cliente());
  p.estado = Respuesta<proto::RespuestaApi>::bien(std::move(r));
  return p;
}

// Un miembro de una red que no gestiona su administrador: ve a los demás y
// los recursos.
inline Panel miembro() {
  auto r = respuesta_base();
  r.rol = proto::RolDeEquipo::Miembro;
  r.equipos[2].vista->conectado = true;
  r.equipos[2].vista->relay = true;
  r.equipos[2].vista->rtt_us = 42000;
  r.recursos = {recurso("impresora", proto::EstadoRecurso::Responde), recurso("nas", proto::EstadoRecurso::NoResponde),
                recurso("camara", std::nullopt)};
  return con_respuesta(std::move(r));
}

// Un miembro de una red gestionada: la ventana compacta.
inline Panel miembro_gestionado() {
  auto r = respuesta_base();
  r.rol = proto::RolDeEquipo::Miembro;
  r.gestionado = true;
  Panel p = con_respuesta(std::move(r));
  p.compacto = true;
  return p;
}

// Un administrador delegado con el alcance {3, 7} (oficina y taller) que solo
// puede dar de alta (1) y declarar recursos (3).
inline Panel delegado() {
  auto r = respuesta_base();
  r.rol = proto::RolDeEquipo::AdminDelegado;
  r.alcance = {3, 7};
  r.acciones = {1, 3};
  r.llave_admin = bytes_de(4, 32);
  r.equipos[1].etiquetas = {3};
  r.equipos[2].etiquetas = {7, 9};
  return con_respuesta(std::move(r));
}

// El administrador principal de una red de 100 equipos (este y 99 más, uno
// de cada tres conectado) sin el respaldo en papel confirmado.
inline Panel principal() {
  auto r = respuesta_base();
  r.rol = proto::RolDeEquipo::AdminPrincipal;
  r.respaldo_pendiente = true;
  r.llave_admin = bytes_de(5, 32);
  r.equipos.resize(1);
  for (std::uint8_t i = 1; i < 100; ++i) {
    const bool conectado = i % 3 == 0;
    r.equipos.push_back(equipo("equipo-" + std::to_string(i), static_cast<std::uint8_t>(i + 1), false, conectado,
                               i % 9 == 0, 800 + i * 100));
    r.equipos.back().etiquetas = {static_cast<std::uint32_t>(i % 2 ? 3 : 7)};
  }
  return con_respuesta(std::move(r));
}

// Las lecturas elevadas de las páginas de "Este equipo" y de la red.
inline std::vector<proto::RedEquipo> redes_de_prueba() {
  std::vector<proto::RedEquipo> v(3);
  v[0].nombre = "casa";
  v[0].activa = true;
  v[0].red = "casa";
  v[0].equipo = "portatil";
  v[1].nombre = "oficina";
  v[1].red = "oficina";
  v[2].nombre = "club";
  v[2].fuera = true;
  return v;
}

inline std::vector<proto::EntradaAuditoria> auditoria_de(std::size_t n) {
  static const char* const eventos[] = {
      "Alta del equipo «sobremesa» firmada por el administrador principal.",
      "Política actualizada: 4 reglas.",
      "«movil» revocado.",
      "Recurso «impresora» declarado con la pasarela «sobremesa»; los equipos con la etiqueta oficina pueden llegar a "
      "él por IPv4.",
  };
  std::vector<proto::EntradaAuditoria> v;
  for (std::size_t i = 0; i < n; ++i) {
    const std::size_t m = 59 - (i % 60), h = 23 - (i / 60) % 24;
    v.push_back({"2026-12-27 " + std::string(h < 10 ? "0" : "") + std::to_string(h) + ":" + (m < 10 ? "0" : "") +
                     std::to_string(m),
                 std::string(eventos[i % 4]) + (i >= 4 ? " (" + std::to_string(i) + ")" : "")});
  }
  return v;
}

inline proto::ListaRegistro registro_de(std::size_t n, std::uint64_t omitidas = 0) {
  proto::ListaRegistro l;
  l.dias = {"2026-12-27", "2026-12-26", "2026-12-25"};
  l.dia = "2026-12-27";
  l.omitidas = omitidas;
  static const char* const textos[] = {
      "Conectado con «sobremesa» directamente (12 ms).",
      "No se pudo renovar el certificado: el equipo vigilante no responde.",
      "Política 41 aplicada: 4 reglas, 2 recursos.",
      "Intento de conexión de un equipo desconocido desde 203.0.113.9:41641, rechazado.",
      "Reintento del camino con «movil» por el servidor intermedio.",
  };
  for (std::size_t i = 0; i < n; ++i) {
    proto::LineaRegistro x;
    const std::size_t s = 59 - (i % 60), m = 59 - (i / 60) % 60;
    x.hora = "10:" + std::string(m < 10 ? "0" : "") + std::to_string(m) + ":" + (s < 10 ? "0" : "") + std::to_string(s);
    x.nivel = static_cast<std::int32_t>((i * 3 + 2) % 5);
    x.proceso = static_cast<std::int32_t>(i % 3);
    x.texto = textos[i % 5];
    l.lineas.push_back(std::move(x));
  }
  return l;
}

// Un respaldo de 34 palabras con las posiciones 5 y 27 por comprobar.
inline PalabrasSecretas respaldo_de_prueba() {
  static const char* const p[] = {"casa",  "perro", "lago",  "nube",  "tigre", "vaso",  "pino",  "rueda", "sol",
                                  "mesa",  "luna",  "barco", "flor",  "hilo",  "cobre", "nieve", "trigo", "faro",
                                  "roca",  "miel",  "arco",  "pluma", "cielo", "grano", "humo",  "isla",  "jarra",
                                  "lente", "mango", "nudo",  "ola",   "pared", "queso", "ramo"};
  return PalabrasSecretas(std::vector<std::string>(std::begin(p), std::end(p)), {5, 27});
}

inline Panel ocupado(Panel p) {
  p.ocupado = true;
  return p;
}

// Los estados con su nombre, para las tablas de casos.
struct EstadoConNombre {
  std::string nombre;
  std::function<Panel()> crear;
};
inline std::vector<EstadoConNombre> todos_los_estados() {
  std::vector<EstadoConNombre> v = {{"sin_respuesta", sin_respuesta}, {"con_error", con_error},
                                    {"miembro", miembro},             {"miembro_gestionado", miembro_gestionado},
                                    {"delegado", delegado},           {"principal", principal}};
  const std::size_t n = v.size();
  for (std::size_t i = 0; i < n; ++i) {
    auto crear = v[i].crear;
    v.push_back({v[i].nombre + "_ocupado", [crear] { return ocupado(crear()); }});
  }
  return v;
}

// El motor de texto de las pruebas: las DejaVu de fonts-dejavu-core, por
// fontconfig en Linux y por el lector de carpetas bajo Wine.
inline telar::escritura::Motor& motor() {
#ifdef _WIN32
  static telar::escritura::Motor m(telar::escritura::fuentes_de_carpetas(
      {"/usr/share/fonts/truetype/dejavu"}, {"DejaVu Sans", "DejaVu Sans Mono", {"DejaVu Sans"}}));
#else
  static telar::escritura::Motor m(telar::escritura::fuentes_del_sistema());
#endif
  return m;
}

// El tema del panel con las paletas clara y oscura y los tonos de fondo y
// secundarios que fija el panel.
inline telar::Tema tema(bool oscuro) {
  using telar::color_hex;
  const telar::Paleta claro{color_hex(0xF7F7F7), color_hex(0x202124), color_hex(0x2F7A4E),
                            color_hex(0x2E6B4A), color_hex(0x8A6100), color_hex(0xA8322D)};
  const telar::Paleta noche{color_hex(0x1C1C1E), color_hex(0xE8E8EA), color_hex(0x2F7A4E),
                            color_hex(0x4FAE78), color_hex(0xD9A23A), color_hex(0xC4453F)};
  const telar::Paleta pal = oscuro ? noche : claro;
  return telar::Tema::personalizado(oscuro ? "Tavro oscuro" : "Tavro", pal, [&](telar::PaletaExtendida& e) {
    auto tono = [&](std::uint32_t c) { return telar::tono_legible(color_hex(c), pal.texto); };
    e.fondo.base = {pal.fondo, pal.texto};
    e.fondo.mas_debil_aun = tono(oscuro ? 0x232325 : 0xF2F2F2);
    e.fondo.mas_debil = tono(oscuro ? 0x2A2A2C : 0xECECEC);
    e.fondo.debil = tono(oscuro ? 0x333336 : 0xE4E4E4);
    e.fondo.neutro = tono(oscuro ? 0x3C3C3F : 0xD9D9D9);
    e.fondo.fuerte = tono(oscuro ? 0x4A4A4D : 0xCCCCCC);
    e.fondo.mas_fuerte = tono(oscuro ? 0x5E5E62 : 0xB0B0B0);
    e.fondo.mas_fuerte_aun = tono(oscuro ? 0x8A8A8E : 0x8A8A8A);
    e.secundario.base = tono(oscuro ? 0x8A8A8E : 0x9A9A9A);
    e.secundario.debil = tono(oscuro ? 0x6E6E72 : 0xB5B5B5);
    e.secundario.fuerte = tono(oscuro ? 0xA1A1A6 : 0x7A7A7A);
  });
}

// Muestra `Panel::vista` de un panel. Sin `actualizar`, los mensajes solo
// quedan en el historial del simulador; con él, cada uno pasa por ella.
class AplicacionDePrueba final : public telar::Aplicacion {
 public:
  explicit AplicacionDePrueba(Panel p, std::function<telar::Tarea(Panel&, MensajePanel)> actualizar = {})
      : panel(std::move(p)), actualizar_(std::move(actualizar)) {}
  telar::Tarea actualizar(telar::Mensaje m) override {
    if (!actualizar_) return {};
    if (auto* v = std::any_cast<MensajePanel>(&m)) return actualizar_(panel, std::move(*v));
    return {};
  }
  telar::Elemento vista() override { return panel.vista(); }
  telar::Tema tema() override { return prueba::tema(panel.oscuro); }
  telar::Color fondo(const telar::Tema& t) override { return t.paleta.fondo; }

  Panel panel;

 private:
  std::function<telar::Tarea(Panel&, MensajePanel)> actualizar_;
};

// La actualización de verdad: apunta cada encargo que devuelve (sin
// correrlo) y pasa el foco a la ventana, que es lo que hace el programa con
// `Encargo::Enfocar`.
inline std::function<telar::Tarea(Panel&, MensajePanel)> actualizacion(std::vector<Encargo>* encargos) {
  return [encargos](Panel& p, MensajePanel m) {
    Encargo e = p.actualizar(std::move(m));
    telar::Tarea t;
    for (const auto& parte : e.partes)
      if (const auto* f = std::get_if<Encargo::Enfocar>(&parte)) t = telar::Tarea::enfocar(f->id);
    if (!e.vacio()) encargos->push_back(std::move(e));
    return t;
  };
}

// Un simulador con su aplicación, del tamaño de la ventana del panel
// (1040 × 660) o del de la compacta (480 × 560) si el panel lo es.
struct Ventana {
  explicit Ventana(Panel p, float escala = 1, std::function<telar::Tarea(Panel&, MensajePanel)> actualizar = {})
      : app(std::make_unique<AplicacionDePrueba>(std::move(p), std::move(actualizar))),
        sim(*app, motor(), app->panel.compacto ? telar::Tamano{480, 560} : telar::Tamano{1040, 660}, escala) {}
  std::unique_ptr<AplicacionDePrueba> app;
  telar::Simulador sim;

  std::vector<MensajePanel> mensajes() const { return sim.mensajes_de<MensajePanel>(); }
  // Una ventana muy alta: las páginas largas caben enteras y se puede pulsar
  // lo de abajo sin desplazar.
  Ventana& alta(float alto = 2400) {
    sim.redimensionar({sim.vista().ancho_logico, alto});
    return *this;
  }
  bool hay(std::string_view texto) { return sim.por_texto(texto).has_value(); }
};

}  // namespace panel::prueba
