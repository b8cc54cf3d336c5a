/*
 * Implements the protobuf wire format over the tuple that campos() returns. Encoding makes two
 * passes: the largo functions compute the exact size, codificar grows the destination once, and
 * the escribir functions fill it through a bare pointer without bounds checks, so both families
 * must agree on what they skip and how they size it. Decoding shares one Lectura: leer_campos
 * reads each key, leer_campo finds its field, unknown numbers are skipped, and nested messages
 * come back to fundir_mensaje with one level less.
 */
#pragma once
// El códec genérico: recorre la lista de campos de un mensaje para calcular
// su largo, escribirlo y leerlo. Solo lo incluyen las fuentes de los
// mensajes, que lo instancian una vez por mensaje con TAVRO_PROTO_DEFINIR.

#include <cstring>
#include <optional>
#include <string>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include "proto/campos.hpp"
#include "proto/varint.hpp"
#include "tavro/secreto.hpp"
#include "tavro/unicode.hpp"

namespace proto::detalle {

// Levels allowed below the outermost message. Each nested message or group spends one, which
// bounds the depth of the recursion whatever the input says.
inline constexpr int PRESUPUESTO_ANIDADO = 100;

// Estado de una decodificación: el cursor, el final de todo el búfer y el
// error del primer fallo.
struct Lectura {
  const std::uint8_t* p;
  // The end of the nested message in progress is not kept here; it travels apart, as limite.
  const std::uint8_t* fin;
  ErrorDecodificacion error;

