#pragma once
// Los valores de las opciones: cada función lee una opción de la línea de
// órdenes, pone el valor por omisión de la orden si falta y rechaza un valor
// malo con su texto fijo. No imprimen nada.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "configuracion/configuracion.hpp"
#include "identidad/estado.hpp"
#include "proto/argumentos.hpp"
#include "tavro/resultado.hpp"

namespace tavro::ordenes {

// --dias: de 1 a 3650, con el valor por omisión de la orden.
Resultado<std::uint64_t> opcion_dias(const proto::Argumentos& a, std::uint64_t por_omision);
// --usos.
Resultado<std::uint32_t> opcion_usos(const proto::Argumentos& a, std::uint32_t por_omision);
// --puerto.
Resultado<std::uint16_t> opcion_puerto(const proto::Argumentos& a, std::uint16_t por_omision);
// Una duración de --caduca en segundos, de 10 s a 24 h: «10m», «30s», «1h»
// o un número solo, que son minutos.
Resultado<std::uint64_t> opcion_caduca(std::string_view texto);

struct RangoDeRed {
  std::uint32_t red = 0;  // el primer octeto en el byte alto
  std::uint8_t prefijo = 0;
  friend bool operator==(const RangoDeRed&, const RangoDeRed&) = default;
};
// El --ipv4 de `red crear`: «100.90.0.0/24», prefijo de 8 a 30, empezando en
// su dirección de red.
Resultado<RangoDeRed> opcion_rango_ipv4(std::string_view texto);

// --etiquetas partido en cada coma, recortado y sin trozos vacíos.
std::vector<std::string> opcion_etiquetas(const proto::Argumentos& a);
// --acciones: miembros, revocar o recursos (1, 2, 3), repetidas si se repiten.
Resultado<std::vector<std::int32_t>> opcion_acciones(const proto::Argumentos& a,
                                                     std::span<const std::int32_t> por_omision);
// --raiz, o la llave raíz de la red activa.
std::filesystem::path opcion_raiz(const proto::Argumentos& a, const Configuracion& c);
// --firmante, --raiz o la llave de este equipo: la raíz si existe, la de
// administrador si existe, y si no la raíz.
std::filesystem::path ruta_firmante(const proto::Argumentos& a, const Configuracion& c);
// --salida, o «{nombre}.tavro».
std::filesystem::path ruta_de_salida(const proto::Argumentos& a, std::string_view nombre);
// Un número ya leído como lista de uno; nada sigue siendo nada.
std::optional<std::vector<std::uint32_t>> opcion_en_lista(std::optional<std::uint32_t> numero);

// Una fecha AAAA-MM-DD.
Resultado<std::chrono::year_month_day> leer_fecha(std::string_view texto);
// "la fecha va como AAAA-MM-DD" sobre el motivo del analizador.
Error error_de_fecha(Error motivo);

// --nombre tal cual, o el nombre del equipo tomado del del ordenador.
std::string nombre_de_equipo(const proto::Argumentos& a);
// El nombre por omisión que sale del nombre del ordenador: minúsculas, a lo
// sumo 63 caracteres, lo que no es letra o dígito ASCII cambiado por «-», sin
// «-» en los extremos; «equipo» si no queda nada.
std::string nombre_por_omision(std::string_view nombre_del_ordenador);
// El nombre DNS físico del ordenador; vacío si no se puede saber.
std::string nombre_del_ordenador();

// El nombre del certificado vigente en t, o el id corto.
std::string nombre_o_id_corto(const identidad::EstadoRed& estado, std::span<const std::uint8_t, 32> equipo,
                              std::uint64_t t);
// Los nombres de las acciones, en orden, unidos por ", ".
std::string nombres_de_acciones(std::span<const std::int32_t> acciones);
// Los nombres de etiquetas a ids del catálogo, en el orden de su primera
// aparición y sin repetir.
Resultado<std::vector<std::uint32_t>> etiquetas_del_catalogo(std::span<const std::string> nombres,
                                                             std::span<const proto::EtiquetaRed> catalogo);
// Una copia de la política de la red, o la abierta de una red nueva; con versión 1.
identidad::PoliticaRed politica_o_abierta(const identidad::EstadoRed& estado);

}  // namespace tavro::ordenes
