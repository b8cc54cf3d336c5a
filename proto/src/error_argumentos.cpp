/*
 * Builds the errors for a command line that cannot be understood and renders them in two forms.
 * Each factory fills either contenido_ or opcion_, depending on the kind, and the renderers switch
 * on tipo_ to read just the field that the kind filled. texto gives the message for the person
 * typing, depuracion gives the kind with its quoted content or option, and a_error wraps texto as
 * an entrada_invalida error.
 */
#include "proto/error_argumentos.hpp"

#include "entrada_invalida.hpp"

namespace proto {

namespace {
// La opción que llevan las variantes sin opción: no se mira nunca.
constexpr Opcion SIN_OPCION = Opcion::Config;

// Only quotes and backslashes are escaped, so a"b becomes "a\"b"; a line break or other control
// character goes through unchanged.
std::string entre_comillas(const std::string& s) {
  std::string r = "\"";
  for (char c : s) {
    if (c == '"' || c == '\\') r += '\\';
    r += c;
  }
  r += '"';
  return r;
}
}  // namespace

ErrorArgumentos ErrorArgumentos::orden_desconocida(std::string palabras) {
  return {Tipo::OrdenDesconocida, std::move(palabras), SIN_OPCION};
}
ErrorArgumentos ErrorArgumentos::opcion_desconocida(std::string palabra) {
  return {Tipo::OpcionDesconocida, std::move(palabra), SIN_OPCION};
}
ErrorArgumentos ErrorArgumentos::falta_valor(Opcion opcion) { return {Tipo::FaltaValor, {}, opcion}; }
ErrorArgumentos ErrorArgumentos::repetida(Opcion opcion) { return {Tipo::Repetida, {}, opcion}; }
ErrorArgumentos ErrorArgumentos::valor(std::string mensaje) {
  return {Tipo::Valor, std::move(mensaje), SIN_OPCION};
}
ErrorArgumentos ErrorArgumentos::regla(std::string mensaje) {
  return {Tipo::Regla, std::move(mensaje), SIN_OPCION};
}

std::string ErrorArgumentos::texto() const {
  switch (tipo_) {
    case Tipo::OrdenDesconocida:
      return unir("orden desconocida «", contenido_, "»; usa «tavro ayuda»");
    case Tipo::OpcionDesconocida:
      return unir("opción desconocida «", contenido_, "»; usa «tavro ayuda»");
    case Tipo::FaltaValor:
      return unir("falta el valor de «--", opcion_.nombre(), "»");
    case Tipo::Repetida:
      return unir("«--", opcion_.nombre(), "» repetida");
    case Tipo::Valor:
    case Tipo::Regla:
      break;
  }
  // Valor and Regla already carry a finished message, so it is returned as it came; only
  // depuracion tells the two apart.
  return contenido_;
}

std::string ErrorArgumentos::depuracion() const {
  switch (tipo_) {
    case Tipo::OrdenDesconocida: return unir("OrdenDesconocida(", entre_comillas(contenido_), ")");
    case Tipo::OpcionDesconocida: return unir("OpcionDesconocida(", entre_comillas(contenido_), ")");
    case Tipo::FaltaValor: return unir("FaltaValor(", opcion_.enumerador(), ")");
    case Tipo::Repetida: return unir("Repetida(", opcion_.enumerador(), ")");
    case Tipo::Valor: return unir("Valor(", entre_comillas(contenido_), ")");
    case Tipo::Regla: break;
  }
  return unir("Regla(", entre_comillas(contenido_), ")");
}

tavro::Error ErrorArgumentos::a_error() const {
  return tavro::Error::mensaje(texto(), tavro::Categoria::entrada_invalida);
}

}  // namespace proto
