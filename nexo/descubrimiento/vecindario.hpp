#pragma once
// El descubrimiento en marcha: los sockets de multicast de enlace, el anuncio
// periódico en cada interfaz, la escucha de los anuncios de los demás y las
// preguntas por un id al llamarlo. Todo corre en el hilo del runtime.

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <vector>

#include <asio/ip/udp.hpp>

#include "comun/cupo.hpp"
#include "descubrimiento/anuncio.hpp"
#include "descubrimiento/interfaces.hpp"
#include "descubrimiento/vecinos.hpp"
#include "kit/cancelable.hpp"
#include "kit/espera.hpp"
#include "kit/temporizador.hpp"
#include "nexo/descubrimiento.hpp"
#include "nexo/id.hpp"
#include "nexo/socket.hpp"
#include "tavro/secreto.hpp"

namespace nexo::descubrimiento {

// Los grupos de multicast: los de «experimentos privados» de enlace, que
// ningún router reenvía fuera del segmento.
inline constexpr const char* GRUPO_V6 = "ff02::114";
inline constexpr const char* GRUPO_V4 = "224.0.0.254";

class Vecindario : public std::enable_shared_from_this<Vecindario> {
 public:
  struct Datos {
    IdEquipo id{};
    tavro::Secreto semilla;
    std::uint16_t puerto4 = 0;  // los del endpoint, 0 si no tiene esa familia
    std::uint16_t puerto6 = 0;
    AjustesDescubrimiento ajustes;
    Avisos avisos;
  };

  // Abre los sockets y empieza a anunciar. Si ninguna familia se puede abrir
  // (el puerto lo tiene otro programa sin compartirlo), el error.
  static tavro::Resultado<std::shared_ptr<Vecindario>> iniciar(const kit::Ejecutor& ejecutor, Datos datos);
  Vecindario(const kit::Ejecutor& ejecutor, Datos datos);

  // Lo que se sabe ahora de `id`.
  std::vector<Direccion> direcciones(const IdEquipo& id) const;
  // Pregunta por `id` en la red y espera a que conteste (o a que venza el
  // plazo de los ajustes): sus direcciones, o ninguna.
  kit::Tarea<kit::Cancelable<std::vector<Direccion>>> buscar(IdEquipo id);
  // Las direcciones directas que este equipo anuncia.
  std::vector<Direccion> propias() const;
  EstadisticasDescubrimiento estadisticas() const { return estadisticas_; }
  void cerrar();

 private:
  kit::Tarea<void> leer(asio::ip::udp::socket& s);
  kit::Tarea<void> ciclo();
  void procesar(const Direccion& origen, std::span<const std::uint8_t> datos);
  void revisar_interfaces();
  void anunciar(Tipo tipo, const Azar& eco);
  void anunciar_en(const InterfazLocal& i, Tipo tipo, const Azar& eco);
  void preguntar(const IdEquipo& id, const Azar& azar);
  void enviar_en(const InterfazLocal& i, std::span<const std::uint8_t> datos);
  std::vector<Direccion> anunciables(const InterfazLocal& i) const;
  bool eco_abierto(const Anuncio& a) const;
  std::uint64_t ahora_ns() const;

  kit::Ejecutor ejecutor_;
  Datos datos_;
  std::optional<asio::ip::udp::socket> s4_, s6_;
  std::vector<InterfazLocal> interfaces_;
  std::set<unsigned long> unidas6_;
  std::set<asio::ip::address_v4> unidas4_;
  Vecinos vecinos_;
  struct Abierta {
    IdEquipo buscado;
    Azar azar;
    kit::Instante vence;
  };
  std::vector<Abierta> abiertas_;
  detalle::CupoPorSegundo cupo_comprobaciones_;
  detalle::CupoPorSegundo cupo_respuestas_;
  detalle::CupoPorSegundo cupo_preguntas_;
  std::map<asio::ip::address, detalle::CupoPorSegundo> cupo_por_origen_;
  kit::ListaEsperas esperas_;
  kit::Temporizador temporizador_;
  EstadisticasDescubrimiento estadisticas_;
  std::uint64_t ultima_marca_ = 0;
  bool aviso_interfaces_ = false;
  bool cerrado_ = false;
};

}  // namespace nexo::descubrimiento
