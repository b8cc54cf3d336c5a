#pragma once
// La trama: 4 bytes con el largo del cuerpo en big-endian y el cuerpo.
//
// La lógica de leer una trama vive en `LecturaTrama`, que no hace E/S: pide
// bytes y los recibe. `leer_trama` la usa con un `Lector` bloqueante o en
// memoria, y `trama_asincrona.hpp` con cualquier lector de corrutinas, así
// que todos comprueban el tope igual: antes de reservar el cuerpo.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <variant>

#include "proto/cable.hpp"
#include "proto/resultado_de.hpp"
#include "tavro/error.hpp"
#include "tavro/resultado.hpp"
#include "tavro/secreto.hpp"

namespace proto {

// Topes de lectura, incluidos (un cuerpo de exactamente el tope se lee).
inline constexpr std::uint64_t TOPE_INICIO = 536870912;        // primera trama del canal interno
inline constexpr std::uint64_t TOPE_CANAL_INTERNO = 16777216;  // `Orden` y `Aviso`
inline constexpr std::uint64_t TOPE_PETICION_API = 65536;
inline constexpr std::uint64_t TOPE_RESPUESTA_API = 4194304;
inline constexpr std::uint64_t TOPE_SALIDA_PANEL = 4194304;
// Mensajes sin trama que ocupan todo un flujo QUIC.
inline constexpr std::uint64_t TOPE_SALUDO = 65536;
inline constexpr std::uint64_t TOPE_MENSAJE_ENLACE = 33554432;  // `Mensaje` y `Nodos`
inline constexpr std::uint64_t TOPE_RESPUESTA_UNION = 16777216;

// El error propio de la lectura de tramas; su única forma es `TramaGrande`.
struct ErrorTrama {
  struct TramaGrande {
    std::uint64_t largo = 0;  // el largo que anunciaba la trama
    std::uint64_t max = 0;    // el tope del lector
    bool operator==(const TramaGrande&) const = default;
  };

  ErrorTrama(TramaGrande grande) : forma(grande) {}
  std::variant<TramaGrande> forma;

  const TramaGrande* trama_grande() const { return std::get_if<TramaGrande>(&forma); }
  // "trama demasiado grande ({largo} bytes; el tope es {max})"
  std::string texto() const;
  // Forma de depuración: "TramaGrande { largo: 1, max: 0 }".
  std::string depuracion() const;
  tavro::Error a_error() const;
  bool operator==(const ErrorTrama&) const = default;
};

// Lo que puede salir mal al leer una trama: que sea demasiado grande, que el
// flujo termine o que la lectura falle. Tras cualquiera, el flujo queda
// desacompasado y no se lee más de él.
class FalloTrama {
 public:
  enum class Tipo : std::uint8_t { grande, fin, flujo };

  FalloTrama(ErrorTrama e) : tipo_(Tipo::grande), grande_(e) {}
  static FalloTrama fin(bool antes_de_empezar) {
    FalloTrama f(Tipo::fin);
    f.antes_de_empezar_ = antes_de_empezar;
    return f;
  }
  static FalloTrama flujo(tavro::Error e) {
    FalloTrama f(Tipo::flujo);
    f.flujo_ = std::move(e);
    return f;
  }

  Tipo tipo() const { return tipo_; }
  const ErrorTrama* trama_grande() const { return grande_ ? &*grande_ : nullptr; }
  // El flujo terminó; `antes_de_empezar` dice si fue antes del primer byte
  // de la trama (un cierre limpio del otro lado).
  bool fin_del_flujo() const { return tipo_ == Tipo::fin; }
  bool antes_de_empezar() const { return antes_de_empezar_; }
  const tavro::Error* del_flujo() const { return flujo_ ? &*flujo_ : nullptr; }

  tavro::Error a_error() const;

