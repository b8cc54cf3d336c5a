#pragma once
// Solo para pruebas y bancos: el entorno de un plano de control sobre un
// estado en memoria, con relojes que la prueba mueve y todo lo que el plano
// manda al resto del proceso apuntado para mirarlo.

#include <array>
#include <map>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "identidad/estado.hpp"
#include "kit/cola.hpp"
#include "tunel/control/entorno.hpp"

namespace tavro::control {

class EntornoModelo final : public Entorno {
 public:
  EntornoModelo(kit::Ejecutor ejecutor, identidad::EstadoRed estado, std::array<std::uint8_t, 32> semilla,
                std::uint64_t epoca, std::uint64_t ahora_unix);

  Id equipo() const override { return equipo_; }
  Id id_red() const override { return estado.id_red(); }
  std::uint64_t epoca() const override { return epoca_; }
  kit::Ejecutor ejecutor() override { return ejecutor_; }

  std::shared_ptr<const merkle::Hojas> hojas_merkle() override;
  bool aplicar_lote(std::vector<proto::Firmado> lote, const Procedencia& de) override;
  void actualizar_tabla_equipos() override { ++tablas_actualizadas; }
  AjustesDeControl ajustes_de_control() override;
  void anotar_evento(const proto::Evento& evento) override;
  void ofrecer_evento(proto::Evento evento) override { ofrecidos.push_back(std::move(evento)); }
  proto::Info info_propia() override { return info; }
  std::uint64_t azar() override { return siguiente_azar++; }

  // Los dos relojes siguen al del runtime (virtual en las pruebas), más lo
  // que la prueba los adelante.
  std::uint64_t segundos_unix() override;
  kit::Instante monotono() override { return kit::ahora(ejecutor_) + adelanto; }
  proto::Firmado firmar(std::uint32_t tipo, proto::Bytes cuerpo) override;

  bool guardar_info(const Id& par, const proto::Info& i) override;
  bool tiene_vista(const Id& par) override { return vistas.count(par) > 0; }
  std::vector<std::pair<Id, Conexion>> conexiones_vivas() override;

  void asegurar_enlace(const Id& par) override { enlaces_asegurados.push_back(par); }
  bool enviar_por_enlace(const Id& par, proto::Mensaje mensaje) override;
  std::unique_ptr<ColaDeConsultas> consultas_de(const Id& par) override;

  kit::Tarea<bool> avisar(proto::Aviso aviso) override {
    avisos.push_back(std::move(aviso));
    co_return true;
  }

  // Una conexión viva con un par, con su vista; sus consultas de eco las
  // contesta una tarea de enlace de prueba que corre `pedir` por ella.
  void conectar(const Id& par, Conexion conexion);

  // --- El estado y lo que la prueba mira o cambia ---
  identidad::EstadoRed estado;
  std::uint64_t unix;  // la hora Unix al crearse
  kit::Duracion adelanto{0};
  std::uint64_t siguiente_azar = 0;
  proto::Info info;
  // Reenviar por todas las conexiones lo que cambió el estado, como las tareas de enlace.
  bool propagar = false;
  std::map<Id, std::optional<proto::Info>> vistas;
  std::map<Id, Conexion> conexiones;
  std::map<Id, kit::Emisor<Consulta>> consultas;
  std::vector<proto::Evento> anotados;
  std::vector<proto::Evento> ofrecidos;
  std::vector<proto::Aviso> avisos;
  std::vector<Procedencia> lotes;  // la procedencia de cada lote que cambió algo
  std::vector<Id> enlaces_asegurados;
  std::vector<std::pair<Id, proto::Mensaje>> por_enlace;
  std::size_t tablas_actualizadas = 0;
  bool enlace_lleno = false;

 private:
  kit::Ejecutor ejecutor_;
  std::array<std::uint8_t, 32> semilla_;
  Id equipo_;
  std::uint64_t epoca_;
  std::shared_ptr<const merkle::Hojas> hojas_;
  kit::Instante creado_;
};

}  // namespace tavro::control
