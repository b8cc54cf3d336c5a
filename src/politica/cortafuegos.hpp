#pragma once
// `Cortafuegos`: aplica la política de acceso en la interfaz del túnel como
// filtros de la plataforma de filtrado (WFP en Windows, nftables en Linux).
// Seis filtros base bloquean toda conexión entrante por el túnel y todo
// reenvío a través de él; encima, un permiso por dirección de origen y
// servicio efectivo. Cuando entre dos aplicaciones solo cambian direcciones,
// añade y quita solo esas; si no, o si eso falla, reescribe la tabla entera.
// Siempre en una transacción: la plataforma nunca tiene media actualización.
//
// El monitor es su único dueño y lo llama desde su tarea: `aplicar_politica`
// al arrancar y tras cada cambio del estado. Al destruirse, la sesión
// dinámica se lleva todos sus filtros, y después se cancela la suscripción a
// los rechazos.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "identidad/bytes.hpp"
#include "identidad/estado.hpp"
#include "pasarela/pasarela.hpp"
#include "politica/plan.hpp"
#include "politica/rechazos.hpp"
#include "tavro_windows/wfp.hpp"

namespace tavro::politica {

// Lo que está instalado tras la última aplicación con éxito.
struct FiltrosAplicados {
  std::vector<std::vector<proto::ServicioRegla>> servicios_por_grupo;
  std::vector<std::uint64_t> ids_base;  // los seis, en el orden en que se añadieron
  std::uint64_t luid = 0;
  // (grupo, origen) → un id por servicio efectivo del grupo, en su orden.
  std::map<std::pair<std::uint64_t, DireccionIp>, std::vector<std::uint64_t>> ids;
};

// Del nombre de la interfaz a su identificador para los filtros.
using ResolverInterfaz = std::function<Resultado<std::uint64_t>(std::string_view alias)>;

class Cortafuegos {
 public:
  Cortafuegos(std::string alias, PoliticaLocal politica_local,
              windows::PlataformaWfp& plataforma = windows::plataforma_wfp_del_sistema(),
              ResolverInterfaz resolver = nullptr, std::shared_ptr<RegistroRechazos> rechazos = nullptr);
  Cortafuegos(const Cortafuegos&) = delete;
  Cortafuegos& operator=(const Cortafuegos&) = delete;

  // Deja instalados los filtros del plan de `equipo` en t. Un error deja los
  // filtros de antes.
  Hecho aplicar_politica(const identidad::EstadoRed& estado, const identidad::Bytes32& equipo, std::uint64_t t,
                         const pasarela::PlanPasarela& pasarela);
  // Reescribe la tabla entera con el plan; `version` es la de la política de la red.
  Hecho aplicar_todo(const PlanCortafuegos& plan, std::optional<std::uint64_t> version);

  // Un filtro del plan como filtro de la plataforma, con la interfaz local primero.
  static Resultado<std::uint64_t> agregar_filtro(windows::SesionWfp& sesion, std::uint64_t luid,
                                                 const plano::FiltroPlan& filtro);

  // El manejador de los eventos de rechazo; nunca falla.
  static void al_rechazar(RegistroRechazos& rechazos, const windows::EventoRechazo& evento);

  // Se suscribe a los eventos de rechazo de la plataforma. Si no puede, lo
  // avisa y el servicio sigue sin contarlos.
  void suscribir_rechazos();
  bool con_suscripcion() const { return suscripcion_ != nullptr; }

  // Para el informe periódico del monitor: los rechazos desde el último
  // informe. Nada sin suscripción.
  std::optional<std::uint64_t> rechazos_nuevos();

  const std::optional<PlanCortafuegos>& plan() const { return plan_; }
  const std::optional<FiltrosAplicados>& aplicado() const { return aplicado_; }
  const std::shared_ptr<RegistroRechazos>& rechazos() const { return rechazos_; }
  std::uint64_t rechazos_contados() const { return rechazos_contados_; }

 private:
  void avisos_del_primer_plan(const identidad::EstadoRed& estado) const;
  Hecho aplicar_cambios(const PlanCortafuegos& viejo, const PlanCortafuegos& nuevo);

  std::string alias_;
  PoliticaLocal politica_local_;
  windows::PlataformaWfp& plataforma_;
  ResolverInterfaz resolver_;
  std::optional<PlanCortafuegos> plan_;
  std::optional<FiltrosAplicados> aplicado_;
  std::shared_ptr<RegistroRechazos> rechazos_;
  std::uint64_t rechazos_contados_ = 0;
  // Se destruyen en orden inverso: primero la sesión (y con ella los
  // filtros), luego la suscripción.
  std::unique_ptr<windows::SuscripcionRechazos> suscripcion_;
  std::optional<windows::SesionWfp> sesion_;
};

}  // namespace tavro::politica
