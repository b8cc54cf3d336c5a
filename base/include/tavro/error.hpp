#pragma once
// Valores de error de Tavro: una cadena de causas, la más externa primero.
// Ningún error cruza un módulo como excepción; se devuelven como valores.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tavro {

// Categoría de un error del sistema o de un error de texto fijo, para que los
// llamadores decidan sin mirar el texto: los textos son para las personas y
// pueden cambiar; la categoría es lo que se compara.
enum class Categoria : std::uint8_t {
  ninguna,
  no_encontrado,
  permiso_denegado,
  entrada_invalida,
  datos_invalidos,
  plazo_agotado,
  otra,
  cerrado,           // se operó sobre algo ya cerrado: un socket, un canal
  demasiado_grande,  // la entrada no cabe en el límite del que la recibe
  rechazado,         // el otro lado contestó bien, pero que no
};

enum class TipoEslabon : std::uint8_t {
  mensaje,        // texto propio o de contexto
  con_codigo,     // `ConCodigo`: texto y código para el panel
  no_autorizado,  // `NoAutorizado`: negativa de autoridad (código 2)
  sistema,        // error del sistema operativo o de E/S
};

struct Eslabon {
  TipoEslabon tipo = TipoEslabon::mensaje;
  std::string texto;
  std::uint32_t codigo = 0;           // solo en `con_codigo`
  Categoria categoria = Categoria::ninguna;
  std::int64_t codigo_sistema = 0;    // errno, código Win32 o HRESULT

  friend bool operator==(const Eslabon&, const Eslabon&) = default;
};

class Error {
 public:
  // Un eslabón de texto sin código.
  static Error mensaje(std::string texto, Categoria categoria = Categoria::ninguna);
  // `ConCodigo`: se imprime como su texto.
  static Error con_codigo(std::string texto, std::uint32_t codigo);
  // `NoAutorizado`: se imprime como su texto; su código para el panel es 2.
  static Error no_autorizado(std::string texto);
  // Error del sistema: la descripción del sistema, su categoría y su código.
  static Error sistema(std::string descripcion, Categoria categoria, std::int64_t codigo);
  // Error de errno con la descripción de strerror.
  static Error de_errno(int numero);

  // Envuelve el error en un contexto más externo.
  Error contexto(std::string texto) &&;
  Error contexto(std::string texto) const&;
  // Pone la cadena de `causa` debajo de esta: `NoAutorizado("x").sobre(e)`.
  Error sobre(Error causa) &&;

  const std::vector<Eslabon>& cadena() const { return cadena_; }
  const Eslabon& externo() const { return cadena_.front(); }

  // La cadena unida por ": ".
  std::string texto() const;
  // La primera categoría que no sea `ninguna`, de fuera hacia dentro.
  Categoria categoria() const;
  bool tiene_categoria(Categoria c) const;
  // El código del primer eslabón del sistema (errno, Win32 o HRESULT), de fuera
  // hacia dentro; 0 cuando la cadena no tiene ninguno.
  std::int64_t codigo_de_sistema() const;

  // Dos errores son iguales si lo es cada eslabón entero (tipo, texto, códigos
  // y categoría): el mismo texto con otra clase es otro error.
  friend bool operator==(const Error& a, const Error& b) { return a.cadena_ == b.cadena_; }

 private:
  explicit Error(Eslabon e) { cadena_.push_back(std::move(e)); }
  std::vector<Eslabon> cadena_;  // nunca vacía
};

// Código para el panel de una cadena de error (0 a 7). `es_administrador` dice
// si el proceso es un administrador elevado: un acceso denegado por el sistema
// a quien no lo es da 6.
std::uint32_t estado_de_salida(const Error& error, bool es_administrador);

// Lo que imprime la línea de órdenes: "error: " y la cadena.
std::string informe_de_error(const Error& error);

}  // namespace tavro
