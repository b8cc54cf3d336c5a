// `unirse CÓDIGO`: entra en una red con el código de una invitación. Su
// proceso de red, aislado, llama al administrador y trae su respuesta; la
// orden comprueba el estado recibido antes de escribir nada y guarda la red.

#include <fmt/format.h>

#include "auditoria/auditoria.hpp"
#include "canal/canal.hpp"
#include "configuracion/configuracion.hpp"
#include "configuracion/pista.hpp"
#include "consola/panel.hpp"
#include "consola/salida.hpp"
#include "gestion/palabras.hpp"
#include "identidad/derivaciones.hpp"
#include "identidad/firma.hpp"
#include "identidad/tiempo.hpp"
#include "inicio/inicio.hpp"
#include "invitacion/codigo.hpp"
#include "kit/runtime.hpp"
#include "llave/archivos.hpp"
#include "ordenes/activar_servicio.hpp"
#include "ordenes/comunes.hpp"
#include "ordenes/invitacion.hpp"
#include "ordenes/opciones.hpp"
#include "ordenes/textos_de_red.hpp"
#include "proto/nombres.hpp"
#include "redes/alcance.hpp"
#include "redes/carpeta.hpp"
#include "redes/guardar_red.hpp"
#include "redes/listado.hpp"
#include "tavro/aleatorio.hpp"
#include "tavro/hex.hpp"
#include "windows/lanzador/lanzar.hpp"
#include "windows/sandbox/salida.hpp"

