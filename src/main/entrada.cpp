/*
 * Takes a command line from raw words to exit status. ejecutar_programa strips the panel's words,
 * connects its pipes and reserves standard output before parsing, so that even a parse error can
 * reach the panel; then it applies the panel restrictions and runs the command, with log lines
 * around it when it is a listed one run by an administrator. terminar must come after it, because
 * the error frame goes out through the output that ejecutar_programa set up.
 */
#include "main/entrada.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <array>

#include "configuracion/configuracion.hpp"
#include "consola/estados.hpp"
#include "consola/modo.hpp"
#include "consola/panel.hpp"
#include "consola/salida.hpp"
#include "ordenes/despachador.hpp"
#include "registro/archivo.hpp"
#include "tavro_windows/seguridad.hpp"

namespace tavro::entrada {

namespace {

using proto::Comando;
using proto::Opcion;

// Both codes travel in the panel's error frame; the process itself still exits with
// estados::FALLO.
constexpr std::uint32_t CODIGO_PANEL = 5;
constexpr std::uint32_t CODIGO_ADMINISTRADOR = 6;

// AdminLlave is not listed because orden_del_panel accepts it only without arguments.
constexpr std::array ORDENES_DEL_PANEL{
    Comando::Auditoria,      Comando::Registro,   Comando::Unirse,         Comando::Salir,
    Comando::Redes,          Comando::Cambiar,    Comando::Invitar,        Comando::Revocar,
    Comando::AdminRenombrar, Comando::AdminEtiquetas, Comando::AdminIpv4,  Comando::RedCrear,
    Comando::AdminDelegar,   Comando::RedPolitica, Comando::RedDominio,    Comando::RedRotar,
    Comando::RedRespaldo,    Comando::RedRestaurar, Comando::RedRecurso,
};

constexpr std::array ORDENES_ANOTADAS{
    Comando::Llave,          Comando::Unirse,       Comando::Salir,        Comando::Cambiar,
    Comando::Invitar,        Comando::Revocar,      Comando::AdminRenombrar, Comando::AdminEtiquetas,
    Comando::AdminIpv4,      Comando::RedCrear,     Comando::RedEmitir,    Comando::AdminDelegar,
    Comando::AdminLlave,     Comando::RedImportar,  Comando::RedExportar,  Comando::RedPolitica,
    Comando::RedDominio,     Comando::RedRotar,     Comando::RedRespaldo,  Comando::RedRestaurar,
    Comando::RedRecurso,     Comando::Instalador,
};

template <std::size_t N>
bool contiene(const std::array<Comando::Indice, N>& lista, Comando c) {
  return std::find(lista.begin(), lista.end(), c.indice()) != lista.end();
}

// Las opciones 0 a 5 llevan rutas: --config, --raiz, --firmante, --salida y
// las dos --nueva.
bool es_de_ruta(Opcion::Indice o) { return o <= Opcion::Nueva; }

Error del_panel(std::string texto) { return Error::con_codigo(std::move(texto), CODIGO_PANEL); }

// Ejecuta la orden y, si es una de las anotadas y el proceso es un
// administrador elevado, deja su inicio y su final en el archivo del día.
Hecho ejecutar_anotada(const proto::Argumentos& a) {
  bool anotar = false;
  if (orden_anotada(a.comando) && windows::es_administrador()) {
    // Sin configuración o sin carpeta del registro la orden corre sin líneas.
    auto c = Configuracion::cargar(a);
    // The && keeps c from being read when loading failed; that error is dropped here and the
    // command still runs.
    anotar = c.ok() && registro::preparar(c->registro).ok();
  }
  // Taken from the command alone, so positionals and option values do not enter this name.
  const std::string palabras = a.comando.palabras();
  if (anotar) registro::anotar(registro::NivelRegistro::info, "tavro::orden", fmt::format("«{}»: empieza", palabras));
  Hecho r = ordenes::ejecutar_orden(a);
  if (anotar) {
    if (r.ok()) registro::anotar(registro::NivelRegistro::info, "tavro::orden", fmt::format("«{}»: hecha", palabras));
    else registro::anotar(registro::NivelRegistro::aviso, "tavro::orden", fmt::format("«{}»: {}", palabras, r.error().texto()));
  }
  return r;
}

}  // namespace

bool orden_del_panel(const proto::Argumentos& a) {
  if (contiene(ORDENES_DEL_PANEL, a.comando)) return true;
  // A key path or a lone --sin-frase is enough to refuse it.
  return a.comando == Comando::AdminLlave && a.posicionales.empty() && a.valores.empty() && a.banderas.empty();
}

Hecho restricciones_del_panel(const proto::Argumentos& a) {
  if (!orden_del_panel(a)) return del_panel("bajo pkexec solo se aceptan las órdenes del panel");
  // Los valores se miran antes que las banderas.
  for (const auto& [opcion, valor] : a.valores)
    if (es_de_ruta(opcion))
      return del_panel(fmt::format("bajo pkexec no se aceptan rutas ({})", Opcion(opcion).mostrar_con_guiones()));
  // A path option can also come without a value, as in `llave --nueva`, so the flags are searched
  // too.
  for (const auto opcion : a.banderas)
    if (es_de_ruta(opcion))
      return del_panel(fmt::format("bajo pkexec no se aceptan rutas ({})", Opcion(opcion).mostrar_con_guiones()));
  return {};
}

bool orden_anotada(Comando comando) { return contiene(ORDENES_ANOTADAS, comando); }

Hecho ejecutar_programa(std::vector<std::string> palabras) {
  // Las tuberías del panel: el primer argumento que empieza por "--tuberias=";
  // uno segundo se queda y el análisis lo rechaza.
  const auto tuberias = std::find_if(palabras.begin(), palabras.end(), [](const std::string& p) {
    // compare clamps the length, so a word shorter than the prefix just differs.
    return p.compare(0, consola::PREFIJO_TUBERIAS.size(), consola::PREFIJO_TUBERIAS) == 0;
  });
  if (tuberias != palabras.end()) {
    // Copied first, because erase overwrites or destroys the element the iterator points to.
    const std::string argumento = *tuberias;
    palabras.erase(tuberias);
    TAVRO_COMPROBAR(consola::conectar_tuberias_del_panel(argumento));
  }
  const bool panel = proto::quitar_bandera(palabras, Opcion::Panel);
  const bool frase_stdin = proto::quitar_bandera(palabras, Opcion::FraseStdin);
  // Both flags were looked up in separate statements, so --panel does not short-circuit the search
  // for the other one.
  consola::fijar_frase_por_stdin(panel || frase_stdin);
  if (panel) TAVRO_COMPROBAR(consola::apartar_salida_estandar());
  TAVRO_PROBAR(const auto argumentos, proto::Argumentos::analizar(palabras).a_resultado());
  // Depends on the connected pipes, not on --panel: `--panel auditoria --config x` without pipes
  // is not restricted.
  if (consola::panel_conectado()) TAVRO_COMPROBAR(restricciones_del_panel(argumentos));
  return ejecutar_anotada(argumentos);
}

int terminar(const Hecho& resultado) {
  if (resultado.ok()) return estados::EXITO;
  const Error& e = resultado.error();
  const std::uint32_t codigo = estado_de_salida(e, windows::es_administrador());
  proto::SalidaPanel salida;
  auto& error = salida.salida.poner<proto::TipoSalida::Error>();
  error.codigo = static_cast<std::int32_t>(codigo);
  error.mensaje = e.texto();
  // Called on every failure, before the readable text; for a plain command nothing appears on
  // standard output.
  consola::escribir_salida_panel(salida);
  consola::escribir_error(informe_de_error(e) + "\n");
  if (codigo == CODIGO_ADMINISTRADOR)
    consola::escribir_error("Hace falta ser administrador: ejecútalo desde una terminal de administrador.\n");
  return estados::FALLO;
}

}  // namespace tavro::entrada
