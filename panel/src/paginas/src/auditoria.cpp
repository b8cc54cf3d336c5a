// "Auditoría": lo que se firmó y lo que pasó en la red, lo más reciente
// primero, tal como lo devuelve la lectura elevada.
#include "paginas/piezas.hpp"
#include "paginas/secciones.hpp"

namespace panel {

namespace {

using telar::Alineacion;
using telar::Longitud;

// Más filas no ayudan a nadie en el panel y hacen lenta la página; la
// terminal da el registro entero.
constexpr std::size_t kEntradasMostradas = 300;

Elemento cabecera_de_pagina(std::string titulo, Seccion s) {
  return telar::fila(titulo_de_pagina(std::move(titulo)), telar::espacio_horizontal(),
                     boton_simple("Actualizar", estilo_boton_secundario, MensajePanel::AbrirSeccion{s}))
      .alinear(Alineacion::Centro)
      .ancho(Longitud::llenar());
}

Elemento cuerpo(const Panel& p) {
  if (!p.auditoria.cargada()) return nota("Cargando…");
  if (const std::string* e = p.auditoria.error()) return texto_error(*e, kLetraCuerpo);
  const auto& entradas = *p.auditoria.valor();
  if (entradas.empty()) return nota("Sin eventos.");
  telar::Columna col;
  col.espacio(6).ancho(Longitud::llenar());
  const std::size_t n = std::min(entradas.size(), kEntradasMostradas);
  for (std::size_t i = 0; i < n; ++i)
    col.con(telar::fila(telar::contenedor(Elemento(con_color_tenue(texto_mono(entradas[i].fecha, kLetraPequena))))
                            .ancho(Longitud::fija(150)),
                        texto_de(entradas[i].evento, kLetraCuerpo).ancho(Longitud::llenar()))
                .espacio(12)
                .ancho(Longitud::llenar()));
  return bloque(std::move(col));
}

}  // namespace

Elemento cabecera_de_lectura(std::string titulo, Seccion s) { return cabecera_de_pagina(std::move(titulo), s); }

Elemento vista_auditoria(const Panel& p) {
  return telar::columna(cabecera_de_pagina("Auditoría", Seccion::Auditoria),
                        texto_tenue("Lo que se ha firmado y lo que ha pasado en la red, lo más reciente primero.", kLetraCuerpo),
                        cuerpo(p))
      .espacio(12)
      .ancho(Longitud::llenar());
}

}  // namespace panel
