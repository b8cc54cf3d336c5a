#pragma once
// La tabla de lo que decodifica el objetivo de fuzzing: todos los mensajes
// de proto y la lectura de tramas. El primer byte de la entrada elige la
// fila (módulo el tamaño) y el resto se lee como ella.
//
// La posición de cada fila es el byte de tipo de las semillas guardadas: las
// filas nuevas van siempre al final, y así una semilla vieja sigue apuntando
// a su tipo. La prueba fuzz-proto-tabla falla si algún mensaje de las
// cabeceras falta aquí.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "proto/mensajes.hpp"

namespace proto::fuzz {

// La fila que no es un mensaje: el resto de la entrada es un flujo de tramas.
struct Tramas {
  static constexpr std::string_view NOMBRE_MENSAJE = "Tramas";
};

template <class... Ts>
struct Lista {
  static constexpr std::size_t cuantos = sizeof...(Ts);
};

using Tabla = Lista<
    Tramas,
    // Los que se leían desde el principio.
    Firmado, Estado, Mensaje, Inicio, PeticionApi,
    // documentos.hpp
    Marca, Red, Miembro, Admin, Rango, Puertos, Selector, Servicio, Regla, Version, EtiquetaRed,
    Ajustes, Politica, Revocacion, Rotacion, Latido, Recurso,
    // enlace.hpp
    Choque, EstadoIpv4, RecursoVisto, Info, Lote, Ramas, Eco, Evento, Eventos, Recibidos, Saludo,
    Nodo, Nodos, Solicitud, Respuesta, Peticion,
    // interno.hpp
    Direccion, PistaRed, ConfigRed, InicioRed, InicioInvitar, InicioUnirse, PingOrden,
    RecursosVistos, Vista, Situacion, Pong, Orden, Aviso,
    // api.hpp
    EquipoApi, AdminApi, RecursoApi, RespuestaApi, RedEquipo, ListaRedes, EntradaAuditoria,
    ListaAuditoria, ErrorTavro, PorAprobar, Palabras, LineaRegistro, ListaRegistro, SalidaPanel>;

// El tope de cuerpo al leer tramas, el largo máximo de las entradas: una
// cabecera puede anunciar más o menos que él, y se alcanzan los dos caminos.
inline constexpr std::uint64_t kTopeTrama = 4096;

}  // namespace proto::fuzz
