#pragma once
// La pasarela de los recursos de la red: qué recursos sirve este equipo, qué
// interfaces necesitarían reenvío IPv4, y el apunte de las interfaces en que
// este programa encendió el reenvío, para volver a dejarlas como estaban al
// parar (o en el arranque siguiente, si el servicio acabó sin parar).
//
// El monitor es su único dueño y la llama desde su tarea, una vez tras otra:
// `calcular`, la política de acceso con el resultado y, si se aplicó,
// `activar_reenvio`; al parar, el destructor lo deshace todo.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "identidad/bytes.hpp"
#include "identidad/estado.hpp"
#include "pasarela/reenvio.hpp"

namespace tavro::pasarela {

// El archivo de apunte, dentro de la carpeta de datos.
inline constexpr const char* NOMBRE_APUNTE = "reenvio-activado";

// Un recurso que sirve este equipo y las interfaces que necesitan reenvío para él.
struct EntradaPasarela {
  identidad::Bytes32 id{};
  std::vector<std::string> interfaces;
  friend bool operator==(const EntradaPasarela&, const EntradaPasarela&) = default;
};

// Un grupo de reglas de reenvío: la interfaz de salida y las direcciones IPv4
// de la red que salen por ella.
struct ReenvioPasarela {
  std::string interfaz;
  std::vector<std::uint32_t> destinos;
  friend bool operator==(const ReenvioPasarela&, const ReenvioPasarela&) = default;
};

// Lo que la política de acceso copia en su plan y compara: un cambio aquí
// obliga a reescribir los filtros enteros.
struct PlanPasarela {
  std::vector<ReenvioPasarela> reenvios;
  std::vector<std::string> interfaces;  // las deseadas menos la del túnel, en orden
  friend bool operator==(const PlanPasarela&, const PlanPasarela&) = default;
};

// Las interfaces que necesitan reenvío para servir un recurso. El programa no
// las busca en ningún sistema (así nunca pide encender nada): la función por
// omisión no da ninguna.
using InterfacesDeRecurso = std::function<std::vector<std::string>(const identidad::RecursoVigente&)>;

class Pasarela {
 public:
  Pasarela(std::string interfaz, std::filesystem::path ruta_apunte,
           ConmutadorReenvio& conmutador = conmutador_del_sistema(), InterfacesDeRecurso interfaces = {});
  // Vuelve a dejar cada interfaz encendida como estaba y borra el apunte.
  ~Pasarela();
  Pasarela(const Pasarela&) = delete;
  Pasarela& operator=(const Pasarela&) = delete;

  // Los recursos que sirve `equipo` en `ahora`; apaga lo que ya no hace falta.
  PlanPasarela calcular(const identidad::EstadoRed& estado, const identidad::Bytes32& equipo, std::uint64_t ahora);
  // Enciende el reenvío de las interfaces deseadas que aún no lo tienen; el
  // apunte las guarda antes de tocar ninguna.
  void activar_reenvio();
  // Escribe `activadas` en el apunte, o lo borra si no hay ninguna.
  void apuntar_reenvio();

  const std::vector<EntradaPasarela>& entradas() const { return entradas_; }
  const std::set<std::string>& activadas() const { return activadas_; }
  const std::set<std::string>& deseadas() const { return deseadas_; }
  const std::filesystem::path& ruta_apunte() const { return ruta_apunte_; }

 private:
  std::string interfaz_;
  std::filesystem::path ruta_apunte_;
  ConmutadorReenvio& conmutador_;
  InterfacesDeRecurso interfaces_de_recurso_;
  std::vector<EntradaPasarela> entradas_;
  std::set<std::string> activadas_;
  std::set<std::string> deseadas_;
};

// Deja el reenvío de una interfaz como estaba (apagado: solo se apuntan las
// que este programa encendió). Un fallo solo se registra.
void restaurar_reenvio(const std::string& interfaz, ConmutadorReenvio& conmutador = conmutador_del_sistema());

// Lo que hace el monitor al arrancar, antes de crear la `Pasarela`: restaura
// cada interfaz del apunte que dejó una ejecución anterior y lo borra. Los
// fallos no se devuelven.
void restaurar_apunte(const std::filesystem::path& ruta_apunte, ConmutadorReenvio& conmutador = conmutador_del_sistema());

}  // namespace tavro::pasarela
