#pragma once
// Las órdenes y opciones de la línea de órdenes: sus palabras, sus alias y qué
// opciones acepta cada orden. El panel reconstruye sus líneas de órdenes con
// estas mismas tablas, así que las palabras no pueden divergir entre los dos.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace proto {

// Una opción: "--" y su nombre. El número es su índice en la tabla.
class Opcion {
 public:
  enum Indice : std::uint8_t {
    Config, Raiz, Firmante, Salida, NuevaRuta, Nueva, Nombre, Etiquetas, Acciones, Dias,
    Ipv4, Dominio, Equipo, Caduca, Usos, Puerto, Excluir, Admin, Veces, Pista,
    Aprobar, Si, SinFrase, Fecha, Avisos, Guardado, Via, Panel, FraseStdin,
  };
  static constexpr std::size_t CUANTAS = 29;

  constexpr Opcion(Indice i) : indice_(i) {}
  static std::optional<Opcion> desde_indice(std::size_t i);

  constexpr operator Indice() const { return indice_; }
  constexpr Indice indice() const { return indice_; }

  // El nombre tras "--" ("nueva" lo comparten `NuevaRuta` y `Nueva`).
  std::string_view nombre() const;
  // El nombre del enumerador, para la forma de depuración.
  std::string_view enumerador() const;
  // Si toma la palabra siguiente como valor; si no, es una bandera.
  bool toma_valor() const;
  // "--" y el nombre.
  std::string mostrar_con_guiones() const;
  // Añade `mostrar_con_guiones()` como una palabra más de `palabras`.
  void mostrar_con_guiones(std::vector<std::string>& palabras) const;

 private:
  Indice indice_;
};

// Una orden de la tabla; el número es el índice sobre el que conmuta el despachador.
class Comando {
 public:
  enum Indice : std::uint8_t {
    Estado, Equipos, Ping, Version, Ayuda, Llave, Arrancar, Auditoria, Registro, Unirse,
    Salir, Redes, Cambiar, Invitar, Revocar, AdminRenombrar, AdminEtiquetas, AdminIpv4,
    AdminAdmins, RedCrear, RedEmitir, AdminDelegar, AdminLlave, RedImportar, RedExportar,
    RedInfo, RedPolitica, RedDominio, RedRotar, RedRespaldo, RedRestaurar, RedRecurso,
    Recursos, Instalador, RedInterna,
  };
  static constexpr std::size_t CUANTOS = 35;

  constexpr Comando(Indice i) : indice_(i) {}
  static std::optional<Comando> desde_indice(std::size_t i);

  constexpr operator Indice() const { return indice_; }
  constexpr Indice indice() const { return indice_; }

  // Las palabras canónicas (el primer alias) unidas por un espacio: "red crear".
  std::string palabras() const;
  // Las mismas palabras, cada una por separado: {"red", "crear"}.
  std::vector<std::string> lista_de_palabras() const;
  // Cada alias como sus palabras, el canónico primero.
  std::vector<std::vector<std::string_view>> alias() const;
  // Las opciones que acepta, en el orden de su tabla (vacío para las que no aceptan ninguna).
  std::span<const Opcion> opciones() const;
  // La opción aceptada por esta orden que se escribe con `nombre`.
  std::optional<Opcion> opcion_por_nombre(std::string_view nombre) const;

 private:
  Indice indice_;
};

}  // namespace proto
