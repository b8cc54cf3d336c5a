#pragma once
// Procesos de red de verdad, cada uno en su espacio de red, para las pruebas
// que miran lo que solo se ve con el programa entero: el lanzamiento aislado
// (cuenta sin privilegios, espacios de nombres, seccomp), el endpoint sobre
// una interfaz que no es loopback y el canal y la tubería de paquetes reales.
//
// La prueba hace de monitor: lanza cada proceso con `sandbox::lanzar` desde
// dentro del espacio de su miembro, le da su estado, su llave y las pistas de
// los demás, escribe y lee la tubería de paquetes en crudo y guarda, como el
// monitor, el estado inicial más los lotes que el proceso le avisa.
//
// La topología: un espacio «centro» con un puente, y cada miembro con un par
// veth hacia él (10.77.0.x/24 y fd77::x/64). Todo se borra al terminar la
// prueba, también cuando falla.

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "canal/tuberia_asincrona.hpp"
#include "identidad/estado.hpp"
#include "identidad/pruebas/red_de_prueba.hpp"
#include "kit/runtime.hpp"
#include "proto/interno.hpp"
#include "tavro/direccion_ip.hpp"
#include "tavro_pruebas/espacio_de_red.hpp"
#include "windows/sandbox/proceso_red.hpp"

namespace tavro::red::espacios {

using namespace std::chrono_literals;
using Bytes = std::vector<std::uint8_t>;
using identidad::prueba::Llaves;

// El puerto de cada proceso de red, el mismo en todos: cada uno tiene su espacio.
inline constexpr std::uint16_t PUERTO = 41641;

// Los programas que se lanzan: el de verdad y el mismo papel de red con
// plazos cortos (ayudante/red_con_plazos.cpp), para lo que depende del
// tiempo; este, también sin el plano de control (que retiene los enlaces con
// sus vecinos), para ver el camino de los datos solo.
enum class Programa { tavro, con_plazos, solo_datos };
// El nombre de interfaz con que el ayudante sabe que no debe enganchar el plano de control.
inline constexpr const char* INTERFAZ_SOLO_DATOS = "tavro-datos";

// El hilo que llama entra en el espacio mientras dura, y vuelve al suyo:
// `sandbox::lanzar` crea el hijo desde este hilo, y el hijo se queda en el
// espacio de red que el hilo tenía; un socket abierto dentro se queda allí.
class DentroDe {
 public:
  explicit DentroDe(const pruebas::EspacioDeRed& e);
  ~DentroDe();
  DentroDe(const DentroDe&) = delete;
  DentroDe& operator=(const DentroDe&) = delete;
  bool ok() const { return dentro_; }

 private:
  int propio_;
  bool dentro_ = false;
};

struct Miembro {
  Llaves llaves;
  std::string nombre;
  std::uint32_t ipv4 = 0;  // su dirección IPv4 en la red (la del certificado)
  std::string subyacente;  // su dirección en el puente, "10.77.0.x"
  std::unique_ptr<pruebas::EspacioDeRed> espacio;

  std::optional<sandbox::ProcesoRed> proceso;
  std::shared_ptr<canal::TuberiaAsincrona> tuberia;
  // Lo que guarda el monitor: el estado con que arrancó y cada lote avisado.
  std::optional<identidad::EstadoRed> almacen;
  std::vector<Bytes> recibidos;        // lo que el proceso escribió en su tubería
  std::vector<proto::Aviso> avisos;    // todos los avisos, en orden de llegada
  int lectores = 0;                    // tareas lectoras vivas

  const identidad::Bytes32& id() const { return llaves.publica; }
};

std::uint64_t segundos_de_ahora();

class EnEspacios : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Segundos Unix de ahora: los procesos de red usan el reloj del sistema.
  static std::uint64_t ahora() { return segundos_de_ahora(); }

  Miembro& nuevo(std::uint16_t n, std::string nombre, std::uint32_t ipv4 = 0);

  // Las declaraciones de la red con fechas de hoy.
  proto::Firmado certificado(const Miembro& m, const Llaves& emisor) const;
  proto::Firmado certificado(const Miembro& m) const { return certificado(m, red.raiz); }
  proto::Firmado revocacion(const Llaves& revocada, const Llaves& firmante) const;
  proto::Firmado politica(std::uint64_t version, const Miembro* control = nullptr) const;
  // El estado con el documento y estas declaraciones, construido ahora.
  identidad::EstadoRed estado(std::vector<proto::Firmado> declaraciones) const;

  // Lanza el proceso de red de `m` dentro de su espacio, con `estado` y las
  // pistas de `pistas` (sin ellas, de todos los demás miembros).
  void lanzar(Miembro& m, const identidad::EstadoRed& estado, Programa programa = Programa::tavro,
              std::optional<std::vector<const Miembro*>> pistas = std::nullopt);
  // Cierra su canal y espera a que termine (o lo mata, como el monitor).
  void parar(Miembro& m);

  // Un paquete entero hacia su tubería (largo y bytes).
  void escribir(Miembro& m, const Bytes& paquete);
  // Muchos paquetes en una sola escritura cruda, como un lote de la interfaz.
  void escribir_lote(Miembro& m, const std::vector<Bytes>& paquetes);
  void ordenar(Miembro& m, const proto::Orden& orden);

  // Corre el runtime (y con él los lectores) hasta que `cond` se cumpla o pase `plazo`.
  bool esperar(const std::function<bool()>& cond, std::chrono::milliseconds plazo = 30s);
  // Espera a que `m` reciba `p`.
  bool llega(Miembro& m, const Bytes& p, std::chrono::milliseconds plazo = 30s);
  // Espera a que un paquete de `de` llegue a `a` (reintentando: el primero
  // crea el enlace y puede esperar a la llamada).
  bool enlazados(Miembro& de, Miembro& a);

  // La Situacion que el proceso contesta ahora.
  std::optional<proto::Situacion> situacion(Miembro& m);
  // Las líneas del registro que el relevo de los procesos de red dejó en el
  // registro de la prueba, con `texto` y, si se da, con el id corto de `de`.
  std::vector<std::string> lineas(const std::string& texto, const Miembro* de = nullptr) const;

  DireccionIp ipv6_de(const Miembro& m) const;
  DireccionIp ipv4_de(const Miembro& m) const { return DireccionIp::v4_de_numero(m.ipv4); }

  identidad::prueba::RedDePrueba red;
  std::vector<std::unique_ptr<Miembro>> miembros_;
  std::optional<kit::Runtime> rt_;
  std::unique_ptr<pruebas::EspacioDeRed> centro_;
  std::uint64_t siguiente_situacion_ = 1;
  std::size_t previas_ = 0;
};

}  // namespace tavro::red::espacios
