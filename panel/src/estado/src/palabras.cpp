/*
 * Decides whether a pending order may be confirmed and turns orders and form fields into the word
 * lists of the command-line tool. Each builder starts with the words of a command, adds the
 * positional arguments and then the options, passing the list along by value. Optional form values
 * go through one helper that drops blank ones, while positional values are kept even when empty so
 * that later words do not shift. Phrases are read only by the check; no builder puts them among
 * the words.
 */
#include "panel/palabras.hpp"

#include "panel/panel.hpp"
#include "proto/catalogo.hpp"
#include "tavro/unicode.hpp"

namespace panel {
namespace {

using proto::Comando;
using proto::Opcion;

// Una frase nueva vale con 12 caracteres o más y su repetición idéntica.
bool frase_nueva_valida(const OperacionPendiente& p) {
  // Counts Unicode scalars, not bytes, so twelve two-byte letters are enough. Nothing is trimmed,
  // and the repetition must match byte for byte.
  return ::tavro::unicode::escalares(p.frase_nueva.vista()) >= 12 && p.repetir_frase.texto() == p.frase_nueva.texto();
}

Palabras con(Palabras p, Opcion o) {
  o.mostrar_con_guiones(p);
  return p;
}

// An empty list gives an empty string, which poner_opcion_con_valor then drops together with its
// option.
std::string unidas(const std::vector<std::string>& v) {
  std::string r;
  for (std::size_t i = 0; i < v.size(); ++i) {
    if (i > 0) r += ',';
    r += v[i];
  }
  return r;
}

}  // namespace

bool validar_operacion(const OperacionPendiente& p) {
  // These numbers must agree with what clase() returns. An order not listed falls to the default
  // and asks for the current phrase.
  switch (p.operacion.clase()) {
    case 5:   // CrearRed
    case 13:  // RestaurarLlave
    case 15:  // CrearLlaveAdmin
      return frase_nueva_valida(p);
    case 6:  // SalirDeRed
      return true;
    case 14:  // CambiarLlaveRed
      return !p.frase.empty() && frase_nueva_valida(p);
    default:
      return !p.frase.empty();
  }
}

Palabras poner_opcion_con_valor(Palabras palabras, Opcion opcion, std::string_view valor) {
  // This is a view into the caller's text, which has to live until emplace_back copies it. A
  // temporary such as the result of unidas lasts long enough, because it survives the whole call.
  const std::string_view r = ::tavro::unicode::recortar(valor);
  if (r.empty()) return palabras;
  opcion.mostrar_con_guiones(palabras);
  palabras.emplace_back(r);
  return palabras;
}

Palabras poner_opcion_admin(Palabras palabras, std::string_view valor) {
  // The name is written exactly as given, and the option appears even when it is empty.
  Opcion(Opcion::Admin).mostrar_con_guiones(palabras);
  palabras.emplace_back(valor);
  return palabras;
}

Palabras palabras_de(Comando comando) { return comando.lista_de_palabras(); }

std::string ipv4_con_puntos(std::uint32_t d) {
  // Takes the octets from the highest down: 0x0A000005 gives 10, 0, 0 and 5. The mask removes the
  // higher octets left by each shift; the first needs none because the value has 32 bits.
  return std::to_string(d >> 24) + '.' + std::to_string((d >> 16) & 0xFF) + '.' + std::to_string((d >> 8) & 0xFF) +
         '.' + std::to_string(d & 0xFF);
}

Palabras palabras_de_recurso(const PeticionRecurso& peticion) {
  Palabras p = palabras_de(Comando::RedRecurso);
  if (const auto* q = std::get_if<PeticionRecurso::Quitar>(&peticion.forma)) {
    p.emplace_back("quitar");
    p.push_back(q->nombre);
  } else {
    // Whatever is not Quitar is taken as Declarar; with a third form, std::get would throw here.
    const auto& d = std::get<PeticionRecurso::Declarar>(peticion.forma);
    p.push_back(d.nombre);
    p.push_back(ipv4_con_puntos(d.ipv4));
  }
  return p;
}

std::optional<Palabras> palabras_de_operacion(const Operacion& operacion) {
  using O = Operacion;
  // The branches are chosen at compile time, so each can use fields that only its own type has. A
  // new operation without a branch still compiles and ends in nullopt.
  return std::visit(
      [](const auto& o) -> std::optional<Palabras> {
        using T = std::decay_t<decltype(o)>;
        if constexpr (std::is_same_v<T, O::RevocarEquipos>) {
          Palabras p = palabras_de(Comando::Revocar);
          for (const auto& n : o.nombres) p.push_back(n);
          return con(std::move(p), Opcion::Si);
        } else if constexpr (std::is_same_v<T, O::CambiarPolitica>) {
          Palabras p = palabras_de(Comando::RedPolitica);
          for (auto& w : o.cambio.a_palabras()) p.push_back(std::move(w));
          return p;
        } else if constexpr (std::is_same_v<T, O::CrearRed>) {
          Palabras p = palabras_de(Comando::RedCrear);
          p.push_back(o.nombre);
          return poner_opcion_con_valor(std::move(p), Opcion::Dominio, o.dominio);
        } else if constexpr (std::is_same_v<T, O::SalirDeRed>) {
          return con(palabras_de(Comando::Salir), Opcion::Si);
        } else if constexpr (std::is_same_v<T, O::DelegarAdmin> || std::is_same_v<T, O::DeclararRecurso>) {
          // These words were prepared when the order was created, so they are copied without
          // adding anything.
          return o.palabras;
        } else if constexpr (std::is_same_v<T, O::RevocarAdmin>) {
          return con(poner_opcion_admin(palabras_de(Comando::Revocar), o.nombre), Opcion::Si);
        } else if constexpr (std::is_same_v<T, O::QuitarRecurso>) {
          return palabras_de_recurso({PeticionRecurso::Quitar{o.nombre}});
        } else if constexpr (std::is_same_v<T, O::CambiarDominio>) {
          Palabras p = palabras_de(Comando::RedDominio);
          // Passed on untrimmed, unlike the domain of a new network, which is optional and
          // disappears when blank.
          p.push_back(o.dominio);
          return p;
        } else if constexpr (std::is_same_v<T, O::RespaldarLlave>) {
          return palabras_de(Comando::RedRespaldo);
        } else if constexpr (std::is_same_v<T, O::RestaurarLlave>) {
          return palabras_de(Comando::RedRestaurar);
        } else if constexpr (std::is_same_v<T, O::CambiarLlaveRed>) {
          // Excluding a and b gives "red rotar --si --excluir a,b"; with nobody excluded it stops
          // at "--si".
          return poner_opcion_con_valor(con(palabras_de(Comando::RedRotar), Opcion::Si), Opcion::Excluir,
                                        unidas(o.excluidos));
        } else if constexpr (std::is_same_v<T, O::CrearLlaveAdmin>) {
          return palabras_de(Comando::AdminLlave);
        } else {
          // Guardar un equipo y etiquetar una selección arman sus propias
          // ejecuciones; la invitación sale del formulario.
          return std::nullopt;
        }
      },
      operacion.forma);
}

Palabras palabras_de_invitacion(const Panel& panel) {
  Palabras p = palabras_de(Comando::Invitar);
  p = poner_opcion_con_valor(std::move(p), Opcion::Nombre, panel.invitacion_nombre);
  static const std::vector<proto::EtiquetaRed> vacio;
  // Without a loaded status the empty catalogue takes its place, and tag ids come out as "#7". It
  // is static so that both sides of the choice are existing lists and none is copied.
  const auto* estado = panel.estado.valor();
  p = poner_opcion_con_valor(std::move(p), Opcion::Etiquetas,
                             unidas(proto::nombres_de_etiquetas(panel.invitacion_etiquetas,
                                                                estado ? estado->catalogo : vacio)));
  p = poner_opcion_con_valor(std::move(p), Opcion::Caduca, panel.invitacion_caduca);
  p = poner_opcion_con_valor(std::move(p), Opcion::Usos, panel.invitacion_usos);
  p = poner_opcion_con_valor(std::move(p), Opcion::Dias, panel.invitacion_dias);
  // A switch with no value: it is either present or absent.
  if (panel.invitacion_aprobar) p = con(std::move(p), Opcion::Aprobar);
  return p;
}

Palabras palabras_de_union(const Panel& panel) {
  Palabras p = palabras_de(Comando::Unirse);
  // The code goes first and is always written, so the options after it cannot be taken for it.
  p.push_back(panel.union_codigo);
  p = poner_opcion_con_valor(std::move(p), Opcion::Nombre, panel.union_nombre);
  return poner_opcion_con_valor(std::move(p), Opcion::Pista, panel.union_pista);
}

Palabras palabras_de_renombrar(std::string_view nombre, std::string_view nuevo) {
  Palabras p = palabras_de(Comando::AdminRenombrar);
  p.emplace_back(nombre);
  p.emplace_back(nuevo);
  return p;
}

Palabras palabras_de_etiquetas(std::string_view nombre, std::string_view etiquetas) {
  Palabras p = palabras_de(Comando::AdminEtiquetas);
  p.emplace_back(nombre);
  // An empty text stays as the last word, so the command keeps the same number of arguments.
  p.emplace_back(etiquetas);
  return p;
}

Palabras palabras_de_ipv4(std::string_view nombre, const Ipv4Elegida& ipv4) {
  Palabras p = palabras_de(Comando::AdminIpv4);
  p.emplace_back(nombre);
  // The stored address is read only for Fija; the other two kinds send a fixed word and ignore it.
  switch (ipv4.tipo) {
    case Ipv4Elegida::Tipo::Ninguna: p.emplace_back("no"); break;
    case Ipv4Elegida::Tipo::Auto: p.emplace_back("auto"); break;
    case Ipv4Elegida::Tipo::Fija: p.push_back(ipv4_con_puntos(ipv4.direccion)); break;
  }
  return p;
}

}  // namespace panel
