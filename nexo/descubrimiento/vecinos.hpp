#pragma once
// Lo aprendido de los anuncios de la red local: por cada id, sus direcciones
// directas y la marca del último anuncio aceptado. Sin sockets ni relojes
// propios: quien la usa le da la hora, así que las reglas se prueban solas.
//
// Contra un anuncio repetido (grabado y vuelto a emitir) o viejo:
// - una respuesta que trae el azar de una pregunta nuestra aún abierta es
//   fresca por construcción, sea cual sea el reloj del otro;
// - cualquier otro anuncio tiene que traer una marca más nueva que la última
//   aceptada de ese id y no alejarse de nuestra hora más que la tolerancia.
// Esto se mira antes de comprobar la firma (es barato); lo aceptado solo se
// guarda después, con la firma ya buena.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <map>
#include <vector>

#include "descubrimiento/anuncio.hpp"

namespace nexo::descubrimiento {

// La hora monótona del runtime (Instante), sin depender del kit.
using Instante = std::chrono::steady_clock::time_point;
using Duracion = std::chrono::steady_clock::duration;

enum class Veredicto : std::uint8_t { vale, propio, viejo, fuera_de_hora };

class Vecinos {
 public:
  struct Limites {
    std::size_t max_ids = 256;
    Duracion vida = std::chrono::seconds(120);   // lo no renovado se olvida
    std::uint64_t tolerancia_ms = 120'000;             // desfase de relojes admitido
  };
  Vecinos(IdEquipo propio, Limites limites) : propio_(propio), limites_(limites) {}

  // ¿Merece la pena comprobar la firma? `eco_abierto`: la respuesta trae el
  // azar de una pregunta nuestra por ese id.
  Veredicto juzgar(const Anuncio& a, std::uint64_t pared_ms, bool eco_abierto) const;
  // Guarda un anuncio ya juzgado y con la firma buena. `direcciones` son las
  // suyas ya preparadas para usarse desde aquí (el ámbito de las de enlace).
  void guardar(const Anuncio& a, const std::vector<Direccion>& direcciones, Instante ahora);

  // Las direcciones vivas de un id, la más reciente primero.
  std::vector<Direccion> direcciones(const IdEquipo& id, Instante ahora) const;
  std::size_t tamano() const { return tabla_.size(); }

 private:
  struct Vista {
    Direccion direccion;
    Instante vista;
  };
  struct Entrada {
    std::uint64_t ultima_marca = 0;
    Instante renovada{};
    std::vector<Vista> direcciones;
  };
  void hacer_sitio();

  IdEquipo propio_;
  Limites limites_;
  std::map<IdEquipo, Entrada> tabla_;
};

// Las direcciones de un anuncio que sirven para llamar desde aquí: fuera las
// que no llevan a otro equipo (sin especificar, loopback, multicast) y las de
// enlace IPv6 sin la interfaz por la que llegó el anuncio, que les da ámbito.
std::vector<Direccion> utiles(const std::vector<Direccion>& anunciadas, unsigned long ambito_v6);

}  // namespace nexo::descubrimiento
