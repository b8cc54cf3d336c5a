/*
 * Builds errors as a chain of links kept from outermost to innermost, and answers questions by
 * walking it in that order. Each factory starts a chain of one link; contexto adds in front, and
 * sobre appends the whole chain of a cause at the inner end. The text, the category and the exit
 * status all follow from that order, so changing where links are inserted changes all three.
 */
#include "tavro/error.hpp"

#include <cerrno>
#include <cstring>
#include <iterator>

namespace tavro {

Error Error::mensaje(std::string texto, Categoria categoria) {
  return Error(Eslabon{TipoEslabon::mensaje, std::move(texto), 0, categoria, 0});
}

Error Error::con_codigo(std::string texto, std::uint32_t codigo) {
  return Error(Eslabon{TipoEslabon::con_codigo, std::move(texto), codigo, Categoria::ninguna, 0});
}

Error Error::no_autorizado(std::string texto) {
  return Error(Eslabon{TipoEslabon::no_autorizado, std::move(texto), 0, Categoria::ninguna, 0});
}

Error Error::sistema(std::string descripcion, Categoria categoria, std::int64_t codigo) {
  return Error(Eslabon{TipoEslabon::sistema, std::move(descripcion), 0, categoria, codigo});
}

namespace {
Categoria categoria_de_errno(int n) {
  switch (n) {
    case ENOENT: case ENOTDIR: case ESRCH: case ENXIO: return Categoria::no_encontrado;
    case EACCES: case EPERM: return Categoria::permiso_denegado;
    case EINVAL: case ENAMETOOLONG: case ELOOP: return Categoria::entrada_invalida;
    case ETIMEDOUT: case EAGAIN: return Categoria::plazo_agotado;
    case EILSEQ: case EBADMSG: return Categoria::datos_invalidos;
    default: return Categoria::otra;
  }
}
}  // namespace

Error Error::de_errno(int numero) {
  // strerror no es reentrante en todas partes; strerror_r de GNU devuelve el texto.
  char tmp[256] = {};
#if defined(_WIN32)
  strerror_s(tmp, sizeof tmp, numero);
  std::string texto = tmp;
#else
  // The returned pointer must be used, since the GNU version may not write into tmp at all.
  std::string texto = strerror_r(numero, tmp, sizeof tmp);
#endif
  return sistema(std::move(texto) + " (os error " + std::to_string(numero) + ")",
                 categoria_de_errno(numero), numero);
}

Error Error::contexto(std::string texto) && {
  cadena_.insert(cadena_.begin(), Eslabon{TipoEslabon::mensaje, std::move(texto), 0, Categoria::ninguna, 0});
  return std::move(*this);
}

// Works on a copy, so a shared or const error can be wrapped many times without changing; the
// overload for temporaries reuses the chain.
Error Error::contexto(std::string texto) const& {
  Error copia = *this;
  return std::move(copia).contexto(std::move(texto));
}

Error Error::sobre(Error causa) && {
  cadena_.insert(cadena_.end(), std::make_move_iterator(causa.cadena_.begin()),
                 std::make_move_iterator(causa.cadena_.end()));
  return std::move(*this);
}

std::string Error::texto() const {
  std::string salida;
  for (const auto& e : cadena_) {
    if (!salida.empty()) salida += ": ";
    salida += e.texto;
  }
  return salida;
}

// The outermost link that has a category wins; links added by contexto have none and are passed
// over. tiene_categoria looks at every link instead, so it can find a category hidden under
// another.
Categoria Error::categoria() const {
  for (const auto& e : cadena_)
    if (e.categoria != Categoria::ninguna) return e.categoria;
  return Categoria::ninguna;
}

bool Error::tiene_categoria(Categoria c) const {
  for (const auto& e : cadena_)
    if (e.categoria == c) return true;
  return false;
}

std::int64_t Error::codigo_de_sistema() const {
  for (const auto& e : cadena_)
    if (e.tipo == TipoEslabon::sistema) return e.codigo_sistema;
  // Also what a system link with code 0 returns, so 0 alone does not prove there is no system
  // link.
  return 0;
}

std::uint32_t estado_de_salida(const Error& error, bool es_administrador) {
  // El primer eslabón con código, de fuera hacia dentro, decide.
  for (const auto& e : error.cadena()) {
    if (e.tipo == TipoEslabon::con_codigo) return e.codigo;
    if (e.tipo == TipoEslabon::no_autorizado) return 2;
  }
  // A separate pass, so that a deciding link anywhere in the chain beats a denied access outside
  // it. Administrators skip it and get 0.
  if (!es_administrador) {
    for (const auto& e : error.cadena())
      if (e.tipo == TipoEslabon::sistema && e.categoria == Categoria::permiso_denegado) return 6;
  }
  return 0;
}

std::string informe_de_error(const Error& error) { return "error: " + error.texto(); }

}  // namespace tavro
