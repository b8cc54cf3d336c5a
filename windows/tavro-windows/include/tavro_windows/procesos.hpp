#pragma once
// Ayudas para lanzar el proceso de red: la cita de los argumentos de una
// línea de órdenes de Windows, las variables de entorno que se le pasan, la
// duplicación de handles y la lista de atributos del proceso.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "tavro/resultado.hpp"
#include "tavro_windows/handle.hpp"

namespace tavro::windows {

// Variables del sistema que hereda el proceso de red, en este orden.
inline constexpr std::string_view VARIABLES_DEL_SISTEMA[] = {"SystemRoot", "SystemDrive", "windir"};

// El argumento tal como debe ir en una línea de órdenes de Windows: igual si
// no está vacío y no tiene blancos ni comillas; si no, entre comillas, con
// las barras invertidas que preceden a una comilla (o al cierre) duplicadas.
std::string citar_argumento(std::string_view argumento);

// Las variables de la lista que están puestas y son texto válido, como
// (nombre, valor) en el orden de la lista.
std::vector<std::pair<std::string, std::string>> variables_heredadas(const std::vector<std::string>& nombres);
// Lo que ve cada sistema de una variable; nada si no está o no es texto válido.
std::optional<std::string> leer_variable(const std::string& nombre);

// Otro handle del proceso con el mismo acceso; heredable si se pide.
Resultado<Handle> duplicar_handle(const Handle& handle, bool heredable);

#if defined(_WIN32)
// Dueño de una PROC_THREAD_ATTRIBUTE_LIST: el lanzador la llena y debe
// vivir más que la creación del proceso que la usa.
class ListaAtributos {
 public:
  // Reserva e inicia una lista para `cuantos` atributos.
  static Resultado<ListaAtributos> iniciar(std::uint32_t cuantos);
  ListaAtributos(ListaAtributos&& otra) noexcept;
  ListaAtributos& operator=(ListaAtributos&& otra) noexcept;
  ListaAtributos(const ListaAtributos&) = delete;
  ListaAtributos& operator=(const ListaAtributos&) = delete;
  ~ListaAtributos() { liberar(); }

  // LPPROC_THREAD_ATTRIBUTE_LIST.
  void* puntero() const { return palabras_.empty() ? nullptr : const_cast<std::uint64_t*>(palabras_.data()); }
  // DeleteProcThreadAttributeList y libera el búfer.
  void liberar() noexcept;

 private:
  ListaAtributos() = default;
  std::vector<std::uint64_t> palabras_;
  bool iniciada_ = false;
};
#endif

}  // namespace tavro::windows
