// `salir`: este equipo firma su propia revocación. La carpeta y la marca de
// la red activa se quedan; el servicio, al recargar, la reparte, aparta el
// estado y se detiene.

#include <fmt/format.h>

#include "auditoria/auditoria.hpp"
#include "configuracion/configuracion.hpp"
#include "consola/salida.hpp"
#include "identidad/firma.hpp"
#include "llave/archivos.hpp"
#include "ordenes/ayudantes.hpp"
#include "ordenes/cambio_de_red.hpp"
#include "ordenes/comunes.hpp"
#include "ordenes/membresia.hpp"
#include "redes/alcance.hpp"
#include "tavro/ruta.hpp"

namespace tavro::ordenes {

namespace {

Error ya_salio() { return Error::mensaje("este equipo ya salió de la red", Categoria::otra); }

// La llave que ya tiene el equipo en esta red. Crear una aquí sería revocar
// una llave que nadie usa: la orden diría que salió y el id de verdad
// seguiría siendo miembro.
Resultado<Secreto> llave_existente(const Configuracion& c) {
  auto llave = llave::leer_llave_plana(c.llave);
  if (llave) return llave;
  if (llave.error().tiene_categoria(Categoria::no_encontrado))
    return Error::mensaje(fmt::format("este equipo no tiene llave en esta red ({} no existe): no hay nada que revocar",
                                      texto_de_ruta(c.llave)),
                          Categoria::no_encontrado);
  return std::move(llave).error();
}

}  // namespace

Hecho orden_salir(const proto::Argumentos& a) {
  TAVRO_COMPROBAR(sin_posicionales(a));
  TAVRO_PROBAR(const auto c, Configuracion::cargar(a));
  TAVRO_COMPROBAR(redes::comprobar_red_gestionada(c));
  TAVRO_PROBAR(const auto estado, red_activa_para_cambiar(c));
  TAVRO_PROBAR(const Secreto semilla, llave_existente(c));
  const std::span<const std::uint8_t, 32> s(semilla.data(), 32);
  const auto propia = identidad::publica_de_semilla(s);
  if (estado.revocados().count(propia)) return ya_salio();
  const std::string nombre = estado.documento() ? estado.documento()->nombre : "?";
  TAVRO_COMPROBAR(confirmar(
      fmt::format("¿Salir de la red «{}» para siempre? (para volver hará falta otra invitación)", nombre),
      a.tiene(proto::Opcion::Si)));
  TAVRO_COMPROBAR(cambiar_red_activa(c, [&](identidad::EstadoRed& e) -> Hecho {
    if (e.revocados().count(propia)) return ya_salio();
    return firmar_revocacion(e, propia, s);
  }));
  auditoria::anotar(c.auditoria, fmt::format("este equipo salió de la red «{}»", nombre));
  consola::escribir_salida(fmt::format(
      "✓ Saliste de la red «{}». El servicio lo avisa a los demás, aparta el estado y se detiene.\n", nombre));
  return {};
}

}  // namespace tavro::ordenes
