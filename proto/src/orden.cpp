/*
 * Two constant tables describe the command line: one lists the options, the other the commands
 * with their aliases and accepted options. An Opcion or a Comando is an index into its table, and
 * its methods look up that row, so the order of the rows must match the order of the indices. Text
 * is handed out as views of string literals, which stay valid for the whole run. A parser would
 * match words against alias, then resolve each option through opcion_por_nombre of the command
 * found.
 */
#include "proto/orden.hpp"

#include <array>

namespace proto {

namespace {

// nombre is the text typed after the two hyphens, enumerador is the name shown in debugging
// output, and toma_valor tells whether the option carries a value.
struct FilaOpcion {
  std::string_view nombre;
  std::string_view enumerador;
  bool toma_valor;
};

// A row's position is the option's index, so a new option needs its row in the same place as its
// enumerator. The array size rejects extra rows at compile time, but a missing row would compile
// and leave an empty one at the end.
constexpr std::array<FilaOpcion, Opcion::CUANTAS> OPCIONES = {{
    {"config", "Config", true},
    {"raiz", "Raiz", true},
    {"firmante", "Firmante", true},
    {"salida", "Salida", true},
    {"nueva", "NuevaRuta", true},
    {"nueva", "Nueva", false},
    {"nombre", "Nombre", true},
    {"etiquetas", "Etiquetas", true},
    {"acciones", "Acciones", true},
    {"dias", "Dias", true},
    {"ipv4", "Ipv4", true},
    {"dominio", "Dominio", true},
    {"equipo", "Equipo", true},
    {"caduca", "Caduca", true},
    {"usos", "Usos", true},
    {"puerto", "Puerto", true},
    {"excluir", "Excluir", true},
    {"admin", "Admin", true},
    {"veces", "Veces", true},
    {"pista", "Pista", true},
    {"aprobar", "Aprobar", false},
    {"si", "Si", false},
    {"sin-frase", "SinFrase", false},
    {"fecha", "Fecha", true},
    {"avisos", "Avisos", false},
    {"guardado", "Guardado", false},
    {"via", "Via", true},
    {"panel", "Panel", false},
    {"frase-stdin", "FraseStdin", false},
}};

using O = Opcion;

// Listas de opciones aceptadas, una por orden (las de versión, ayuda,
// instalador y __red no aceptan ninguna).
constexpr Opcion SOLO_CONFIG[] = {O::Config};
constexpr Opcion OP_PING[] = {O::Config, O::Veces};
constexpr Opcion OP_LLAVE[] = {O::Config, O::Nueva};
constexpr Opcion OP_REGISTRO[] = {O::Config, O::Fecha, O::Avisos};
constexpr Opcion OP_UNIRSE[] = {O::Config, O::Nombre, O::Pista};
constexpr Opcion OP_SALIR[] = {O::Config, O::Si};
constexpr Opcion OP_INVITAR[] = {O::Config, O::Firmante, O::Nombre, O::Etiquetas, O::Caduca,
                                 O::Usos, O::Dias, O::Puerto, O::Aprobar};
constexpr Opcion OP_REVOCAR[] = {O::Config, O::Firmante, O::Raiz, O::Admin, O::Si};
constexpr Opcion OP_FIRMANTE_RAIZ[] = {O::Config, O::Firmante, O::Raiz};
constexpr Opcion OP_RED_CREAR[] = {O::Config, O::Raiz, O::Dominio, O::Ipv4, O::Equipo, O::Dias};
constexpr Opcion OP_EMITIR[] = {O::Config, O::Firmante, O::Nombre, O::Etiquetas,
                                O::Ipv4, O::Dias, O::Salida};
constexpr Opcion OP_DELEGAR[] = {O::Config, O::Raiz, O::Nombre, O::Etiquetas, O::Acciones, O::Dias};
constexpr Opcion OP_ADMIN_LLAVE[] = {O::Config, O::SinFrase};
constexpr Opcion OP_EXPORTAR[] = {O::Config, O::Salida};
constexpr Opcion OP_RAIZ[] = {O::Config, O::Raiz};
// NuevaRuta and Nueva are both typed as "nueva", so no list may hold the two: opcion_por_nombre
// would return the first and never reach the second.
constexpr Opcion OP_ROTAR[] = {O::Config, O::Raiz, O::NuevaRuta, O::Excluir, O::Si};
constexpr Opcion OP_RESPALDO[] = {O::Config, O::Raiz, O::Guardado};
constexpr Opcion OP_RECURSO[] = {O::Config, O::Firmante, O::Raiz, O::Etiquetas, O::Via};

// One way of typing a command, in one or two words. An empty primera marks an unused slot in
// FilaComando.
struct Alias {
  std::string_view primera;
  std::string_view segunda;  // vacía en los alias de una palabra
};

// Aliases fill the array from the front, because Comando::alias stops at the first empty slot.
// opciones does not own its elements; it points at one of the static lists above, or is empty for
// commands that take no options.
struct FilaComando {
  std::array<Alias, 3> alias;
  std::span<const Opcion> opciones;
};

// The one-word form leaves segunda empty, which the Comando methods read as having no second word.
constexpr Alias a(std::string_view p) { return {p, {}}; }
constexpr Alias a(std::string_view p, std::string_view s) { return {p, s}; }

// El primer alias de cada orden es su forma canónica. Ningún alias es prefijo
// de otro: los de una palabra nunca son «admin» ni «red».
constexpr std::array<FilaComando, Comando::CUANTOS> ORDENES = {{
    {{a("estado")}, SOLO_CONFIG},
    {{a("equipos"), a("admin", "equipos")}, SOLO_CONFIG},
    {{a("ping")}, OP_PING},
    {{a("version"), a("--version"), a("-V")}, {}},
    {{a("ayuda"), a("--help"), a("-h")}, {}},
    {{a("llave")}, OP_LLAVE},
    {{a("arrancar")}, SOLO_CONFIG},
    {{a("auditoria")}, SOLO_CONFIG},
    {{a("registro")}, OP_REGISTRO},
    {{a("unirse")}, OP_UNIRSE},
    {{a("salir")}, OP_SALIR},
    {{a("redes")}, SOLO_CONFIG},
    {{a("cambiar")}, SOLO_CONFIG},
    {{a("invitar"), a("admin", "invitar")}, OP_INVITAR},
    {{a("revocar"), a("admin", "revocar")}, OP_REVOCAR},
    {{a("admin", "renombrar")}, OP_FIRMANTE_RAIZ},
    {{a("admin", "etiquetas")}, OP_FIRMANTE_RAIZ},
    {{a("admin", "ipv4")}, OP_FIRMANTE_RAIZ},
    {{a("admin", "admins")}, SOLO_CONFIG},
    {{a("red", "crear")}, OP_RED_CREAR},
    {{a("red", "emitir"), a("admin", "emitir")}, OP_EMITIR},
    {{a("admin", "delegar"), a("red", "delegar")}, OP_DELEGAR},
    {{a("admin", "llave"), a("red", "llave-admin")}, OP_ADMIN_LLAVE},
    {{a("red", "importar")}, SOLO_CONFIG},
    {{a("red", "exportar")}, OP_EXPORTAR},
    {{a("red", "info")}, SOLO_CONFIG},
    {{a("red", "politica"), a("politica"), a("admin", "politica")}, OP_RAIZ},
    {{a("red", "dominio"), a("admin", "dominio")}, OP_RAIZ},
    {{a("red", "rotar")}, OP_ROTAR},
    {{a("red", "respaldo")}, OP_RESPALDO},
    {{a("red", "restaurar")}, OP_RAIZ},
    {{a("red", "recurso"), a("admin", "recurso")}, OP_RECURSO},
    {{a("recursos"), a("admin", "recursos")}, SOLO_CONFIG},
    {{a("instalador")}, {}},
    {{a("__red")}, {}},
}};

}  // namespace

// The accessors below index the table without a bounds check, so an index of CUANTAS or more must
// be refused here. Counting i up from 0 until nullopt visits every option.
std::optional<Opcion> Opcion::desde_indice(std::size_t i) {
  if (i >= CUANTAS) return std::nullopt;
  return Opcion(static_cast<Indice>(i));
}

std::string_view Opcion::nombre() const { return OPCIONES[indice_].nombre; }
std::string_view Opcion::enumerador() const { return OPCIONES[indice_].enumerador; }
bool Opcion::toma_valor() const { return OPCIONES[indice_].toma_valor; }

std::string Opcion::mostrar_con_guiones() const {
  std::string texto = "--";
  texto += nombre();
  return texto;
}

// Appends only the option word, such as "--config"; if toma_valor holds, the value still has to be
// added after it.
void Opcion::mostrar_con_guiones(std::vector<std::string>& palabras) const {
  palabras.push_back(mostrar_con_guiones());
}

// Guards the table of commands in the same way as Opcion::desde_indice guards that of options.
std::optional<Comando> Comando::desde_indice(std::size_t i) {
  if (i >= CUANTOS) return std::nullopt;
  return Comando(static_cast<Indice>(i));
}

// Returns every spelling, canonical first, each split into words: the machines command gives
// {"equipos"} and {"admin", "equipos"}.
std::vector<std::vector<std::string_view>> Comando::alias() const {
  std::vector<std::vector<std::string_view>> todos;
  for (const Alias& al : ORDENES[indice_].alias) {
    if (al.primera.empty()) break;
    std::vector<std::string_view> palabras{al.primera};
    if (!al.segunda.empty()) palabras.push_back(al.segunda);
    todos.push_back(std::move(palabras));
  }
  return todos;
}

// Gives the canonical alias as separate words, so "red crear" comes back as two elements, while
// palabras joins them with a space into one string.
std::vector<std::string> Comando::lista_de_palabras() const {
  const Alias& canonico = ORDENES[indice_].alias[0];
  std::vector<std::string> palabras{std::string(canonico.primera)};
  if (!canonico.segunda.empty()) palabras.emplace_back(canonico.segunda);
  return palabras;
}

std::string Comando::palabras() const {
  const Alias& canonico = ORDENES[indice_].alias[0];
  std::string texto(canonico.primera);
  if (!canonico.segunda.empty()) {
    texto += ' ';
    texto += canonico.segunda;
  }
  return texto;
}

std::span<const Opcion> Comando::opciones() const { return ORDENES[indice_].opciones; }

std::optional<Opcion> Comando::opcion_por_nombre(std::string_view nombre) const {
  // Solo en la lista propia: así «nueva» nombra la ruta en «red rotar» y la
  // bandera en «llave», sin ambigüedad.
  for (const Opcion o : opciones()) {
    if (o.nombre() == nombre) return o;
  }
  // Reached also for an option that exists but that this command does not accept: "veces" is found
  // for "ping" and not for "estado".
  return std::nullopt;
}

}  // namespace proto
