#pragma once
// Las reglas de acceso como las lee una persona: la frase en castellano, su
// forma en la gramática de órdenes, el nombre de un servicio (con los siete
// servicios hechos que ofrece el formulario de reglas) y las palabras de una
// delegación de la administración. Funciones puras de sus argumentos.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "panel/opciones.hpp"
#include "proto/api.hpp"
#include "proto/extremo.hpp"
#include "proto/servicio.hpp"

namespace panel {

struct Panel;

// Los servicios hechos del formulario de reglas, un byte; el último no tiene
// servicio propio: lo dan el protocolo y los puertos del formulario.
enum class PlantillaServicio : std::uint8_t {
  Todo = 0,
  Ping = 1,
  Ssh = 2,
  EscritorioRemoto = 3,
  ArchivosCompartidos = 4,
  Web = 5,
  OtroPuerto = 6,
};
inline constexpr std::uint8_t NUM_PLANTILLAS = 7;

// El nombre con que se ofrece ("SSH (22)"); un valor de más de 6, el de 0.
std::string etiqueta_de_plantilla(std::uint8_t plantilla);
// El servicio de la plantilla: nada para "Otro puerto…"; de más de 6, todo.
std::optional<proto::ServicioRegla> servicio_de_plantilla(std::uint8_t plantilla);

// Una regla del documento de la política lista para mostrar: o no se entiende
// (de una versión más nueva, incompleta, puertos malos), o sus dos lados y su
// servicio.
struct ReglaMostrada {
  struct Valida {
    proto::ServicioRegla servicio;
    LadoMostrado desde;
    LadoMostrado hacia;
    bool operator==(const Valida&) const = default;
  };
  std::optional<Valida> valida;
  bool operator==(const ReglaMostrada&) const = default;
};

// Los equipos de la respuesta como opciones (llave y nombre), en su orden.
std::vector<OpcionEquipo> opciones_de_equipos(const proto::RespuestaApi& respuesta);

// Una por regla de la política de la última respuesta, en su orden; nada sin
// respuesta o sin documento.
std::vector<ReglaMostrada> reglas_mostradas(const Panel& panel);

// Un lado ya validado con su nombre: la etiqueta por el catálogo ("#7" si
// falta), el equipo por la lista (los 12 primeros dígitos de su llave si
// falta).
LadoMostrado lado_mostrado(const proto::Extremo& lado, std::span<const proto::EtiquetaRed> catalogo,
                           std::span<const OpcionEquipo> equipos);

// Si el lado cubre al equipo de esa llave y esas etiquetas.
bool lado_coincide(const LadoMostrado& lado, std::span<const std::uint8_t> llave,
                   std::span<const std::uint32_t> etiquetas);

// "Los equipos «oficina» pueden conectar con el equipo «nas» · Archivos
// compartidos (445)".
std::string frase_de_regla(const ReglaMostrada::Valida& regla);
// "oficina → @nas : tcp/445".
std::string forma_de_orden(const ReglaMostrada::Valida& regla);
// "SSH (22)", "TCP 22, 80", "todo UDP"…
std::string texto_de_servicio(const proto::ServicioRegla& servicio);

// El lado como lo escribe la orden: "*", el nombre de la etiqueta, "@" y el
// del equipo.
proto::ExtremoEscrito extremo_escrito(const LadoMostrado& lado);

// Lo que pide una delegación de la administración.
struct Delegacion {
  std::string llave;  // la pública, en hexadecimal
  std::string nombre;
  std::vector<std::uint32_t> etiquetas;
  std::string dias;
  bool alta = false;
  bool revocar = false;
  bool recursos = false;
};
// Lo que tiene escrito el formulario de delegación.
Delegacion delegacion_del_formulario(const Panel& panel);
// Las palabras de "admin delegar": la llave, "--nombre", "--acciones" (su
// palabra va aunque quede vacía), "--etiquetas" y "--dias" si no quedan vacías.
std::vector<std::string> palabras_de_delegar(const Delegacion& d, std::span<const proto::EtiquetaRed> catalogo);


}  // namespace panel
