/*
 * Holds the part of decoding that does not depend on the message type: the error text, the reading
 * of keys and the skipping of unknown fields. The functions share a Lectura, moving its cursor as
 * they read; on failure they store the error there and return false, which the callers pass up.
 */
#include "codec.hpp"

#include "tavro/textos_fijos.hpp"

namespace proto {

std::string ErrorDecodificacion::texto() const {
  std::string s(tavro::textos::PREFIJO_ERROR_DECODIFICACION);
  // A pair with message A and field b adds "A.b: " before the description.
  for (const auto& par : contexto_) {
    s += par.mensaje;
    s += '.';
    s += par.campo;
    s += ": ";
  }
  s += descripcion_;
  return s;
}

tavro::Error ErrorDecodificacion::a_error() const {
  return tavro::Error::mensaje(texto(), tavro::Categoria::datos_invalidos);
}

namespace detalle {

bool fallo_tipo_cable(Lectura& l, TipoCable real, TipoCable esperado) {
  std::string d = "invalid wire type: ";
  d += nombre_tipo_cable(real);
  d += " (expected ";
  d += nombre_tipo_cable(esperado);
  d += ')';
  return l.fallar(std::move(d));
}

bool leer_clave(Lectura& l, std::uint32_t& numero, TipoCable& tipo) {
  std::uint64_t k = 0;
  if (!leer_varint_de(l, k)) return false;
  // Keys are limited to 32 bits, so the field number fits the cast below. For example, 0x12 is
  // field 2 with type 2.
  if (k > 0xFFFFFFFFu) return l.fallar("invalid key value: " + std::to_string(k));
  const std::uint64_t t = k & 7;
  if (t > 5) return l.fallar("invalid wire type value: " + std::to_string(t));
  numero = static_cast<std::uint32_t>(k >> 3);
  if (numero == 0) return l.fallar("invalid tag value: 0");
  tipo = static_cast<TipoCable>(t);
  return true;
}

bool saltar_campo(Lectura& l, std::uint32_t numero, TipoCable tipo, int presupuesto) {
  std::uint64_t n = 0;
  switch (tipo) {
    case TipoCable::Varint:
      return leer_varint_de(l, n);
    case TipoCable::SixtyFourBit:
      n = 8;
      break;
    case TipoCable::ThirtyTwoBit:
      n = 4;
      break;
    case TipoCable::LengthDelimited:
      if (!leer_varint_de(l, n)) return false;
      break;
    case TipoCable::StartGroup:
      // Cada grupo anidado gasta un nivel del presupuesto.
      if (presupuesto <= 0) return l.fallar("recursion limit reached");
      // A group has no length: it ends at the closing key with its own number, so the inner fields
      // must be walked one by one.
      for (;;) {
        std::uint32_t interno = 0;
        TipoCable t = TipoCable::Varint;
        if (!leer_clave(l, interno, t)) return false;
        if (t == TipoCable::EndGroup) {
          if (interno != numero) return l.fallar("unexpected end group tag");
          return true;
        }
        if (!saltar_campo(l, interno, t, presupuesto - 1)) return false;
      }
    case TipoCable::EndGroup:
      return l.fallar("unexpected end group tag");
  }
  // Checked before moving, so the cursor does not leave the buffer.
  if (n > l.quedan()) return l.fallar("buffer underflow");
  l.p += n;
  return true;
}

}  // namespace detalle
}  // namespace proto