 private:
  explicit FalloTrama(Tipo t) : tipo_(t) {}
  Tipo tipo_;
  bool antes_de_empezar_ = false;
  std::optional<ErrorTrama> grande_;
  std::optional<tavro::Error> flujo_;
};

using LeidoTrama = ResultadoDe<Bytes, FalloTrama>;

// Lectura de una trama sin E/S. Uso: mientras no esté `lista()`, leer hasta
// `hueco().size()` bytes en `hueco()` y llamar a `avanzar(n)`; al final,
// `tomar()` da el cuerpo. Con `secreta` el cuerpo que no se llegue a tomar se
// borra al destruirse.
class LecturaTrama {
 public:
  explicit LecturaTrama(std::uint64_t max, bool secreta = false) : max_(max), secreta_(secreta) {}
  ~LecturaTrama();
  LecturaTrama(const LecturaTrama&) = delete;
  LecturaTrama& operator=(const LecturaTrama&) = delete;

  std::span<std::uint8_t> hueco();
  // `n` bytes nuevos al principio de `hueco()`. Falla si la cabecera anuncia
  // más que el tope; entonces no se reserva nada.
  std::optional<ErrorTrama> avanzar(std::size_t n);
  bool lista() const { return cabecera_ == 4 && hecho_ == cuerpo_.size(); }
  // Ya se recibió algún byte de esta trama.
  bool empezada() const { return cabecera_ > 0; }
  Bytes tomar();

 private:
  std::uint64_t max_;
  bool secreta_;
  std::uint8_t cab_[4] = {};
  std::size_t cabecera_ = 0;  // bytes de cabecera recibidos
  std::size_t hecho_ = 0;     // bytes de cuerpo recibidos
  Bytes cuerpo_;
};

// Un flujo de bytes bloqueante del que leer.
class Lector {
 public:
  virtual ~Lector() = default;
  // Lee entre 1 y `destino.size()` bytes; 0 solo al final del flujo.
  virtual tavro::Resultado<std::size_t> leer(std::span<std::uint8_t> destino) = 0;
};

// Un flujo de bytes bloqueante en el que escribir.
class Escritor {
 public:
  virtual ~Escritor() = default;
  // Escribe entre 1 y `datos.size()` bytes y dice cuántos.
  virtual tavro::Resultado<std::size_t> escribir(std::span<const std::uint8_t> datos) = 0;
};

// Un lector sobre bytes en memoria; `trozo` limita cada lectura.
class LectorMemoria final : public Lector {
 public:
  explicit LectorMemoria(std::span<const std::uint8_t> datos, std::size_t trozo = SIZE_MAX)
      : datos_(datos), trozo_(trozo) {}
  tavro::Resultado<std::size_t> leer(std::span<std::uint8_t> destino) override;
  std::size_t consumidos() const { return pos_; }

 private:
  std::span<const std::uint8_t> datos_;
  std::size_t trozo_;
  std::size_t pos_ = 0;
};

// Un escritor que añade a un búfer en memoria.
class EscritorMemoria final : public Escritor {
 public:
  tavro::Resultado<std::size_t> escribir(std::span<const std::uint8_t> datos) override;
  Bytes datos;
};

// La cabecera de un cuerpo de `largo` bytes; uno que no cabe en 32 bits se
// anuncia como 0xFFFFFFFF, que ningún tope acepta.
void poner_cabecera(std::uint8_t* p, std::size_t largo);

// Un búfer con la cabecera y la codificación de `m`, listo para escribirse entero.
template <class M>
Bytes codificar_trama(const M& m) {
  const std::size_t n = m.largo();
  Bytes b(n + 4);
  poner_cabecera(b.data(), n);
  m.escribir_en(b.data() + 4);
  return b;
}

// Escribe todos los bytes, repitiendo las escrituras parciales.
tavro::Hecho escribir_todo(Escritor& escritor, std::span<const std::uint8_t> datos);

// Escribe `m` en una trama. Con `secreta` el búfer se borra después.
template <class M>
tavro::Hecho escribir_trama(Escritor& escritor, const M& m, bool secreta = false) {
  Bytes b = codificar_trama(m);
  auto r = escribir_todo(escritor, b);
  if (secreta) tavro::borrar_memoria(b.data(), b.size());
  return r;
}

// El cuerpo de la siguiente trama del flujo, con el tope `max`.
LeidoTrama leer_trama(Lector& lector, std::uint64_t max, bool secreta = false);

}  // namespace proto
