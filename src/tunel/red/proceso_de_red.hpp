#pragma once
// El cuerpo del proceso de red en su papel normal: deriva las direcciones
// del equipo, abre el endpoint, arma el contexto, arranca las tareas de
// fondo y corre el bucle principal hasta que el monitor cierra el canal,
// llega una señal de parada o falla la tubería de paquetes.

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "identidad/estado.hpp"
#include "kit/asio.hpp"
#include "nexo/socket.hpp"
#include "tavro/resultado.hpp"
#include "tavro/secreto.hpp"
#include "tunel/red/conducto.hpp"
#include "tunel/red/contexto.hpp"
#include "tunel/red/endpoint.hpp"

namespace tavro::red {

// Lo que el inicio validado da al papel de red.
struct InicioRedValidado {
  AjustesEndpoint endpoint;
  std::uint16_t puerto = 0;
  std::string interfaz;
  std::map<IdEquipo, std::vector<nexo::Direccion>> pistas;
  identidad::EstadoRed estado;
  Secreto llave;       // la semilla Ed25519 del equipo
  bool ipv4 = false;   // el monitor puso la IPv4 del equipo en la interfaz
};

// Lo que viene del monitor y del sistema. `senales` puede faltar.
struct ExtremosRed {
  std::shared_ptr<ConductoPaquetes> tun;
  std::unique_ptr<ViaMonitor> monitor;
  std::unique_ptr<SenalesDeParada> senales;
};

// Para las pruebas y el plano de control: los plazos, los ganchos, el reloj
// y un aviso con el contexto ya armado.
struct OpcionesRed {
  TiemposRed tiempos;
  GanchosControl ganchos;
  AlmacenRed::Reloj reloj;  // sin él, el reloj del sistema
  std::function<void(const Contexto&)> al_arrancar;
};

// Éxito tras una parada, el fin del canal interno o un fallo al escribirlo;
// el error del arranque o de la tubería de paquetes si no.
kit::Tarea<Hecho> proceso_de_red(InicioRedValidado inicio, ExtremosRed extremos, OpcionesRed opciones = {});

// Las direcciones propias: la IPv6 del equipo y, con `ipv4` y una dirección
// en la tabla de la red, su IPv4.
std::vector<DireccionIp> direcciones_propias(const identidad::EstadoRed& estado, const IdEquipo& equipo, bool ipv4,
                                             std::uint64_t t);

}  // namespace tavro::red