  // Returns false so that a caller can fail and return in one statement. It replaces the stored
  // error, so the context has to be added afterwards, on the way up.
  bool fallar(std::string descripcion) {
    error = ErrorDecodificacion(std::move(descripcion));
    return false;
  }
  // Relies on p not being beyond fin: a negative difference would become a huge unsigned number
  // and defeat the underflow checks.
  std::size_t quedan() const { return static_cast<std::size_t>(fin - p); }
};

bool fallo_tipo_cable(Lectura& l, TipoCable real, TipoCable esperado);
// Salta un campo desconocido por su tipo de cable.
bool saltar_campo(Lectura& l, std::uint32_t numero, TipoCable tipo, int presupuesto);
// Lee una clave: número y tipo de cable, con sus comprobaciones.
bool leer_clave(Lectura& l, std::uint32_t& numero, TipoCable& tipo);

inline bool leer_varint_de(Lectura& l, std::uint64_t& v) {
  auto r = leer_varint(l.p, l.fin);
  if (!r) return l.fallar("invalid varint");
  v = *r;
  return true;
}

// --- Rasgos de los tipos de miembro ---------------------------------------

template <class T>
struct es_opcional : std::false_type {};
template <class T>
struct es_opcional<std::optional<T>> : std::true_type {};
template <class T>
struct es_lista : std::false_type {};
template <class T>
struct es_lista<std::vector<T>> : std::true_type {};
// Bytes is itself a vector and would match the list case above; this exact specialisation wins and
// keeps it a single value.
template <>
struct es_lista<Bytes> : std::false_type {};
template <class T>
struct es_uno : std::false_type {};
template <class E, class... Ts>
struct es_uno<Uno<E, Ts...>> : std::true_type {};

// The name that marks a type as a message is the same one that decoding errors show.
template <class T>
concept Mensaje = requires { T::NOMBRE_MENSAJE; };
template <class T>
concept Anidado = Mensaje<T> || std::is_same_v<T, Vacio>;
// Un enum con nombre de int32 va en el cable como su número (un int32):
// abierto, un número sin nombre se conserva al leer y se escribe igual.
template <class T>
concept EnumAbierto = std::is_enum_v<T> && std::is_same_v<std::underlying_type_t<T>, std::int32_t>;
// Signed 32-bit values are grouped apart because they are widened with their sign before being
// written.
template <class T>
concept Entero32 = std::is_same_v<T, std::int32_t> || EnumAbierto<T>;
template <class T>
concept Numero = std::is_same_v<T, std::uint32_t> || Entero32<T> || std::is_same_v<T, std::uint64_t> ||
                 std::is_same_v<T, bool>;
template <class T>
concept Delimitado = std::is_same_v<T, std::string> || std::is_same_v<T, Bytes> || Anidado<T>;

template <auto M>
struct miembro_de;
// Recovers the type of the member from the pointer to it, so a field list needs to carry only the
// pointer.
template <class Clase, class T, T Clase::* M>
struct miembro_de<M> {
  using tipo = T;
};

// Text, bytes and messages are delimited whatever F says; the form matters only for numbers.
template <class T, Forma F>
constexpr TipoCable cable_de() {
  if constexpr (Anidado<T> || std::is_same_v<T, std::string> || std::is_same_v<T, Bytes>) {
    return TipoCable::LengthDelimited;
  } else if constexpr (F == Forma::fijo32) {
    return TipoCable::ThirtyTwoBit;
  } else {
    // A member type the codec does not know stops the build here instead of going out as a varint.
    static_assert(Numero<T>);
    return TipoCable::Varint;
  }
}

// The type takes the low three bits: field 2, delimited, is 2 << 3 | 2 = 0x12. Widening before the
// shift keeps the top bits of the number.
constexpr std::uint64_t clave(std::uint32_t numero, TipoCable t) {
  return (static_cast<std::uint64_t>(numero) << 3) | static_cast<std::uint64_t>(t);
}

// --- Largo ----------------------------------------------------------------

inline std::size_t largo_anidado(const Vacio&) { return 0; }
template <Mensaje M>
std::size_t largo_anidado(const M& m) {
  return m.largo();
}

// Size of the value without its key but with its length prefix, if it has one: a text of 300 bytes
// counts 2 + 300.
template <class T, Forma F>
std::size_t largo_valor(const T& v) {
  if constexpr (F == Forma::fijo32) {
    return 4;
  } else if constexpr (std::is_same_v<T, bool>) {
    return 1;
  } else if constexpr (Entero32<T>) {
    // The sign is extended to 64 bits, as protobuf does with int32, so 5 takes one byte and -1
    // takes ten.
    return largo_varint(static_cast<std::uint64_t>(static_cast<std::int64_t>(v)));
  } else if constexpr (Numero<T>) {
    return largo_varint(v);
  } else if constexpr (std::is_same_v<T, std::string> || std::is_same_v<T, Bytes>) {
    return largo_varint(v.size()) + v.size();
  } else {
    const std::size_t n = largo_anidado(v);
    return largo_varint(n) + n;
  }
}

// Decides whether a plain member is left out of the encoding: zero, false and empty are, and the
// reader gets them back as defaults.
template <class T>
bool es_cero(const T& v) {
  if constexpr (Numero<T>) {
    return v == T{};
  } else {
    return v.empty();
  }
}

// Known at compile time: the key of field 15 takes one byte and that of field 16, where 16 << 3 is
// 128, takes two.
template <std::uint32_t N, TipoCable T>
inline constexpr std::size_t LARGO_CLAVE = largo_varint(clave(N, T));

template <class M, std::uint32_t N, auto Miembro, Forma F>
std::size_t largo_campo(const M& m, const Campo<N, Miembro, F>&) {
  using T = typename miembro_de<Miembro>::tipo;
  const T& v = m.*Miembro;
  if constexpr (es_uno<T>::value) {
    // The condition depends on T so that it fails only when this branch is really instantiated.
    static_assert(!es_uno<T>::value, "los oneof van con proto::uno");
    return 0;
  } else if constexpr (es_opcional<T>::value) {
    using V = typename T::value_type;
    // Only absence is skipped: an optional holding 0 is still written, which lets the reader tell
    // it from an empty one.
    if (!v) return 0;
    return LARGO_CLAVE<N, cable_de<V, F>()> + largo_valor<V, F>(*v);
  } else if constexpr (es_lista<T>::value) {
    using V = typename T::value_type;
    if constexpr (Numero<V>) {
      // Numbers go packed under a single key. With a one-byte key, {1, 300} has n = 1 + 2 and
      // takes 1 + 1 + 3 = 5 bytes.
      if (v.empty()) return 0;
      std::size_t n = 0;
      for (const auto& x : v) n += largo_valor<V, F>(x);
      return LARGO_CLAVE<N, TipoCable::LengthDelimited> + largo_varint(n) + n;
    } else {
      // These elements repeat the key one by one. Empty ones count too, otherwise the list would
      // come back shorter.
      std::size_t n = v.size() * LARGO_CLAVE<N, TipoCable::LengthDelimited>;
      for (const auto& x : v) n += largo_valor<V, F>(x);
      return n;
    }
  } else {
    if (es_cero(v)) return 0;
    return LARGO_CLAVE<N, cable_de<T, F>()> + largo_valor<T, F>(v);
  }
}

template <std::uint32_t N, std::size_t I, class U>
std::size_t largo_variante(const U& u) {
  using T = typename U::template TipoIndice<I>;
  return LARGO_CLAVE<N, cable_de<T, Forma::natural>()> +
         largo_valor<T, Forma::natural>(*u.template por_indice<I>());
}

template <class U, std::uint32_t... Ns, std::size_t... I>
std::size_t largo_uno(const U& u, std::index_sequence<I...>) {
  std::size_t n = 0;
  const std::size_t puesta = u.indice();
  static_cast<void>(((puesta == I + 1 ? (n = largo_variante<Ns, I + 1>(u), true) : false) || ...));
  return n;
}

template <class M, auto Miembro, std::uint32_t... Ns>
std::size_t largo_campo(const M& m, const CampoUno<Miembro, Ns...>&) {
  using U = typename miembro_de<Miembro>::tipo;
  // Numbers and variants are paired by position, so a list with one too few or too many must not
  // compile.
  static_assert(U::CUANTAS == sizeof...(Ns));
  return largo_uno<U, Ns...>(m.*Miembro, std::make_index_sequence<sizeof...(Ns)>{});
}

template <class M>
std::size_t largo_mensaje(const M& m) {
  // The leading zero fixes the type of the sum and gives 0 for a message without fields.
  return std::apply([&](const auto&... c) { return (std::size_t{0} + ... + largo_campo(m, c)); },
                    M::campos());
}

// --- Escritura --------------------------------------------------------------

inline std::uint8_t* escribir_anidado(std::uint8_t* p, const Vacio&) { return p; }
// The caller must have left room for m.largo() bytes from p, as nothing is checked while writing.
template <Mensaje M>
std::uint8_t* escribir_anidado(std::uint8_t* p, const M& m) {
  return m.escribir_en(p);
}

template <std::uint32_t N, TipoCable T>
std::uint8_t* poner_clave(std::uint8_t* p) {
  constexpr std::uint64_t k = clave(N, T);
  // The keys of fields 1 to 15 fit in one byte and do without the varint routine.
  if constexpr (k < 0x80) {
    *p++ = static_cast<std::uint8_t>(k);
    return p;
  } else {
    return poner_varint(p, k);
  }
}

template <class T, Forma F>
std::uint8_t* poner_valor(std::uint8_t* p, const T& v) {
  if constexpr (F == Forma::fijo32) {
    // Lowest byte first, written one by one so that the machine's own order does not matter:
    // 0x01020304 goes out as 04 03 02 01.
    const std::uint32_t x = v;
    p[0] = static_cast<std::uint8_t>(x);
    p[1] = static_cast<std::uint8_t>(x >> 8);
    p[2] = static_cast<std::uint8_t>(x >> 16);
    p[3] = static_cast<std::uint8_t>(x >> 24);
    return p + 4;
  } else if constexpr (std::is_same_v<T, bool>) {
    *p++ = v ? 1 : 0;
    return p;
  } else if constexpr (Entero32<T>) {
    // Must widen exactly as largo_valor does, or a negative number would take a different number
    // of bytes from those reserved.
    return poner_varint(p, static_cast<std::uint64_t>(static_cast<std::int64_t>(v)));
  } else if constexpr (Numero<T>) {
    return poner_varint(p, v);
  } else if constexpr (std::is_same_v<T, std::string> || std::is_same_v<T, Bytes>) {
    p = poner_varint(p, v.size());
    // An empty container may give a null pointer, which memcpy does not admit even for zero bytes.
    if (!v.empty()) std::memcpy(p, v.data(), v.size());
    return p + v.size();
  } else {
    // The size is worked out again because the first pass stores nothing, so the message must not
    // change between the two passes.
    p = poner_varint(p, largo_anidado(v));
    return escribir_anidado(p, v);
  }
}

// Follows largo_campo branch by branch. Writing something that was not counted there would run
// past the space made by codificar.
template <class M, std::uint32_t N, auto Miembro, Forma F>
std::uint8_t* escribir_campo(std::uint8_t* p, const M& m, const Campo<N, Miembro, F>&) {
  using T = typename miembro_de<Miembro>::tipo;
  const T& v = m.*Miembro;
  if constexpr (es_opcional<T>::value) {
    using V = typename T::value_type;
    if (!v) return p;
    p = poner_clave<N, cable_de<V, F>()>(p);
    return poner_valor<V, F>(p, *v);
  } else if constexpr (es_lista<T>::value) {
    using V = typename T::value_type;
    if constexpr (Numero<V>) {
      if (v.empty()) return p;
      // The total goes before the values, so it has to be added up first.
      std::size_t n = 0;
      for (const auto& x : v) n += largo_valor<V, F>(x);
      p = poner_clave<N, TipoCable::LengthDelimited>(p);
      p = poner_varint(p, n);
      for (const auto& x : v) p = poner_valor<V, F>(p, x);
      return p;
    } else {
      for (const auto& x : v) {
        p = poner_clave<N, TipoCable::LengthDelimited>(p);
        p = poner_valor<V, F>(p, x);
      }
      return p;
    }
  } else {
    if (es_cero(v)) return p;
    p = poner_clave<N, cable_de<T, F>()>(p);
    return poner_valor<T, F>(p, v);
  }
}

template <std::uint32_t N, std::size_t I, class U>
std::uint8_t* escribir_variante(std::uint8_t* p, const U& u) {
  using T = typename U::template TipoIndice<I>;
  // Written without asking whether the value is zero, because the key is what tells the reader
  // which variant was set.
  p = poner_clave<N, cable_de<T, Forma::natural>()>(p);
  return poner_valor<T, Forma::natural>(p, *u.template por_indice<I>());
}

template <class U, std::uint32_t... Ns, std::size_t... I>
std::uint8_t* escribir_uno(std::uint8_t* p, const U& u, std::index_sequence<I...>) {
  const std::size_t puesta = u.indice();
  static_cast<void>(((puesta == I + 1 ? (p = escribir_variante<Ns, I + 1>(p, u), true) : false) || ...));
  return p;
}

template <class M, auto Miembro, std::uint32_t... Ns>
std::uint8_t* escribir_campo(std::uint8_t* p, const M& m, const CampoUno<Miembro, Ns...>&) {
  using U = typename miembro_de<Miembro>::tipo;
  return escribir_uno<U, Ns...>(p, m.*Miembro, std::make_index_sequence<sizeof...(Ns)>{});
}

template <class M>
std::uint8_t* escribir_mensaje(std::uint8_t* p, const M& m) {
  // The comma fold runs from left to right, so the fields go out in the order of campos().
  std::apply([&](const auto&... c) { ((p = escribir_campo(p, m, c)), ...); }, M::campos());
  return p;
}

// --- Lectura ----------------------------------------------------------------

// Lee los campos de un mensaje hasta `limite`; el cursor puede pasarse del
// límite (hasta el final del búfer), y entonces el anidado se desborda.
template <class F>
bool leer_campos(Lectura& l, const std::uint8_t* limite, F&& por_campo) {
  while (l.p < limite) {
    std::uint32_t numero = 0;
    TipoCable tipo = TipoCable::Varint;
    if (!leer_clave(l, numero, tipo)) return false;
    if (!por_campo(numero, tipo)) return false;
  }
  // Fields are checked against the buffer and not against limite, so the excess shows up here.
  // With a limit of 2 and the bytes 0a 05 plus five of text, the cursor ends at 7 and the message
  // is refused.
  if (l.p != limite) return l.fallar("delimited length exceeded");
  return true;
}

// Lee un largo de delimitado y devuelve el límite, o nullptr si no cabe.
inline const std::uint8_t* leer_largo(Lectura& l) {
  std::uint64_t n = 0;
  if (!leer_varint_de(l, n)) return nullptr;
  // Compared before adding, since a large n would take the pointer outside the buffer.
  if (n > l.quedan()) {
    l.fallar("buffer underflow");
    return nullptr;
  }
  return l.p + n;
}

// Vacio has no fields of its own, but its content is still walked and checked as unknown fields,
// so malformed bytes inside it are an error.
inline bool fundir_anidado(Lectura& l, Vacio&, const std::uint8_t* limite, int presupuesto) {
  return leer_campos(l, limite, [&](std::uint32_t numero, TipoCable tipo) {
    return saltar_campo(l, numero, tipo, presupuesto);
  });
}
template <Mensaje M>
bool fundir_anidado(Lectura& l, M& m, const std::uint8_t* limite, int presupuesto) {
  return m.fundir_desde(l, limite, presupuesto);
}

// Lee un valor cuyo tipo de cable ya se comprobó. Los mensajes se funden en
// `v`, que trae lo decodificado antes.
template <class T, Forma F>
bool leer_valor(Lectura& l, T& v, int presupuesto) {
  if constexpr (F == Forma::fijo32) {
    if (l.quedan() < 4) return l.fallar("buffer underflow");
    // Each byte is widened to 32 unsigned bits before its shift; as a plain int, the highest one
    // could reach the sign bit.
    v = static_cast<std::uint32_t>(l.p[0]) | (static_cast<std::uint32_t>(l.p[1]) << 8) |
        (static_cast<std::uint32_t>(l.p[2]) << 16) | (static_cast<std::uint32_t>(l.p[3]) << 24);
    l.p += 4;
    return true;
  } else if constexpr (Numero<T>) {
    std::uint64_t x = 0;
    if (!leer_varint_de(l, x)) return false;
    if constexpr (std::is_same_v<T, bool>) {
      // Any varint other than zero counts as true, not just 1.
      v = x != 0;
    } else if constexpr (EnumAbierto<T>) {
      // Keeps the low 32 bits, which undoes the widening done on writing: the ten bytes of -1 give
      // -1 again.
      v = static_cast<T>(static_cast<std::int32_t>(x));
    } else {
      // For 32-bit types the high bits are dropped, so 2^32 + 5 is read as 5.
      v = static_cast<T>(x);
    }
    return true;
  } else if constexpr (std::is_same_v<T, std::string> || std::is_same_v<T, Bytes>) {
    const std::uint8_t* limite = leer_largo(l);
    if (!limite) return false;
    const std::size_t n = static_cast<std::size_t>(limite - l.p);
    if constexpr (std::is_same_v<T, std::string>) {
      // Checked before v is touched, so a rejected text leaves the earlier value in place. Bytes
      // skip this check.
      if (!tavro::unicode::utf8_valido(std::string_view(reinterpret_cast<const char*>(l.p), n)))
        return l.fallar("invalid string value: data is not UTF-8 encoded");
    }
    // Un campo repetido reemplaza al anterior; el viejo puede ser una llave.
    if (!v.empty()) tavro::borrar_memoria(v.data(), v.size());
    // Comes after the wipe because assign may overwrite or release the old memory.
    v.assign(l.p, limite);
    l.p = limite;
    return true;
  } else {
    // With no budget left, even an empty nested message is refused.
    if (presupuesto <= 0) return l.fallar("recursion limit reached");
    const std::uint8_t* limite = leer_largo(l);
    if (!limite) return false;
    // Only the fields present in this occurrence change; the rest of v stays as it was.
    return fundir_anidado(l, v, limite, presupuesto - 1);
  }
}

template <class T, Forma F>
bool leer_con_cable(Lectura& l, T& v, TipoCable tipo, int presupuesto) {
  constexpr TipoCable esperado = cable_de<T, F>();
  if (tipo != esperado) return fallo_tipo_cable(l, tipo, esperado);
  return leer_valor<T, F>(l, v, presupuesto);
}

template <class T, Forma F>
bool leer_campo_de(Lectura& l, T& v, TipoCable tipo, int presupuesto) {
  if constexpr (es_opcional<T>::value) {
    using V = typename T::value_type;
    constexpr TipoCable esperado = cable_de<V, F>();
    if (tipo != esperado) return fallo_tipo_cable(l, tipo, esperado);
    if constexpr (Anidado<V>) {
      // Created only if absent: a second occurrence is merged into the first, and a new emplace
      // would discard what was already read.
      if (!v) v.emplace();
      return leer_valor<V, F>(l, *v, presupuesto);
    } else {
      // Read apart, so a failure leaves the earlier value alone; on success the last occurrence
      // wins.
      V x{};
      if (!leer_valor<V, F>(l, x, presupuesto)) return false;
      v = std::move(x);
      return true;
    }
  } else if constexpr (es_lista<T>::value) {
    using V = typename T::value_type;
    if constexpr (Numero<V>) {
      // Empaquetada o un varint suelto por elemento: se aceptan las dos.
      if (tipo == TipoCable::LengthDelimited) {
        const std::uint8_t* limite = leer_largo(l);
        if (!limite) return false;
        while (l.p < limite) {
          V x{};
          if (!leer_valor<V, F>(l, x, presupuesto)) return false;
          v.push_back(x);
        }
        // The last element may have run beyond the packed block, because leer_valor stops only at
        // the end of the buffer.
        if (l.p != limite) return l.fallar("delimited length exceeded");
        return true;
      }
      V x{};
      if (!leer_con_cable<V, F>(l, x, tipo, presupuesto)) return false;
      // Both forms append, so a field that arrives in several pieces, packed or loose, adds up in
      // order of arrival.
      v.push_back(x);
      return true;
    } else {
      constexpr TipoCable esperado = cable_de<V, F>();
      if (tipo != esperado) return fallo_tipo_cable(l, tipo, esperado);
      // Each occurrence is a new element and is not merged with the one before. It is added before
      // being read, so after a failure the list holds an incomplete element.
      v.emplace_back();
      return leer_valor<V, F>(l, v.back(), presupuesto);
    }
  } else {
    return leer_con_cable<T, F>(l, v, tipo, presupuesto);
  }
}

template <class M, std::uint32_t N, auto Miembro, Forma F>
int leer_campo(Lectura& l, M& m, const Campo<N, Miembro, F>& c, std::uint32_t numero,
               TipoCable tipo, int presupuesto) {
  // The result has three values: -1, the number is not of this field and nothing was read; 0,
  // reading failed; 1, it was read.
  if (numero != N) return -1;
  using T = typename miembro_de<Miembro>::tipo;
  if (leer_campo_de<T, F>(l, m.*Miembro, tipo, presupuesto)) return 1;
  // Added while returning, so each level of nesting contributes its own message and field to the
  // same error.
  l.error.empujar(M::NOMBRE_MENSAJE, c.nombre);
  return 0;
}

template <std::size_t I, class U>
bool leer_variante(Lectura& l, U& u, TipoCable tipo, int presupuesto) {
  using T = typename U::template TipoIndice<I>;
  constexpr TipoCable esperado = cable_de<T, Forma::natural>();
  if (tipo != esperado) return fallo_tipo_cable(l, tipo, esperado);
  if constexpr (Anidado<T>) {
    // La misma variante se funde; otra la reemplaza.
    T* actual = u.template por_indice<I>();
    if (!actual) actual = &u.template poner_indice<I>();
    return leer_valor<T, Forma::natural>(l, *actual, presupuesto);
  } else {
    // Read apart first: if it fails, the variant that was in place is still there.
    T x{};
    if (!leer_valor<T, Forma::natural>(l, x, presupuesto)) return false;
    u.template poner_indice<I>(std::move(x));
    return true;
  }
}

template <class U, std::uint32_t... Ns, std::size_t... I>
int leer_uno(Lectura& l, U& u, std::uint32_t numero, TipoCable tipo, int presupuesto,
             std::index_sequence<I...>) {
  int r = -1;
  static_cast<void>(((numero == Ns ? (r = leer_variante<I + 1>(l, u, tipo, presupuesto) ? 1 : 0, true) : false) || ...));
  return r;
}

template <class M, auto Miembro, std::uint32_t... Ns>
int leer_campo(Lectura& l, M& m, const CampoUno<Miembro, Ns...>& c, std::uint32_t numero,
               TipoCable tipo, int presupuesto) {
  using U = typename miembro_de<Miembro>::tipo;
  const int r = leer_uno<U, Ns...>(l, m.*Miembro, numero, tipo, presupuesto,
                                   std::make_index_sequence<sizeof...(Ns)>{});
  // The same nombre appears in the error whichever variant failed.
  if (r == 0) l.error.empujar(M::NOMBRE_MENSAJE, c.nombre);
  return r;
}

template <class M>
bool fundir_mensaje(Lectura& l, M& m, const std::uint8_t* limite, int presupuesto) {
  // Being static, the list can be used in the lambda without a capture; being constexpr, it
  // requires campos() to be evaluated at compile time.
  static constexpr auto lista = M::campos();
  return leer_campos(l, limite, [&](std::uint32_t numero, TipoCable tipo) {
    int r = -1;
    std::apply(
        [&](const auto&... c) {
          // Stops at the first field that answers something other than -1, so the value is read
          // once and a failure is not offered to the remaining fields.
          static_cast<void>((((r = leer_campo(l, m, c, numero, tipo, presupuesto)) != -1) || ...));
        },
        lista);
    // An unknown field is stepped over and not kept, so decoding and encoding again loses it.
    if (r == -1) return saltar_campo(l, numero, tipo, presupuesto);
    return r == 1;
  });
}

template <class M>
Decodificado<M> decodificar_mensaje(std::span<const std::uint8_t> datos) {
  Lectura l{datos.data(), datos.data() + datos.size(), {}};
  M m{};
  // The outermost message ends where the buffer does. On failure the half-filled m is dropped and
  // only the error is returned.
  if (!fundir_mensaje(l, m, l.fin, PRESUPUESTO_ANIDADO)) return std::move(l.error);
  return m;
}

}  // namespace proto::detalle

