// El formulario de declarar un recurso: su nombre, su IPv4 en la red local de
// la pasarela, la pasarela y las etiquetas para la política.
#include "paginas/equipos.hpp"
#include "paginas/formularios.hpp"
#include "paginas/listas.hpp"
#include "paginas/unir.hpp"
#include "panel/palabras.hpp"
#include "proto/catalogo.hpp"
#include "proto/direcciones.hpp"

namespace panel {

namespace {

using telar::Longitud;

}  // namespace

// Collects what is needed to declare a resource behind a gateway and turns it into the words of a
// command. The action checks the required fields and builds those words; the form draws the same
// panel values and attaches the action to its button. Labels are optional, whereas the name, a
// parseable IPv4 and a gateway are not. Edits return as messages, so the next redraw sees the new
// values and evaluates the action again.
AccionBoton accion_declarar(const Panel& p) {
  if (p.ocupado) return AccionBoton::inactiva();
  if (p.recurso_nombre.empty()) return AccionBoton::inactiva("Falta el nombre.");
  // The parsed address is kept and passed on, so the command is built from the number and not from
  // the text as typed.
  const auto ipv4 = proto::analizar_ipv4(p.recurso_ipv4);
  if (!ipv4) return AccionBoton::inactiva("Falta su IPv4 en la red local (p. ej. 192.168.1.50).");
  if (!p.recurso_pasarela) return AccionBoton::inactiva("Elige la pasarela.");
  Palabras palabras = palabras_de_recurso({PeticionRecurso::Declarar{p.recurso_nombre, *ipv4}});
  // The gateway must directly follow the Via option, because it is that option's value. Inserting
  // anything between these two lines would change what the option receives.
  proto::Opcion(proto::Opcion::Via).mostrar_con_guiones(palabras);
  palabras.push_back(*p.recurso_pasarela);
  static const std::vector<proto::EtiquetaRed> ninguno;
  const auto* r = p.estado.valor();
  // The word list is moved in and the returned one assigned back; dropping the assignment would
  // lose the words. Without state, the ids are looked up in an empty catalogue.
  palabras = poner_opcion_con_valor(std::move(palabras), proto::Opcion::Etiquetas,
                                    unir(proto::nombres_de_etiquetas(p.recurso_etiquetas, r ? r->catalogo : ninguno), ","));
  return AccionBoton::activa(MensajePanel::Pedir{Operacion::DeclararRecurso{p.recurso_nombre, std::move(palabras)}});
}

PartesDeFormulario formulario_recurso(const Panel& p) {
  telar::dibujo::Fuente mono;
  mono.familia = "monospace";
  // Computed once so that the list and the notice below it agree: the error shows exactly when the
  // list has nothing to offer.
  const auto candidatas = pasarelas_posibles(p);
  telar::Columna pasarela;
  pasarela.espacio(6).ancho(Longitud::llenar());
  pasarela.con(texto_tenue("Pasarela: el equipo a través del que se llega", kLetraPequena));
  pasarela.con(lista_pasarela(candidatas, p.recurso_pasarela));
  if (candidatas.empty())
    pasarela.con(texto_error("Ningún equipo con IPv4 de Tavro puede hacer de pasarela.", kLetraPequena));
  std::vector<OpcionEtiqueta> catalogo;
  // Without state the options stay empty, and fichas_o_aviso receives that empty list.
  if (const auto* r = p.estado.valor())
    for (const auto& e : r->catalogo) catalogo.push_back({e.nombre, e.id});
  telar::Columna c;
  c.espacio(16).ancho(Longitud::llenar());
  c.con(telar::fila(campo("Nombre", telar::entrada_texto("impresora", p.recurso_nombre)
                                        .al_escribir([](std::string s) { return mensaje(MensajePanel::NombreRecurso{std::move(s)}); })
                                        .ancho(Longitud::llenar())),
                    campo("Su IPv4 en esa red local",
                          telar::entrada_texto("192.168.1.50", p.recurso_ipv4)
                              .al_escribir([](std::string s) { return mensaje(MensajePanel::Ipv4Recurso{std::move(s)}); })
                              .fuente(mono)
                              .ancho(Longitud::llenar())))
            .espacio(14)
            .ancho(Longitud::llenar()));
  c.con(std::move(pasarela));
  c.con(texto_tenue("Se llega vía IPv4: la pasarela necesita IPv4 de Tavro y ser Linux. Los equipos sin IPv4 no llegan a él.",
                    kLetraCuerpo));
  c.con(campo("Etiquetas (para la política)",
              fichas_o_aviso(catalogo, p.recurso_etiquetas, p.ocupado,
                             [](std::uint32_t id, bool si) { return MensajePanel::EtiquetaRecurso{id, si}; })));
  // The button carries the first unmet requirement as its reason, in the order name, IPv4,
  // gateway.
  return {"Declarar un recurso", std::move(c),
          botones_de_formulario(
              boton_con_motivo(boton_de("Declarar", kLetraTitulo, estilo_boton_principal), accion_declarar(p)))};
}

}  // namespace panel
