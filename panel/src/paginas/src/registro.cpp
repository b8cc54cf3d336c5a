// "Registro": un día del registro de este equipo (lo que hicieron el
// servicio y las órdenes), con la elección del día entre los guardados y el
// filtro de solo avisos y errores.
#include <functional>

#include "paginas/piezas.hpp"
#include "paginas/secciones.hpp"
#include "telar/lista_virtual.hpp"

namespace panel {

namespace {

using telar::Alineacion;
using telar::Longitud;

struct Nivel {
  const char* nombre;
  Tono tono;
};

Nivel nivel_de(std::int32_t n) {
  switch (n) {
    case 1: return {"aviso", Tono::Atencion};
    case 2: return {"info", Tono::Bien};
    case 3: return {"detalle", Tono::Apagado};
    case 4: return {"traza", Tono::Apagado};
    default: return {"error", Tono::Mal};
  }
}

const char* proceso_de(std::int32_t n) { return n == 1 ? "red" : n == 2 ? "orden" : ""; }

// Un día puede traer miles de líneas: cada fila lleva los menos controles
// posibles (celdas de ancho fijo hechas con el propio texto, el color tenue
// puesto al construir).
Elemento fila_de_linea(const proto::LineaRegistro& l, Color tenue) {
  const Nivel nv = nivel_de(l.nivel);
  return telar::fila(texto_mono(l.hora, kLetraPequena).ancho(Longitud::fija(70)).color(tenue),
                     telar::fila(punto(nv.tono), texto_de(nv.nombre, kLetraPequena).color(tenue))
                         .espacio(6)
                         .alinear(Alineacion::Centro)
                         .ancho(Longitud::fija(80)),
                     texto_de(proceso_de(l.proceso), kLetraPequena).ancho(Longitud::fija(50)).color(tenue),
                     texto_de(l.texto, kLetraCuerpo).ancho(Longitud::llenar()))
      .espacio(10)
      .ancho(Longitud::llenar());
}

// Lo que decide el alto de una fila: todo lo que muestra.
std::uint64_t clave_de_linea(const proto::LineaRegistro& l) {
  std::uint64_t h = std::hash<std::string>{}(l.texto);
  auto mezclar = [&h](std::uint64_t v) { h ^= v + 0x9e3779b97f4a7c15ull + (h << 6) + (h >> 2); };
  mezclar(std::hash<std::string>{}(l.hora));
  mezclar(static_cast<std::uint64_t>(static_cast<std::uint32_t>(l.nivel)));
  mezclar(static_cast<std::uint64_t>(static_cast<std::uint32_t>(l.proceso)) << 32);
  return h;
}

Elemento controles(const Panel& p) {
  telar::Fila f;
  f.espacio(12).alinear(Alineacion::Centro);
  if (const auto* lista = p.registro.valor(); lista && !lista->dias.empty()) {
    f.con(Elemento(telar::desplegable<std::string>(
                       lista->dias, lista->dia, [](const std::string& s) { return s; },
                       [](std::string s) { return mensaje(MensajePanel::DiaRegistro{std::move(s)}); })
                       .tamano(kLetraCuerpo)
                       .ancho(Longitud::fija(150))
                       .relleno(telar::Relleno(5, 10))));
  }
  f.con(Elemento(telar::casilla("Solo avisos y errores", p.solo_avisos).al_cambiar([](bool v) {
    return mensaje(MensajePanel::SoloAvisos{v});
  })));
  return f;
}

Elemento cuerpo(const Panel& p) {
  if (!p.registro.cargada()) return nota("Cargando…");
  if (const std::string* e = p.registro.error()) return texto_error(*e, kLetraCuerpo);
  const auto& lista = *p.registro.valor();
  if (lista.lineas.empty()) return nota(p.solo_avisos ? "Sin avisos ni errores ese día." : "Nada registrado ese día.");
  telar::Columna col;
  col.espacio(4).ancho(Longitud::llenar());
  const Color tenue = color_tenue(p.oscuro);
  // Solo se construyen las líneas que se ven; el alto de cada una sale de
  // sus textos (la del mensaje puede partirse en varias líneas), que se miden
  // una vez por contenido.
  const std::vector<proto::LineaRegistro>* lineas = &lista.lineas;
  col.con(telar::ListaVirtual(lineas->size(), [lineas, tenue](std::size_t i) { return fila_de_linea((*lineas)[i], tenue); })
              .clave([lineas](std::size_t i) { return clave_de_linea((*lineas)[i]); })
              .espacio(4)
              .id("lineas-registro"));
  if (lista.omitidas != 0)
    col.con(texto_tenue("Y " + std::to_string(lista.omitidas) + " líneas anteriores de ese día: para verlas todas, «tavro "
                            "registro --fecha " + lista.dia + "».",
                        kLetraPequena));
  return bloque(std::move(col));
}

}  // namespace

Elemento vista_registro(const Panel& p) {
  return telar::columna(cabecera_de_lectura("Registro", Seccion::Registro),
                        texto_tenue("Lo que hacen el servicio y las órdenes en este equipo, lo más reciente primero. Se "
                                    "guardan los últimos 14 días.",
                                    kLetraCuerpo),
                        controles(p), cuerpo(p))
      .espacio(12)
      .ancho(Longitud::llenar());
}

}  // namespace panel