namespace tavro::ordenes {

namespace {

constexpr std::size_t LARGO_DE_LA_SAL = 16;
// Las que caben de sobra en los 4096 bytes de la solicitud (34 bytes cada una).
constexpr std::size_t REDES_ENSENADAS = 64;

// La respuesta que el proceso de red trae; cualquier otra cosa, o su final,
// es el fallo del proceso.
kit::Tarea<Resultado<proto::Respuesta>> respuesta_de(sandbox::ProcesoRed& p) {
  auto aviso = co_await canal::recibir_aviso(p.canal().tramas);
  if (!aviso.ok()) co_return std::move(aviso).error();
  if (*aviso && (**aviso).aviso.es<proto::TipoAviso::Respuesta>())
    co_return std::move((**aviso).aviso.de<proto::TipoAviso::Respuesta>());
  const auto salida = co_await p.esperar();
  co_return Error::mensaje(fmt::format("el proceso de red terminó: {}", sandbox::explicar_salida(salida)));
}

// Las redes que ya guarda este equipo, para que quien invita rechace antes
// de emitir nada si la suya es una: el código solo trae el id de quien
// invita, así que este lado no sabe de qué red es hasta la respuesta, cuando
// el certificado ya está emitido y el uso gastado. Van como hashes con una
// sal nueva: quien invita no aprende qué otras redes guarda el equipo.
void poner_redes_guardadas(const Configuracion& c, proto::InicioUnirse& rol) {
  rol.sal.assign(LARGO_DE_LA_SAL, 0);
  bytes_al_azar(rol.sal);
  for (const auto& entrada : redes::listar(c)) {
    if (!entrada.estado) continue;
    if (rol.redes.size() == REDES_ENSENADAS) break;
    const auto marca = identidad::marca_de_red_guardada(rol.sal, entrada.estado->raiz());
    rol.redes.emplace_back(marca.begin(), marca.end());
  }
}

}  // namespace

Hecho correr_en_runtime(kit::Tarea<Hecho> orden) {
  TAVRO_PROBAR(kit::Runtime runtime, kit::crear_runtime());
  return runtime.bloquear(std::move(orden));
}

kit::Tarea<Hecho> orden_unirse(const proto::Argumentos& a) {
  TAVRO_CO_PROBAR(auto c, Configuracion::cargar(a));
  TAVRO_CO_COMPROBAR(redes::comprobar_red_gestionada(c));
  TAVRO_CO_PROBAR(const std::string texto, una_posicional(a, "el código de invitación"));
  TAVRO_CO_PROBAR(const auto codigo, invitacion::CodigoInvitacion::analizar(texto));
  const auto preparada = redes::CarpetaDeDatos::con_directorio(c.directorio).llave;
  TAVRO_CO_PROBAR(const auto llave, llave::llave_de_equipo(preparada));
  const std::span<const std::uint8_t, 32> semilla(llave.semilla.data(), 32);
  const auto propia = identidad::publica_de_semilla(semilla);
  const std::string nombre = nombre_de_equipo(a);
  if (!proto::nombre_valido(nombre, 63))
    co_return Error::mensaje("nombre inválido: usa a-z, 0-9 y guiones", Categoria::entrada_invalida);
  const std::string pista(a.valor(proto::Opcion::Pista).value_or(""));
  if (!pista.empty() && !leer_direccion_socket(pista).ok())
    co_return Error::mensaje("--pista debe ser IP:PUERTO", Categoria::entrada_invalida);

  const auto huella = gestion::huella_en_palabras(propia);
  std::string t = fmt::format("Huella de este equipo: {}\n", huella);
  proto::SalidaPanel h;
  h.salida.poner<proto::TipoSalida::Huella>(huella);
  consola::escribir_salida_panel(h);
  if (!codigo.secreto) t += "El administrador debe aprobar la solicitud comparando esa huella.\n";
  consola::escribir_salida(t);

  proto::Inicio inicio;
  inicio.config = config_de_red(c);
  inicio.llave.assign(semilla.begin(), semilla.end());
  auto& rol = inicio.rol.poner<proto::TipoRol::Unirse>();
  rol.admin.assign(codigo.admin.begin(), codigo.admin.end());
  if (codigo.secreto) rol.secreto.assign(codigo.secreto->begin(), codigo.secreto->end());
  rol.nombre = nombre;
  rol.pista = pista;
  poner_redes_guardadas(c, rol);
  TAVRO_CO_PROBAR(auto proceso, co_await sandbox::lanzar(std::move(inicio), std::nullopt));
  auto respuesta = co_await respuesta_de(proceso);
  (void)co_await proceso.esperar();
  if (!respuesta.ok()) co_return std::move(respuesta).error();

  if (!respuesta->aceptada) co_return Error::mensaje(respuesta->motivo);
  if (!respuesta->estado) co_return Error::mensaje("el administrador no envió el estado");
  const std::uint64_t ahora = identidad::ahora_unix();
  TAVRO_CO_PROBAR(const auto estado, identidad::EstadoRed::desde_mensaje(*respuesta->estado, ahora));
  const auto* cert = estado.miembro_vigente(propia, ahora);
  if (!cert) co_return Error::mensaje("el administrador no envió un certificado válido para este equipo");
  if (const auto ya = redes::buscar_por_raiz(c, estado.raiz()))
    co_return Error::mensaje(fmt::format("este equipo ya está en esa red («{}»; ver «tavro redes»)", *ya));
  const std::string red = estado.documento() ? estado.documento()->nombre : "?";
  TAVRO_CO_COMPROBAR(redes::elegir_carpeta(c, estado.documento() ? red : "red"));
  TAVRO_CO_COMPROBAR(redes::guardar_red(c, estado));

  const std::string id_red = a_hex(estado.id_red());
  auditoria::anotar(c.auditoria, fmt::format("unido a la red id={} como «{}» (invitación)", id_red, cert->nombre));
  const std::string dominio = estado.documento() ? estado.documento()->dominio : "internal";
  consola::escribir_salida(fmt::format("✓ Ahora eres {}.{} ({}) en la red «{}»\n  id de la red: {}\n", cert->nombre,
                                       dominio, ipv6_de(estado, propia), red, id_red));
  activar_servicio(c.archivo_por_omision);
  co_return Hecho{};
}

}  // namespace tavro::ordenes
