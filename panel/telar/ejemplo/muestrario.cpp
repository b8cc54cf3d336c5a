/*
 * Runs the demo application as a loop of state, view and messages. The view function turns a
 * constant state into a fresh element tree, and the callbacks in that tree only build messages.
 * The update function is where those messages change the state, and it also appends a text line
 * for each one, which the capture program prints at the end. The factory at the bottom binds both
 * functions to the theme choice and to the key and colour scheme subscriptions, while font
 * selection stands apart from that loop.
 */
#include "telar/muestrario.hpp"

namespace telar::muestrario {

namespace {

using T = Mensaje::Tipo;

// Wraps the local message in the toolkit's own message type. The text comes before the flag, so a
// message that carries only a flag passes empty braces for the text, as in m(T::Casilla, {}, v).
telar::Mensaje m(T t, std::string s = {}, bool v = false) { return telar::Mensaje(Mensaje{t, std::move(s), v}); }

// Un icono pequeño (un círculo y una barra): el tinte le da el color.
std::shared_ptr<const std::vector<std::uint8_t>> icono() {
  static const std::string svg =
      "<svg xmlns='http://www.w3.org/2000/svg' width='16' height='16' viewBox='0 0 16 16'>"
      "<circle cx='8' cy='8' r='7' fill='#000'/><rect x='7' y='3' width='2' height='7' fill='#fff'/></svg>";
  // Built once from the static string above, which must therefore be initialised first. Later
  // calls return the same shared pointer, so rebuilding the view does not copy the SVG again.
  static const auto bytes = std::make_shared<const std::vector<std::uint8_t>>(svg.begin(), svg.end());
  return bytes;
}

// Each message adds exactly one line to the log, even when the state stays the same; the capture
// output depends on the wording and order of these lines.
Tarea actualizar(Estado& e, Mensaje msg) {
  std::string linea;
  switch (msg.tipo) {
    case T::Nombre: e.nombre = msg.texto; linea = "nombre " + msg.texto; break;
    // Logs the length and not the text, because this field is the secret one. The length is in
    // bytes: "año" in UTF-8 gives "frase 4".
    case T::Frase: e.frase = msg.texto; linea = "frase " + std::to_string(msg.texto.size()); break;
    case T::Casilla: e.casilla = msg.valor; linea = std::string("casilla ") + (msg.valor ? "1" : "0"); break;
    case T::Interruptor: e.interruptor = msg.valor; linea = std::string("interruptor ") + (msg.valor ? "1" : "0"); break;
    case T::Elegir: e.eleccion = msg.texto; linea = "elegido " + msg.texto; break;
    // Incremented before the line is built, so the first press logs "pulsado 1". Both the button
    // and the mouse area send this message.
    case T::Pulsar: ++e.pulsaciones; linea = "pulsado " + std::to_string(e.pulsaciones); break;
    case T::AbrirModal: e.modal = true; linea = "modal 1"; break;
    // Escape sends this whether or not the modal is open, so "modal 0" can appear with no "modal
    // 1" before it.
    case T::CerrarModal: e.modal = false; linea = "modal 0"; break;
    case T::Enviar: linea = "enviado " + e.nombre; break;
    case T::Tema: e.oscuro = msg.valor; linea = std::string("tema ") + (msg.valor ? "oscuro" : "claro"); break;
  }
  e.registro.push_back(std::move(linea));
  return {};
}

// Reads the state and never writes it: a typed letter or a toggled box reaches the fields shown
// here only after its message has gone through actualizar.
Elemento vista(const Estado& e) {
  Columna filas;
  // Gives "Fila 0" with "id-1000" up to "Fila 29" with "id-1029".
  for (int i = 0; i < 30; ++i)
    filas.con(Elemento(fila(texto("Fila " + std::to_string(i)).tamano(14).ancho(Longitud::llenar()),
                            texto("id-" + std::to_string(1000 + i)).tamano(12).monoespaciada())
                           .espacio(10)
                           .relleno(Relleno(4, 8))));
  Columna cuerpo;
  cuerpo.espacio(10).relleno(16).ancho(Longitud::llenar());
  cuerpo.con(Elemento(fila(texto("Muestrario").tamano(22).seminegrita(), espacio_horizontal(),
                           boton(Elemento(texto("Pulsar"))).al_pulsar(m(T::Pulsar)),
                           boton(Elemento(texto("Inactivo"))),
                           boton(Elemento(texto("Abrir modal"))).al_pulsar(m(T::AbrirModal)).estilo(estilo::boton_secundario))
                          .espacio(8)
                          .alinear(Alineacion::Centro)));
  cuerpo.con(Elemento(texto("Un texto de explicación a 14, en el color apagado, que se parte en líneas cuando no cabe.")
                          .tamano(14)
                          .ancho(Longitud::llenar())
                          .color(std::optional<Color>(Tema::claro().extendida.secundario.fuerte.color))));
  cuerpo.con(Elemento(regla_horizontal(1)));
  cuerpo.con(Elemento(fila(entrada_texto("Nombre", e.nombre)
                               .al_escribir([](std::string s) { return m(T::Nombre, std::move(s)); })
                               .al_enviar(m(T::Enviar))
                               .id("nombre")
                               .tamano(14),
                           entrada_texto("Frase de paso", e.frase)
                               .al_escribir([](std::string s) { return m(T::Frase, std::move(s)); })
                               .secreta(true)
                               .id("frase")
                               .tamano(14))
                          .espacio(8)));
  // The drop-down takes two functions: the first gives the label of an option, the second turns
  // the chosen option into a message. The choice is stored as its string, not as an index.
  cuerpo.con(Elemento(fila(casilla("Casilla", e.casilla).al_cambiar([](bool v) { return m(T::Casilla, {}, v); }).tamano_texto(14),
                           interruptor("Interruptor", e.interruptor).al_cambiar([](bool v) { return m(T::Interruptor, {}, v); }).tamano_texto(14),
                           desplegable<std::string>({"TCP", "UDP", "Todo", "Ping", "SSH (22)"}, e.eleccion,
                                                    [](const std::string& s) { return s; },
                                                    [](std::string s) { return m(T::Elegir, std::move(s)); })
                               .marcador(std::string("Elige…")),
                           consejo(Elemento(svg_de_bytes(icono())
                                                .ancho(Longitud::fija(16))
                                                .alto(Longitud::fija(16))
                                                .estilo([](const Tema& t, bool encima) {
                                                  // The tint is computed from the theme passed in, so
                                                  // the icon follows a switch between light and dark.
                                                  return std::optional<Color>(encima ? t.extendida.primario.fuerte.color
                                                                                     : t.extendida.primario.base.color);
                                                })),
                                   Elemento(texto("Un consejo sobre el icono").tamano(12)), Posicion::Abajo),
                           area_raton(Elemento(texto("zona del ratón").tamano(12))).al_pulsar(m(T::Pulsar)))
                          .espacio(16)
                          .alinear(Alineacion::Centro)));
  cuerpo.con(Elemento(contenedor(Elemento(desplazable(Elemento(std::move(filas))).id("filas").alto(Longitud::llenar())))
                          .estilo(estilo::contenedor_caja)
                          .ancho(Longitud::llenar())
                          .alto(Longitud::llenar())));
  // The dash stands in until a first option is chosen, since eleccion starts empty.
  cuerpo.con(Elemento(texto("Pulsaciones: " + std::to_string(e.pulsaciones) + "  Elegido: " + e.eleccion.value_or("—")).tamano(12)));
  Pila p;
  p.ancho(Longitud::llenar()).alto(Longitud::llenar());
  p.con(Elemento(std::move(cuerpo)));
  // The modal layer exists in the tree only while the flag is set, and it is added after the body.
  if (e.modal) {
    p.con(Elemento(opaco(Elemento(
        contenedor(Elemento(contenedor(Elemento(columna(texto("Una capa modal").tamano(16).seminegrita(),
                                                       boton(Elemento(texto("Cerrar"))).al_pulsar(m(T::CerrarModal)))
                                                    .espacio(12)))
                                .relleno(20)
                                .estilo(estilo::contenedor_caja)))
            .ancho(Longitud::llenar())
            .alto(Longitud::llenar())
            .centrar()
            .estilo([](const Tema&) {
              AspectoCaja a;
              // Black with straight alpha 0.4: ordinary source-over blending keeps 60 % of the
              // colour underneath.
              a.fondo = dibujo::Fondo::de_color({0, 0, 0, 0.4f});
              return a;
            })))));
  }
  return Elemento(std::move(p));
}

}  // namespace

std::unique_ptr<AplicacionDe<Estado, Mensaje>> crear() {
  AplicacionDe<Estado, Mensaje>::Funciones f;
  f.actualizar = actualizar;
  f.vista = vista;
  f.tema = [](const Estado& e) { return e.oscuro ? Tema::oscuro() : Tema::claro(); };
  f.suscripcion = [](const Estado&) {
    Suscripcion s;
    // Returning nullopt means that a key other than Escape produces no message.
    s.teclas = [](Tecla t, Modificadores) -> std::optional<telar::Mensaje> {
      if (t == Tecla::Escape) return m(T::CerrarModal);
      return std::nullopt;
    };
    // Any scheme other than Oscuro gives false, and so the light theme.
    s.esquema = [](EsquemaColor c) { return m(T::Tema, {}, c == EsquemaColor::Oscuro); };
    return s;
  };
  // The starting state has the switch on, the light theme, no choice made and an empty log.
  return std::make_unique<AplicacionDe<Estado, Mensaje>>(Estado{}, std::move(f));
}

std::unique_ptr<escritura::FuentesSistema> fuentes(const std::string& carpeta_dejavu) {
  // An empty path is the signal for system fonts, which is what the capture program passes when
  // --fuentes is absent.
  if (carpeta_dejavu.empty()) return escritura::fuentes_del_sistema();
  return escritura::fuentes_de_carpetas({carpeta_dejavu}, {"DejaVu Sans", "DejaVu Sans Mono", {"DejaVu Sans"}});
}

}  // namespace telar::muestrario
