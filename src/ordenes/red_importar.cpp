// `red importar`: un estado exportado entra en este equipo. Una red que ya
// está guardada (la misma raíz) solo gana declaraciones; una nueva se guarda
// y pasa a ser la activa.

#include <fmt/format.h>

#include <fstream>
#include <iterator>

#include "auditoria/auditoria.hpp"
#include "configuracion/configuracion.hpp"
#include "consola/salida.hpp"
#include "identidad/codificacion.hpp"
#include "identidad/tiempo.hpp"
#include "llave/archivos.hpp"
#include "ordenes/activar_servicio.hpp"
#include "ordenes/cambio_de_red.hpp"
#include "ordenes/comunes.hpp"
#include "ordenes/llave_raiz.hpp"
#include "ordenes/red.hpp"
#include "ordenes/textos_de_red.hpp"
#include "redes/alcance.hpp"
#include "redes/carpeta.hpp"
#include "redes/guardar_red.hpp"
#include "redes/listado.hpp"
#include "tavro/hex.hpp"
#include "tavro/ruta.hpp"

namespace tavro::ordenes {

namespace {

// Brings an exported state into this device. leer_exportado reads the file within strict limits,
// decodificar_estado turns the bytes into a state, and the root key decides the way: an unknown
// root takes a new folder and is saved as it came, while a known one has the file's declarations
// applied to the network already stored. Both ways leave their outcome in resultado, from which
// the final message and the decision to start the service are taken.
constexpr std::uintmax_t LARGO_MAXIMO = 16 * 1024 * 1024;

// Solo un archivo normal de a lo sumo 16 MiB: ni una carpeta, ni un enlace,
// ni un dispositivo que no termina nunca.
Resultado<std::vector<std::uint8_t>> leer_exportado(const std::filesystem::path& ruta) {
  const std::string texto = texto_de_ruta(ruta);
  const auto no_se_pudo = [&](std::error_code ec) {
    return Error::sistema(ec.message(), Categoria::otra, ec.value()).contexto(fmt::format("no se pudo leer {}", texto));
  };
  std::error_code ec;
  // symlink_status does not follow the link, so a link is seen as such and refused below even when
  // it points to a normal file.
  const auto estado = std::filesystem::symlink_status(ruta, ec);
  if (ec) return no_se_pudo(ec);
  const auto no_valido = Error::mensaje(fmt::format("{} no es un estado válido", texto), Categoria::datos_invalidos);
  if (estado.type() != std::filesystem::file_type::regular) {
    // A path that does not exist is reported as a read failure, so that a mistyped name is not
    // taken for a damaged state.
    if (estado.type() == std::filesystem::file_type::not_found)
      return no_se_pudo(std::make_error_code(std::errc::no_such_file_or_directory));
    return no_valido;
  }
  const auto largo = std::filesystem::file_size(ruta, ec);
  if (ec) return no_se_pudo(ec);
  // Checked before opening, so that an oversized file is never loaded. Exactly 16,777,216 bytes
  // are still accepted.
  if (largo > LARGO_MAXIMO) return no_valido;
  std::ifstream f(ruta, std::ios::binary);
  if (!f) return no_se_pudo(std::make_error_code(std::errc::io_error));
  std::vector<std::uint8_t> bytes;
  bytes.reserve(static_cast<std::size_t>(largo));
  bytes.assign(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
  // The size is compared again because the file may have grown after file_size looked at it.
  if (f.bad() || bytes.size() > LARGO_MAXIMO) return no_se_pudo(std::make_error_code(std::errc::io_error));
  return bytes;
}

// A state may lack its document, and then there is no name to show; the placeholder keeps the
// callers from dereferencing an empty optional.
std::string nombre_de(const identidad::EstadoRed& estado) {
  return estado.documento() ? estado.documento()->nombre : "¿?";
}

}  // namespace

Hecho orden_red_importar(const proto::Argumentos& a) {
  TAVRO_PROBAR(const std::string archivo, una_posicional(a, "el archivo de estado"));
  TAVRO_PROBAR(auto c, Configuracion::cargar(a));
  const auto ruta = ruta_utf8(archivo);
  TAVRO_PROBAR(const auto bytes, leer_exportado(ruta));
  TAVRO_PROBAR(const auto importado, identidad::decodificar_estado(bytes, identidad::ahora_unix()));
  // Looked up by root and not by name, since two different networks can share a name.
  const auto guardada = redes::buscar_por_raiz(c, importado.raiz());
  if (!guardada) {
    TAVRO_COMPROBAR(redes::comprobar_red_gestionada(c));
    // Has to come before the device key is read, because c.llave is taken from the configuration
    // once the network's folder is settled.
    TAVRO_COMPROBAR(redes::elegir_carpeta(c, nombre_de(importado)));
  } else {
    // Solo las rutas: la red activa del equipo sigue siendo la que era.
    c.fijar_red_activa(*guardada);
  }
  TAVRO_PROBAR(const auto llave_equipo, llave::llave_de_equipo(c.llave));
  const auto propia = publica_de(llave_equipo.semilla);

  // Optional because the state comes from one of two branches; after them it always has a value,
  // as a failure in either one has already left the function.
  std::optional<identidad::EstadoRed> resultado;
  if (!guardada) {
    TAVRO_COMPROBAR(redes::guardar_red(c, importado));
    resultado.emplace(importado);
  } else {
    // The stored state is the base and the imported one only contributes declarations, so an older
    // file does not replace what the device already knows. The result of applying them is dropped
    // on purpose: a file that adds nothing is not an error. Unlike the other orders that change
    // the network, this one passes SiEstaCerrada::seguir.
    TAVRO_PROBAR(auto unido, cambiar_red_activa(
                                 c,
                                 [&](identidad::EstadoRed& e) -> Hecho {
                                   (void)e.aplicar_declaraciones(importado.a_mensaje().declaraciones,
                                                                 identidad::ahora_unix());
                                   return {};
                                 },
                                 SiEstaCerrada::seguir));
    resultado.emplace(std::move(unido));
  }
  auditoria::anotar(c.auditoria, fmt::format("estado importado de {}", texto_de_ruta(ruta)));
  const auto& r = *resultado;
  consola::escribir_salida(fmt::format("Red «{}» (id {}).\n", nombre_de(r), a_hex(r.id_red())));
  if (const auto* cert = r.miembro_vigente(propia, identidad::ahora_unix())) {
    consola::escribir_salida(fmt::format("✓ Este equipo es {} ({}).\n", cert->nombre, ipv6_de(r, propia)));
    // The service is started only for a network new to this device in which it already holds a
    // valid certificate.
    if (!guardada) activar_servicio(c.archivo_por_omision);
  } else {
    consola::escribir_salida("Este equipo aún no tiene certificado en esa red.\n");
  }
  return {};
}

}  // namespace tavro::ordenes
