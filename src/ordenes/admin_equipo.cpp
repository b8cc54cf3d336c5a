// `admin renombrar`, `admin etiquetas` y `admin ipv4`: el certificado vigente
// de un equipo vuelve a emitirse con el nombre, las etiquetas o la IPv4
// cambiados y lo demás igual.

#include <fmt/format.h>

#include <algorithm>

#include "auditoria/auditoria.hpp"
#include "configuracion/configuracion.hpp"
#include "consola/salida.hpp"
#include "identidad/emision.hpp"
#include "identidad/firma.hpp"
#include "identidad/tiempo.hpp"
#include "llave/firmante.hpp"
#include "ordenes/administracion.hpp"
#include "ordenes/ayudantes.hpp"
#include "ordenes/cambio_de_red.hpp"
#include "ordenes/opciones.hpp"
#include "proto/catalogo.hpp"
#include "proto/direcciones.hpp"
#include "proto/ipv4_de_equipo.hpp"
#include "tavro/unicode.hpp"

namespace tavro::ordenes {

namespace {

using proto::Comando;

struct Reemision {
  identidad::PeticionMiembro peticion;
  std::string nombre_anterior;
  std::vector<proto::EtiquetaRed> catalogo;
};

// Las etiquetas de «a,b»: cada trozo recortado y buscado tal cual en el
// catálogo. Los trozos vacíos no son etiquetas (así un valor vacío las quita
// todas, y «servidores, ,oficina» sigue valiendo).
Resultado<std::vector<std::uint32_t>> etiquetas_de(std::string_view valor,
                                                   std::span<const proto::EtiquetaRed> catalogo) {
  std::vector<std::string> nombres;
  while (true) {
    const auto coma = valor.find(',');
    const auto trozo = unicode::recortar(valor.substr(0, coma));
    if (!trozo.empty()) nombres.emplace_back(trozo);
    if (coma == std::string_view::npos) break;
    valor.remove_prefix(coma + 1);
  }
  return etiquetas_del_catalogo(nombres, catalogo);
}

// El certificado nuevo sobre el estado dado. Se calcula dos veces: antes de
// la frase, para fallar pronto, y otra sobre el estado releído bajo el cerrojo.
Resultado<Reemision> preparar(const proto::Argumentos& a, const identidad::EstadoRed& estado, std::uint64_t t) {
  const std::string& equipo = a.posicionales[0];
  const std::string& valor = a.posicionales[1];
  TAVRO_PROBAR(const auto llave, buscar_equipo(estado, equipo));
  const auto* cert = estado.miembro_vigente(llave, t);
  if (cert == nullptr) return Error::mensaje("ese equipo no tiene un certificado vigente", Categoria::otra);
  Reemision r;
  r.peticion = {llave, cert->nombre, cert->etiquetas, cert->ipv4, cert->caduca};
  r.nombre_anterior = cert->nombre;
  if (estado.politica()) r.catalogo = estado.politica()->etiquetas;
  switch (a.comando.indice()) {
    case Comando::AdminRenombrar: r.peticion.nombre = valor; break;
    case Comando::AdminEtiquetas: {
      TAVRO_PROBAR(r.peticion.etiquetas, etiquetas_de(valor, r.catalogo));
      break;
    }
    default: {
      TAVRO_PROBAR(const auto pedida, proto::analizar_ipv4_de_equipo(valor).a_resultado());
      TAVRO_PROBAR(r.peticion.ipv4, asignar_ipv4(estado, llave, pedida, t));
      break;
    }
  }
  return r;
}

std::string texto_de_ipv4(const std::optional<std::uint32_t>& ip) {
  return ip ? fmt::format("Some({})", proto::mostrar_ipv4(*ip)) : "None";
}

std::string unir_con_comas(const std::vector<std::string>& partes) {
  std::string r;
  for (const auto& p : partes) r += (r.empty() ? "" : ",") + p;
  return r;
}

}  // namespace

Hecho orden_admin_equipo(const proto::Argumentos& a) {
  if (a.posicionales.size() != 2)
    return Error::mensaje(fmt::format("uso: tavro {} EQUIPO VALOR", a.comando.palabras()), Categoria::entrada_invalida);
  TAVRO_PROBAR(const auto c, Configuracion::cargar(a));
  TAVRO_PROBAR(const auto estado, red_activa_para_cambiar(c));
  TAVRO_COMPROBAR(preparar(a, estado, identidad::ahora_unix()));
  TAVRO_PROBAR(const Secreto semilla, llave::cargar_llave_firmante(estado, ruta_firmante(a, c)));
  const std::span<const std::uint8_t, 32> s(semilla.data(), 32);
  const auto firmante = identidad::publica_de_semilla(s);
  Reemision hecha;
  TAVRO_COMPROBAR(cambiar_red_activa(c, [&](identidad::EstadoRed& e) -> Hecho {
    const std::uint64_t t = identidad::ahora_unix();
    TAVRO_PROBAR(hecha, preparar(a, e, t));
    if (const auto* admin = e.admin_vigente(firmante, t))
      hecha.peticion.caduca = std::min(hecha.peticion.caduca, admin->caduca);
    TAVRO_COMPROBAR(identidad::emitir_miembro(e, s, hecha.peticion, ahora_unix_us()));
    return {};
  }));
  const auto& p = hecha.peticion;
  const std::string texto =
      fmt::format("{} «{}» → nombre={} etiquetas={} ipv4={}", a.comando.palabras(), hecha.nombre_anterior, p.nombre,
                  unir_con_comas(proto::nombres_de_etiquetas(p.etiquetas, hecha.catalogo)), texto_de_ipv4(p.ipv4));
  auditoria::anotar(c.auditoria, texto);
  consola::escribir_salida(fmt::format("✓ {}\n", texto));
  return {};
}

}  // namespace tavro::ordenes
