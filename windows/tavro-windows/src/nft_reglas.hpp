#pragma once
// Traducción de sesiones y filtros a órdenes de nftables, y de los paquetes
// que llegan por NFLOG a eventos de red. Es texto y bytes, sin llamadas al
// sistema, para que se pruebe en cualquier parte.

#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "tavro_windows/wfp.hpp"

namespace tavro::windows::nft {

// El grupo NFLOG por el que llegan los rechazos.
inline constexpr std::uint16_t GRUPO_NFLOG = 0x7476;

// Una tabla por sesión: la de política es única en la máquina y la de salidas
// lleva el id del proceso, como las claves de las subcapas.
std::string nombre_de_tabla(TipoSesion tipo, std::uint64_t pid);

// El lote que crea la tabla (con la bandera owner: muere con su socket) y sus
// tres cadenas. Falla en el núcleo si la tabla ya existe.
std::string lote_de_creacion(std::string_view tabla);

// El cuerpo de la regla de un filtro (sin "add rule …"), o por qué no se puede
// expresar en nftables.
Resultado<std::string> regla_de_filtro(const FiltroWfp& filtro, std::uint64_t id);

// Un lote que vacía las cadenas de la tabla y pone los filtros dados en orden
// de arbitraje; nftables lo aplica entero o nada.
Resultado<std::string> lote_de_reescritura(std::string_view tabla, const std::map<std::uint64_t, FiltroWfp>& filtros);

// El prefijo de registro de un filtro de bloqueo y su lectura.
std::string prefijo_de_rechazo(std::uint64_t id, CapaWfp capa);
struct Prefijo {
  std::uint64_t id;
  CapaWfp capa;
};
std::optional<Prefijo> leer_prefijo(std::string_view prefijo);

// Los datos del evento de un paquete IP rechazado: la dirección remota y el
// puerto local se leen del lado que corresponde a la capa.
std::optional<DatosEventoRed> datos_de_paquete(const Prefijo& prefijo, std::span<const std::uint8_t> ip);

// El uid de la cuenta de Linux de un identificador.
std::optional<std::uint32_t> uid_de_sid(const Sid& sid);

}  // namespace tavro::windows::nft
