// Compara el códec propio con libprotobuf: llena al azar mensajes de cada tipo
// del esquema por reflexión, los serializa con libprotobuf y exige que el
// códec propio los decodifique y los vuelva a escribir byte a byte igual.
// Así cada número, tipo y presencia de las listas de campos queda contrastado
// con una transcripción independiente del esquema.
#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <random>
#include <string>

#include "esquema.pb.h"
#include "proto/mensajes.hpp"
#include "tavro/hex.hpp"

namespace {

namespace pb = google::protobuf;

// Mixes magnitudes so that varints of many lengths appear: zero, one or two bytes below 200, up to
// three below 100000, and up to ten for a full 64-bit value. Uniform numbers alone would almost
// always be long.
std::uint64_t numero(std::mt19937_64& g) {
  switch (g() % 4) {
    case 0: return 0;
    case 1: return g() % 200;
    case 2: return g() % 100000;
    default: return g();
  }
}

// Joins 0 to 5 pieces. In UTF-8 mode each piece is a whole character of one to four bytes, so the
// text is never cut mid-character; otherwise each piece is an arbitrary byte.
std::string cadena(std::mt19937_64& g, bool utf8) {
  static const char* trozos[] = {"a", "z", "0", " ", "ñ", "€", "😀", "-", "."};
  std::string s;
  const int n = static_cast<int>(g() % 6);
  for (int i = 0; i < n; ++i) {
    if (utf8) {
      s += trozos[g() % 9];
    } else {
      s += static_cast<char>(g() % 256);
    }
  }
  return s;
}

void llenar(pb::Message* m, std::mt19937_64& g, int profundidad);

// Appends one element to a repeated field or sets a singular one. Message fields lead back to
// llenar, so the two functions recurse together.
void poner(pb::Message* m, const pb::FieldDescriptor* f, std::mt19937_64& g, int profundidad) {
  const pb::Reflection* r = m->GetReflection();
  const bool rep = f->is_repeated();
  switch (f->cpp_type()) {
    case pb::FieldDescriptor::CPPTYPE_INT32: {
      // The cast keeps the low 32 bits, so full-range values also give negative numbers.
      const auto v = static_cast<std::int32_t>(numero(g));
      rep ? r->AddInt32(m, f, v) : r->SetInt32(m, f, v);
      break;
    }
    case pb::FieldDescriptor::CPPTYPE_UINT32: {
      const auto v = static_cast<std::uint32_t>(numero(g));
      rep ? r->AddUInt32(m, f, v) : r->SetUInt32(m, f, v);
      break;
    }
    case pb::FieldDescriptor::CPPTYPE_UINT64: {
      const auto v = numero(g);
      rep ? r->AddUInt64(m, f, v) : r->SetUInt64(m, f, v);
      break;
    }
    case pb::FieldDescriptor::CPPTYPE_BOOL: {
      const bool v = g() % 2;
      rep ? r->AddBool(m, f, v) : r->SetBool(m, f, v);
      break;
    }
    case pb::FieldDescriptor::CPPTYPE_STRING: {
      // Text and bytes fields share this C++ type, but only text must be valid UTF-8.
      const std::string v = cadena(g, f->type() == pb::FieldDescriptor::TYPE_STRING);
      rep ? r->AddString(m, f, v) : r->SetString(m, f, v);
      break;
    }
    case pb::FieldDescriptor::CPPTYPE_MESSAGE: {
      pb::Message* hijo = rep ? r->AddMessage(m, f) : r->MutableMessage(m, f);
      // The root is at depth 0 and submessages are filled down to depth 4; those at depth 5 stay
      // present but empty. Without this limit a type that contains itself could nest endlessly.
      if (profundidad < 4) llenar(hijo, g, profundidad + 1);
      break;
    }
    default:
      // Stops outright, so a field of a new kind cannot go untested unnoticed.
      std::fprintf(stderr, "tipo de campo sin tratar: %s\n", f->full_name().c_str());
      std::abort();
  }
}

void llenar(pb::Message* m, std::mt19937_64& g, int profundidad) {
  const pb::Descriptor* d = m->GetDescriptor();
  for (int i = 0; i < d->oneof_decl_count(); ++i) {
    const pb::OneofDescriptor* o = d->oneof_decl(i);
    // protobuf wraps each proto3 optional field in a synthetic oneof; the loop below treats those
    // as ordinary fields.
    if (o->is_synthetic()) continue;
    // The extra value leaves the oneof unset: with three members k runs from 0 to 3, and 3 chooses
    // none.
    const int k = static_cast<int>(g() % static_cast<std::uint64_t>(o->field_count() + 1));
    if (k < o->field_count()) poner(m, o->field(k), g, profundidad);
  }
  for (int i = 0; i < d->field_count(); ++i) {
    const pb::FieldDescriptor* f = d->field(i);
    // Members of real oneofs were settled above; setting another here would replace the chosen
    // one.
    if (f->real_containing_oneof()) continue;
    if (f->is_repeated()) {
      const int n = static_cast<int>(g() % 4);
      for (int j = 0; j < n; ++j) poner(m, f, g, profundidad);
    } else if (g() % 3 != 0) {
      poner(m, f, g, profundidad);
    }
  }
}

// Decodifica con el códec propio y devuelve su recodificación.
using IdaYVuelta = std::function<bool(const std::string&, std::string&)>;

// Builds the round trip for one message type. When it returns false, the output string carries the
// reason instead of encoded bytes.
template <class M>
IdaYVuelta ida_y_vuelta() {
  return [](const std::string& entrada, std::string& salida) {
    const std::span<const std::uint8_t> datos(reinterpret_cast<const std::uint8_t*>(entrada.data()),
                                              entrada.size());
    auto r = M::decodificar(datos);
    if (!r.ok()) {
      salida = r.error().texto();
      return false;
    }
    const proto::Bytes b = r->a_bytes();
    // The announced length must match the bytes written, a mismatch that comparing the bytes alone
    // would not reveal.
    if (b.size() != r->largo()) {
      salida = "largo distinto del escrito";
      return false;
    }
    salida.assign(b.begin(), b.end());
    return true;
  };
}

// The type name doubles as the lookup key, so it must match the message name in the schema
// exactly.
#define TIPO(T) {#T, ida_y_vuelta<proto::T>()}

}  // namespace

