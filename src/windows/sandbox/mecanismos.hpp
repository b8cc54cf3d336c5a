#pragma once
// Los pasos del lanzamiento que da cada sistema, con la misma forma. En
// Windows: la cuenta LocalService, el perfil AppContainer, el permiso sobre el
// ejecutable, el Job con sus límites y el proceso creado suspendido con su
// lista de atributos. En Linux: una cuenta sin privilegios, espacios de nombres
// de usuario y de montaje con una vista mínima de solo lectura, no_new_privs,
// ninguna capacidad, un filtro seccomp sin procesos nuevos y un pidfd.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "tavro/resultado.hpp"
#include "tavro_windows/cuentas.hpp"
#include "tavro_windows/handle.hpp"
#include "tavro_windows/seguridad.hpp"
#include "windows/sandbox/entorno.hpp"
#include "windows/sandbox/vigia.hpp"

namespace tavro::sandbox {

// La cuenta en que corre el proceso de red: LocalService cuando el lanzador
// es LocalSystem (en Linux, cuando es root: la cuenta propia del proceso de
// red o, si no existe, un uid de reserva); si no, la del propio lanzador.
struct CuentaDelProcesoDeRed {
  windows::Sid sid;
#if defined(_WIN32)
  std::optional<windows::Token> token;  // el de LocalService
#else
  std::uint32_t uid = 0;
  std::uint32_t gid = 0;
  bool cambiar = false;  // el lanzador es root y el hijo pasa a `uid`
#endif
};
Resultado<CuentaDelProcesoDeRed> cuenta_del_proceso_de_red();

// Lo que identifica al proceso de red ante los filtros de salida y la regla
// del cortafuegos: el SID del AppContainer (en Linux, el de la cuenta) y sus
// capacidades.
struct Contenedor {
  windows::Sid paquete;
  std::vector<windows::Sid> capacidades;
};
// "no se pudo preparar el AppContainer del proceso de red" sobre la causa.
Resultado<Contenedor> preparar_contenedor(const std::string& nombre, const CuentaDelProcesoDeRed& cuenta);

// Que el proceso de red pueda leer y ejecutar el binario: en Windows el
// permiso en su DACL; en Linux, que sus bits lo dejen a esa cuenta (se ejecuta
// por un descriptor, así que no hace falta que vea su carpeta).
// "no se pudo dar acceso al binario" sobre la causa.
Hecho dar_acceso_al_binario(const Contenedor& contenedor, const CuentaDelProcesoDeRed& cuenta,
                            const std::string& ejecutable);

// La tubería anónima del registro: su extremo de escritura es la salida de
// errores del hijo. "no se pudo crear la tubería del registro" sobre la causa.
struct TuberiaDeRegistro {
  windows::Handle lectura;
  windows::Handle escritura;
};
Resultado<TuberiaDeRegistro> crear_tuberia_de_registro();

// SystemRoot, SystemDrive, windir, LOCALAPPDATA (el de LocalService si se
// cambia a esa cuenta) y TAVRO_LOG en Windows; solo TAVRO_LOG en Linux.
Resultado<Variables> variables_del_proceso_de_red(const CuentaDelProcesoDeRed& cuenta);

// El Job del proceso (en Linux su pidfd): terminarlo acaba con el proceso, y
// soltarlo también (lo mata si sigue vivo).
class Trabajo {
 public:
  Trabajo() = default;
  explicit Trabajo(windows::Handle handle) : handle_(std::move(handle)) {}
  Trabajo(Trabajo&&) noexcept = default;
  Trabajo& operator=(Trabajo&& otro) noexcept {
    if (this != &otro) {
      cerrar();
      handle_ = std::move(otro.handle_);
      vigilado_ = otro.vigilado_;
    }
    return *this;
  }
  ~Trabajo() { cerrar(); }

  // TerminateJobObject con ese código; en Linux, SIGKILL.
  Hecho terminar(std::uint32_t codigo);
  // Ya hay un hilo que espera al proceso (y en Linux lo recoge).
  void vigilado() { vigilado_ = true; }
  bool valido() const { return handle_.valido(); }
  const windows::Handle& handle() const { return handle_; }
  void cerrar() noexcept;

 private:
  windows::Handle handle_;
  bool vigilado_ = false;
};

// Los extremos del hijo, del lanzador (la creación hace las copias heredables).
struct ExtremosDelHijo {
  const windows::Handle* entrada = nullptr;  // la tubería de paquetes, si la hay
  const windows::Handle* salida = nullptr;   // el canal interno
  const windows::Handle* error = nullptr;    // la tubería del registro
};

struct ProcesoAislado {
  windows::Handle proceso;  // en Linux, un pidfd
  Trabajo trabajo;
  std::uint32_t id = 0;
};

// Crea el proceso de red dentro de su aislamiento: `ejecutable __red`, con
// solo sus tres extremos y su entorno. Si algo falla no queda ningún hijo en
// marcha. "no se pudo lanzar el proceso de red" sobre la causa.
Resultado<ProcesoAislado> crear_proceso_aislado(const CuentaDelProcesoDeRed& cuenta, const Contenedor& contenedor,
                                                const std::string& ejecutable, const ExtremosDelHijo& extremos,
                                                const Variables& variables);

// Una copia del handle del proceso para el hilo que lo espera.
Resultado<windows::Handle> copia_para_esperar(const windows::Handle& proceso);
// El cuerpo del hilo "tavro-espera-red": espera sin límite a que el proceso
// termine, lee cómo terminó, cierra su handle, lo publica y suelta la vigía.
void hilo_de_espera(windows::Handle proceso, EmisorDeSalida salida);

// La ruta del ejecutable que corre.
Resultado<std::string> ruta_del_ejecutable();

// Dentro del proceso de red, antes de comprobar el aislamiento: lo que el
// propio proceso cierra sobre lo que le dio el lanzador (en Linux, que ya no
// pueda ejecutar nada ni se le pueda leer la memoria; en Windows nada).
Hecho cerrar_aislamiento();
// La línea del registro del proceso aislado: en Windows "proceso de red
// aislado (AppContainer LPAC, Job sin hijos, sin win32k ni código dinámico)";
// en Linux, lo que de verdad le dio el sistema.
std::string descripcion_del_aislamiento();

}  // namespace tavro::sandbox
