#pragma once
// Motor de filtrado en memoria: la semántica de referencia de `PlataformaWfp`
// y la herramienta de las pruebas. Guarda sesiones, subcapas, ids y
// transacciones con vuelta atrás; `clasificar` arbitra como el motor real (en
// cada subcapa decide el filtro que coincide de más peso; un bloqueo en
// cualquier subcapa gana) y lanza los eventos de rechazo. Puede hacer fallar
// la n-ésima apertura, inicio, alta, baja, confirmación o aborto. La máquina
// de estados de las transacciones y los textos de error son los de los
// motores reales (wfp.hpp, wfp_errores.hpp).

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "tavro_windows/wfp.hpp"

namespace tavro::windows {

// Un paquete (o intento de conexión) presentado a una capa.
struct PaqueteModelo {
  CapaWfp capa = CapaWfp::EntradaV4;
  // Entrada: la interfaz de llegada; salida: la de partida; reenvío: la de llegada.
  std::uint64_t interfaz_local = 0;
  std::uint64_t interfaz_reenvio = 0;  // solo en reenvío: la de salida
  DireccionIp remota;
  std::uint8_t protocolo = 0;
  std::optional<std::uint16_t> puerto_local;   // solo protocolos con puertos
  std::optional<std::uint16_t> puerto_remoto;
  Sid paquete;  // el del programa que conecta (salida)
};

enum class Veredicto : std::uint8_t { permitir, bloquear, sin_coincidencia };

struct Clasificacion {
  Veredicto veredicto = Veredicto::sin_coincidencia;
  std::optional<std::uint64_t> filtro;  // el que decidió (el bloqueo, si lo hubo)
  friend bool operator==(const Clasificacion&, const Clasificacion&) = default;
};

struct FiltroInstalado {
  std::uint64_t id = 0;
  TipoSesion subcapa = TipoSesion::politica;
  FiltroWfp filtro;
};

class ModeloWfp final : public PlataformaWfp {
 public:
  enum class Operacion : std::uint8_t { abrir, empezar, anadir, borrar, confirmar, abortar, suscribir };
  // Código del error que devuelven los fallos inyectados (E_FAIL).
  static constexpr std::int64_t CODIGO_FALLO_INYECTADO = 0x80004005;

  ModeloWfp();
  ~ModeloWfp() override;

  Resultado<std::unique_ptr<MotorWfp>> abrir(TipoSesion tipo) override;
  Resultado<std::unique_ptr<SuscripcionRechazos>> suscribir(ManejadorRechazo manejador) override;

  // Arbitra el paquete sobre los filtros confirmados; un bloqueo lanza un
  // evento de rechazo a cada suscriptor (fuera del candado del modelo).
  Clasificacion clasificar(const PaqueteModelo& paquete);

  // La n-ésima llamada (1 es la próxima) a esa operación fallará.
  void inyectar_fallo(Operacion operacion, unsigned n);
  // El id de proceso con que se forman las claves de la subcapa de salidas.
  void poner_proceso(std::uint64_t pid);

  std::vector<FiltroInstalado> filtros() const;  // solo los confirmados
  std::size_t sesiones_abiertas() const;

  struct Estado;

 private:
  std::shared_ptr<Estado> estado_;
};

}  // namespace tavro::windows
