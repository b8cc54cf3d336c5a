/*
 * Instantiates sizing, writing and decoding for the API messages, one macro call each, so that the
 * codec templates are expanded in this source and not in their header.
 */
#include "proto/api.hpp"

#include "codec.hpp"

namespace proto {

TAVRO_PROTO_DEFINIR(PeticionApi)
TAVRO_PROTO_DEFINIR(EquipoApi)
TAVRO_PROTO_DEFINIR(AdminApi)
TAVRO_PROTO_DEFINIR(RecursoApi)
TAVRO_PROTO_DEFINIR(RespuestaApi)
TAVRO_PROTO_DEFINIR(RedEquipo)
TAVRO_PROTO_DEFINIR(ListaRedes)
TAVRO_PROTO_DEFINIR(EntradaAuditoria)
TAVRO_PROTO_DEFINIR(ListaAuditoria)
TAVRO_PROTO_DEFINIR(ErrorTavro)
TAVRO_PROTO_DEFINIR(PorAprobar)
TAVRO_PROTO_DEFINIR(Palabras)
TAVRO_PROTO_DEFINIR(LineaRegistro)
TAVRO_PROTO_DEFINIR(ListaRegistro)
TAVRO_PROTO_DEFINIR(SalidaPanel)

}  // namespace proto
