#pragma once
// Un gestor de servicios en memoria, para probar el cliente sin el SCM: los
// servicios tardan en pararse lo que se les diga (o nunca), medido en el
// reloj del runtime del cliente, que en las pruebas es el virtual y avanza
// solo cuando el cliente duerme.

#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "tavro_windows/control_servicio.hpp"

namespace tavro::windows::servicio {

struct ServicioModelo {
  std::uint32_t estado = 1;      // DETENIDO
  std::uint32_t espera_ms = 0;   // la pista que informa mientras se para
  // Cuánto tarda en pararse; nada: se queda en PARADA_PENDIENTE.
  std::optional<std::chrono::milliseconds> tarda_en_parar = std::chrono::milliseconds(0);
  std::vector<std::vector<std::u16string>> arranques;
  std::vector<Configuracion> configuracion;
};

class ModeloDeServicios final : public ControlDeServicios {
 public:
  // `reloj`: el del runtime del cliente (en las pruebas, el virtual).
  explicit ModeloDeServicios(const kit::Reloj& reloj) : reloj_(reloj) {}

  // Las esperas del cliente entre una petición o consulta y la siguiente.
  std::vector<std::chrono::milliseconds> suenos() const;
  void olvidar_suenos();

  ServicioModelo& registrar(const std::string& nombre);
  ServicioModelo* servicio(const std::string& nombre);
  // El gestor niega el acceso (error 5) a quien lo abre.
  void negar_acceso(bool si) { negar_ = si; }
  std::size_t manejadores_abiertos() const;

  Resultado<ManejadorServicio> abrir_gestor() override;
  Resultado<ManejadorServicio> abrir_servicio(ManejadorServicio gestor, const std::u16string& nombre,
                                              std::uint32_t acceso) override;
  void cerrar(ManejadorServicio manejador) override;
  Hecho iniciar(ManejadorServicio servicio, const std::vector<std::u16string>& argumentos) override;
  Resultado<EstadoDelServicio> pedir_parada(ManejadorServicio servicio) override;
  Resultado<EstadoDelServicio> consultar(ManejadorServicio servicio) override;
  Hecho borrar(ManejadorServicio servicio) override;
  Hecho configurar(ManejadorServicio servicio, const Configuracion& c) override;

 private:
  ServicioModelo* de(ManejadorServicio h);
  void avanzar(ServicioModelo& s);

  void sondeado();

  const kit::Reloj& reloj_;
  std::vector<kit::Instante> sondeos_;
  mutable std::mutex m_;
  bool negar_ = false;
  std::map<std::u16string, ServicioModelo> servicios_;
  std::map<ManejadorServicio, std::u16string> abiertos_;  // vacío: el gestor
  std::map<std::u16string, kit::Instante> parada_en_;
  ManejadorServicio siguiente_ = 1;
};

}  // namespace tavro::windows::servicio
