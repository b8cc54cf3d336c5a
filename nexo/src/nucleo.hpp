#pragma once
// El núcleo del endpoint: sus sockets y el bucle que lee de ellos, el reparto
// de paquetes por id de conexión, los intentos entrantes y la libreta de
// direcciones. Todo corre en el hilo del runtime.

#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "kit/espera.hpp"
#include "nexo/ajustes.hpp"
#include "nexo/endpoint.hpp"
#include "nexo/socket.hpp"
#include "tls.hpp"

namespace nexo::detalle {

class ConexionInterna;

struct IntentoEntrante {
  std::string dcid;
  std::size_t socket = 0;
  Direccion remoto;
  std::vector<std::vector<std::uint8_t>> paquetes;
  bool resuelto = false;
};

class Nucleo : public std::enable_shared_from_this<Nucleo> {
 public:
  Nucleo(kit::Ejecutor ejecutor, Ajustes ajustes);

  tavro::Hecho abrir();
  void cerrar();

  const kit::Ejecutor& ejecutor() const { return ejecutor_; }
  const Ajustes& ajustes() const { return ajustes_; }
  const IdEquipo& id() const { return id_; }
  const Tls& tls() const { return *tls_; }
  bool cerrado() const { return cerrado_; }
  std::vector<std::uint16_t> puertos() const;
  std::optional<std::size_t> socket_para(const Direccion& destino) const;
  Direccion local(std::size_t socket) const { return sockets_[socket]->local(); }

  // Envío de un paquete; false si el socket está lleno (hay que esperar).
  bool enviar(std::size_t socket, const Direccion& destino, std::span<const std::uint8_t> datos);
  bool enviar_lote(std::size_t socket, const Direccion& destino, std::span<const std::uint8_t> datos,
                   std::size_t segmento);
  void esperar_escritura(std::size_t socket, std::weak_ptr<ConexionInterna> conexion);

  void registrar_cid(const std::string& cid, const std::shared_ptr<ConexionInterna>& c);
  void olvidar_cid(const std::string& cid);
  void olvidar(const std::shared_ptr<ConexionInterna>& c);
  void recordar_direccion(const IdEquipo& id, const Direccion& d);
  std::vector<Direccion> direcciones(const IdEquipo& id) const;

  // Intentos entrantes.
  std::shared_ptr<IntentoEntrante> tomar_intento();
  kit::ListaEsperas& esperas_intentos() { return esperas_intentos_; }
  void rechazar(IntentoEntrante& intento);
  tavro::Resultado<std::shared_ptr<ConexionInterna>> aceptar(IntentoEntrante& intento);
  tavro::Resultado<std::shared_ptr<ConexionInterna>> crear_cliente(const IdEquipo& id, const Direccion& destino);
  kit::ListaEsperas& esperas_cierre() { return esperas_cierre_; }
  std::size_t lectores_vivos() const { return lectores_vivos_; }

  // Avisos del transporte: al destino de los ajustes, o a la salida de errores.
  void avisar(std::string_view texto) const;
  EstadisticasEndpoint estadisticas() const { return estadisticas_; }
  // Por qué se cerró el endpoint solo; nada si sigue abierto o lo cerró su dueño.
  const std::optional<tavro::Error>& fallo() const { return fallo_; }

 private:
  kit::Tarea<void> bucle_lectura(std::size_t socket);
  // Tras un fallo al recibir: se avisa, se cuenta y se reabre el socket en el
  // mismo puerto. false si no se pudo o si ya van demasiados seguidos: entonces
  // el endpoint se ha cerrado con el error.
  bool tras_fallo_de_recepcion(std::size_t socket, const tavro::Error& error, std::size_t& seguidos);
  void procesar(std::size_t socket, const Direccion& origen, std::span<const std::uint8_t> datos);

  kit::Ejecutor ejecutor_;
  Ajustes ajustes_;
  IdEquipo id_{};
  std::unique_ptr<Tls> tls_;
  std::vector<std::unique_ptr<SocketDatagramas>> sockets_;
  // Los sockets sustituidos al reabrir: cerrados, pero vivos mientras alguna
  // espera suya pueda seguir pendiente.
  std::vector<std::unique_ptr<SocketDatagramas>> retirados_;
  std::vector<bool> esperando_escritura_;
  std::vector<std::vector<std::weak_ptr<ConexionInterna>>> bloqueadas_;
  std::map<std::string, std::shared_ptr<ConexionInterna>> por_cid_;
  std::set<std::shared_ptr<ConexionInterna>> conexiones_;
  std::map<std::string, std::shared_ptr<IntentoEntrante>> intentos_;
  std::deque<std::shared_ptr<IntentoEntrante>> cola_intentos_;
  std::deque<std::string> rechazados_;
  std::map<IdEquipo, std::vector<Direccion>> libreta_;
  kit::ListaEsperas esperas_intentos_;
  kit::ListaEsperas esperas_cierre_;
  EstadisticasEndpoint estadisticas_;
  std::optional<tavro::Error> fallo_;
  bool cerrado_ = false;
  bool cerrado_fisico_ = false;
  std::size_t lectores_vivos_ = 0;
};

struct AsaEndpoint {
  explicit AsaEndpoint(std::shared_ptr<Nucleo> n) : nucleo(std::move(n)) {}
  ~AsaEndpoint() { nucleo->cerrar(); }
  std::shared_ptr<Nucleo> nucleo;
};

}  // namespace nexo::detalle