int main() {
  const std::map<std::string, IdaYVuelta> tipos = {
      TIPO(Firmado), TIPO(Marca), TIPO(Estado), TIPO(Red), TIPO(Miembro), TIPO(Admin), TIPO(Rango),
      TIPO(Puertos), TIPO(Selector), TIPO(Servicio), TIPO(Regla), TIPO(Version), TIPO(EtiquetaRed),
      TIPO(Ajustes), TIPO(Politica), TIPO(Revocacion), TIPO(Rotacion), TIPO(Latido), TIPO(Recurso),
      TIPO(Saludo), TIPO(Mensaje), TIPO(Info), TIPO(EstadoIpv4), TIPO(Choque), TIPO(RecursoVisto),
      TIPO(Lote), TIPO(Ramas), TIPO(Eco), TIPO(Eventos), TIPO(Evento), TIPO(Recibidos), TIPO(Nodos),
      TIPO(Nodo), TIPO(Solicitud), TIPO(Respuesta), TIPO(Peticion), TIPO(Inicio), TIPO(ConfigRed),
      TIPO(PistaRed), TIPO(Direccion), TIPO(InicioRed), TIPO(InicioInvitar), TIPO(InicioUnirse),
      TIPO(Orden), TIPO(Aviso), TIPO(PingOrden), TIPO(RecursosVistos), TIPO(Situacion), TIPO(Vista),
      TIPO(Pong), TIPO(PeticionApi), TIPO(RespuestaApi), TIPO(EquipoApi), TIPO(AdminApi),
      TIPO(RecursoApi), TIPO(SalidaPanel), TIPO(ListaRedes), TIPO(RedEquipo), TIPO(ListaAuditoria),
      TIPO(EntradaAuditoria), TIPO(ErrorTavro), TIPO(PorAprobar), TIPO(Palabras), TIPO(ListaRegistro),
      TIPO(LineaRegistro),
  };
  // One message type is enough to reach the descriptor of its whole file, which lists the types to
  // compare.
  const pb::FileDescriptor* archivo = tavro::esquema::Estado::descriptor()->file();
  // The fixed seed repeats the same messages on each run, so a difference can be reproduced.
  std::mt19937_64 g(20261221);
  int tipos_vistos = 0, fallos = 0;
  for (int i = 0; i < archivo->message_type_count(); ++i) {
    const pb::Descriptor* d = archivo->message_type(i);
    if (d->name() == "Vacio") continue;
    auto it = tipos.find(d->name());
    if (it == tipos.end()) {
      std::fprintf(stderr, "falta en el códec propio: %s\n", d->name().c_str());
      ++fallos;
      continue;
    }
    ++tipos_vistos;
    const pb::Message* prototipo = pb::MessageFactory::generated_factory()->GetPrototype(d);
    for (int n = 0; n < 2000; ++n) {
      std::unique_ptr<pb::Message> m(prototipo->New());
      llenar(m.get(), g, 0);
      const std::string esperado = m->SerializeAsString();
      std::string obtenido;
      // The byte comparison also catches fields that were dropped or written in another order,
      // even if the result would still decode.
      if (!it->second(esperado, obtenido) || obtenido != esperado) {
        std::fprintf(stderr, "%s difiere:\n  libprotobuf %s\n  propio      %s\n", d->name().c_str(),
                     tavro::a_hex(esperado).c_str(), tavro::a_hex(obtenido).c_str());
        ++fallos;
        // One difference is enough for a type, so the failure count is of types, not of messages.
        break;
      }
    }
  }
  std::printf("%d tipos comparados, %d con diferencias\n", tipos_vistos, fallos);
  // The table has 65 entries, so the run also fails if one of them no longer has a message in the
  // schema.
  return fallos == 0 && tipos_vistos == 65 ? 0 : 1;
}
