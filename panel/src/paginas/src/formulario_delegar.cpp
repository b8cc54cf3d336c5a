// El formulario de delegar la administración: la llave pública del futuro
// administrador, su nombre, los días, las etiquetas que administra y lo que
// puede hacer.
#include "paginas/formularios.hpp"
#include "paginas/textos_de_reglas.hpp"
#include "tavro/unicode.hpp"

namespace panel {

namespace {

using telar::Alineacion;
using telar::Longitud;

// Builds the form that delegates administration and decides whether its button can be pressed. The
// form keeps no data of its own: each field shows a value from the panel and answers an edit with
// a message carrying the new one. The key check is shared by the inline error and the button, so
// the two cannot disagree about what counts as a valid key. Label choices come from the loaded
// catalogue and are simply empty while there is no state.
std::vector<OpcionEtiqueta> catalogo_de(const Panel& p) {
  std::vector<OpcionEtiqueta> r;
  if (const auto* s = p.estado.valor())
    for (const auto& e : s->catalogo) r.push_back({e.nombre, e.id});
  return r;
}

}  // namespace

// Exactly 64 bytes, each a hexadecimal digit in either case. Nothing is trimmed, so a pasted key
// with a trailing space has 65 bytes and is refused. Comparing character ranges directly keeps the
// result independent of the locale.
bool llave_valida(std::string_view texto) {
  return texto.size() == 64 && std::all_of(texto.begin(), texto.end(), [](char c) {
           return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
         });
}

// The checks run in the order key, name, permissions, and the first failure gives the reason
// shown, so the user sees one missing item at a time. While the panel is busy the button is
// inactive with no reason. At least one of the three permissions must be ticked.
AccionBoton accion_delegar(const Panel& p) {
  if (p.ocupado) return AccionBoton::inactiva();
  if (!llave_valida(p.delegado_llave)) return AccionBoton::inactiva("Falta su llave pública.");
  if (p.delegado_nombre.empty()) return AccionBoton::inactiva("Falta el nombre.");
  if (!p.puede_alta && !p.puede_revocar && !p.puede_recursos) return AccionBoton::inactiva("Elige al menos un permiso.");
  // Empty catalogue used when no state is loaded. Being static, it outlives the call and can be
  // chosen by reference next to the real one.
  static const std::vector<proto::EtiquetaRed> ninguno;
  const auto* r = p.estado.valor();
  return AccionBoton::activa(MensajePanel::Pedir{Operacion::DelegarAdmin{
      p.delegado_nombre, palabras_de_delegar(delegacion_del_formulario(p), r ? r->catalogo : ninguno)}});
}

PartesDeFormulario formulario_delegar(const Panel& p) {
  telar::Columna llave;
  llave.espacio(6).ancho(Longitud::llenar());
  llave.con(telar::fila(con_color_tenue(texto_de("Su llave pública", kLetraPequena)),
                        insignia_ayuda("En su equipo: «Redes» → «Este equipo» → «Llave de administrador» (o «tavro admin "
                                       "llave» en la terminal). Pega aquí su parte pública: 64 caracteres."))
                .espacio(8)
                .alinear(Alineacion::Centro));
  telar::dibujo::Fuente mono;
  mono.familia = "monospace";
  llave.con(telar::entrada_texto("64 caracteres", p.delegado_llave)
                .al_escribir([](std::string s) { return mensaje(MensajePanel::LlaveDelegado{std::move(s)}); })
                .fuente(mono)
                .tamano(kLetraCuerpo));
  // An empty field shows no error here; the button's reason already covers it. The number shown
  // counts Unicode scalars while llave_valida measures bytes, so an accented letter in UTF-8
  // counts as one here and two there. A text of 64 characters with a "g" in it also lands here,
  // showing 64, because the digits fail rather than the length.
  if (!p.delegado_llave.empty() && !llave_valida(p.delegado_llave))
    llave.con(texto_error(formato("Debe tener 64 caracteres hexadecimales (tiene {}).",
                                  {std::to_string(::tavro::unicode::escalares(p.delegado_llave))}),
                          kLetraPequena));
  telar::Columna c;
  c.espacio(16).ancho(Longitud::llenar());
  c.con(std::move(llave));
  c.con(telar::fila(campo("Nombre", telar::entrada_texto("ana", p.delegado_nombre).al_escribir([](std::string s) {
                      return mensaje(MensajePanel::NombreDelegado{std::move(s)});
                    })),
                    campo("Días", telar::entrada_texto("30", p.delegado_dias)
                                      .al_escribir([](std::string s) { return mensaje(MensajePanel::DiasDelegado{std::move(s)}); })
                                      .ancho(Longitud::fija(80))))
            .espacio(14)
            .ancho(Longitud::llenar()));
  // The callback reports one label id and its new tick state, not the whole selection, so the
  // receiver has to update the stored set.
  c.con(campo("Etiquetas que administra (ninguna: toda la red)",
              fichas_o_aviso(catalogo_de(p), p.delegado_etiquetas, p.ocupado,
                             [](std::uint32_t id, bool si) { return MensajePanel::EtiquetaDelegado{id, si}; })));
  c.con(telar::columna(con_color_tenue(texto_de("Puede", kLetraPequena)),
                       telar::casilla("dar de alta y editar equipos", p.puede_alta)
                           .al_cambiar([](bool si) { return mensaje(MensajePanel::PuedeAlta{si}); }),
                       telar::casilla("revocar equipos", p.puede_revocar)
                           .al_cambiar([](bool si) { return mensaje(MensajePanel::PuedeRevocar{si}); }),
                       telar::casilla("declarar y quitar recursos (impresoras, NAS…)", p.puede_recursos)
                           .al_cambiar([](bool si) { return mensaje(MensajePanel::PuedeRecursos{si}); }))
            .espacio(8));
  // The action is worked out again each time the form is built, so the button follows the latest
  // field values.
  return {"Delegar la administración", std::move(c),
          botones_de_formulario(
              boton_con_motivo(boton_de("Delegar", kLetraTitulo, estilo_boton_principal), accion_delegar(p)))};
}

}  // namespace panel
