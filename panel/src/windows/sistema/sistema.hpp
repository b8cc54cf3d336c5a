#pragma once
// El lanzamiento elevado del programa de consola y la espera de su salida:
// las tres tuberías del panel, el arranque con elevación ("runas" en Windows,
// pkexec en Linux), la comprobación de que quien se conecta es el proceso
// lanzado y el hilo que espera a que termine.

#include <cstdint>
#include <memory>
#include <string>
#include <variant>
#include <vector>

#include "kit/asio.hpp"
#include "tavro/canal_entre_hilos.hpp"
#include "tavro/cliente_servicio.hpp"
#include "tavro/error.hpp"
#include "tavro/resultado.hpp"
#include "tavro_windows/handle.hpp"
#include "tavro_windows/tuberia.hpp"

namespace panel::sistema {

// "exit code: 1"; con el bit más alto puesto, en hexadecimal: "exit code: 0xc0000005".
std::string texto_de_estado(std::uint32_t codigo_de_salida);

// Un extremo conectado de una tubería del panel, para leer y escribir en el runtime.
using TuberiaPanel = ::tavro::windows::FlujoTuberia;

// Lo que deja el hilo de espera: el código de salida, o la clase del error
// con que falló la consulta del código.
using ValorDeSalida = ::tavro::ValorOError<std::uint32_t, ::tavro::Categoria>;
// `EsperaDeSalida`: un solo valor del hilo "tavro-panel-espera" al runtime.
using EscritorDeSalida = CanalEntreHilos<ValorDeSalida>::Emisor;
using LectorDeSalida = CanalEntreHilos<ValorDeSalida>::Receptor;
std::pair<EscritorDeSalida, LectorDeSalida> espera_de_salida();

// Una ejecución lanzada y comprobada. Soltarla cierra las tres tuberías; el
// proceso no es suyo (lo tiene el hilo de espera).
struct EjecucionElevada {
  std::unique_ptr<TuberiaPanel> entrada;  // "e": su entrada estándar
  std::unique_ptr<TuberiaPanel> salida;   // "s": tramas `SalidaPanel`
  std::unique_ptr<TuberiaPanel> errores;  // "r": su error estándar
  LectorDeSalida espera;
};

// Crea las tuberías, lanza el programa elevado con "--tuberias=<id>", las
// palabras y "--panel", espera a que se conecte a las tres (o termine) y
// comprueba que es el proceso lanzado. Sin plazo.
kit::Tarea<ResultadoPanel<EjecucionElevada>> lanzar_elevado(const ClienteServicio& cliente,
                                                            std::vector<std::string> palabras);

struct Lanzamiento {
  struct Lanzado {
    ::tavro::windows::Handle proceso;  // Windows: el HANDLE; Linux: un pidfd
    std::uint32_t id = 0;
  };
  struct Denegado {};  // el usuario rechazó la elevación
  struct Fallido {
    ::tavro::Error error;
  };
  std::variant<Lanzado, Denegado, Fallido> valor;
};

// Bloqueante: corre en su propio hilo "tavro-panel".
Lanzamiento ejecutar_como_administrador(const std::string& programa, const std::vector<std::string>& parametros);

// Bloqueante: corre en su propio hilo "tavro-panel-espera"; cierra el proceso
// tras la espera y deja el código (o la clase del error) en la espera.
void esperar_salida(::tavro::windows::Handle proceso, EscritorDeSalida escritor);

// El código de salida; "se perdió la espera" si el hilo se fue sin dejarlo
// (o ya se leyó).
kit::Tarea<::tavro::Resultado<std::uint32_t>> esperar_proceso(LectorDeSalida& espera);

}  // namespace panel::sistema