// Define las operaciones declaradas por TAVRO_PROTO_MENSAJE(T).
#define TAVRO_PROTO_DEFINIR_SIN_DECODIFICAR(T)                                            \
  std::size_t T::largo() const { return ::proto::detalle::largo_mensaje(*this); }         \
  std::uint8_t* T::escribir_en(std::uint8_t* p) const {                                   \
    return ::proto::detalle::escribir_mensaje(p, *this);                                  \
  }                                                                                       \
  void T::codificar(::proto::Bytes& destino) const {                                      \
    const std::size_t antes = destino.size();                                             \
    destino.resize(antes + largo());                                                      \
    escribir_en(destino.data() + antes);                                                  \
  }                                                                                       \
  ::proto::Bytes T::a_bytes() const {                                                     \
    ::proto::Bytes b;                                                                     \
    codificar(b);                                                                         \
    return b;                                                                             \
  }                                                                                       \
  bool T::fundir_desde(::proto::detalle::Lectura& l, const std::uint8_t* limite,          \
                       int presupuesto) {                                                 \
    return ::proto::detalle::fundir_mensaje(l, *this, limite, presupuesto);               \
  }

// Adds the usual decodificar to the other operations; a message that defines that one by hand uses
// the macro above.
#define TAVRO_PROTO_DEFINIR(T)                                                            \
  TAVRO_PROTO_DEFINIR_SIN_DECODIFICAR(T)                                                  \
  ::proto::Decodificado<T> T::decodificar(std::span<const std::uint8_t> datos) {          \
    return ::proto::detalle::decodificar_mensaje<T>(datos);                               \
  }
