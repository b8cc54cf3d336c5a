#include "consola/panel.hpp"

#include <atomic>
#include <mutex>
#include <optional>

#include "proto/trama.hpp"

namespace tavro::consola {

namespace {

// Celdas del proceso: se escriben una vez al arrancar y luego solo se leen.
std::optional<windows::TuberiasDelPanel> g_tuberias;
std::atomic<bool> g_conectado{false};
std::optional<windows::Handle> g_reservada;
std::optional<windows::Handle> g_nulo;  // el que ocupa la salida estándar
std::atomic<bool> g_modo_panel{false};
std::mutex cerrojo_tramas;

bool identificador_valido(std::string_view id) {
  if (id.size() != 32) return false;
  for (char c : id)
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  return true;
}

Hecho conectar(std::string_view argumento) {
  if (argumento.size() != PREFIJO_TUBERIAS.size() + 32 ||
      !identificador_valido(argumento.substr(PREFIJO_TUBERIAS.size())))
    return Error::mensaje("identificador de tuberías del panel inválido", Categoria::entrada_invalida);
  const auto id = argumento.substr(PREFIJO_TUBERIAS.size());
  // Si una no se abre, las ya abiertas se cierran al salir de aquí.
  TAVRO_PROBAR(windows::Handle entrada, windows::abrir_tuberia_del_panel(id, 'e'));
  TAVRO_PROBAR(windows::Handle salida, windows::abrir_tuberia_del_panel(id, 's'));
  TAVRO_PROBAR(windows::Handle error, windows::abrir_tuberia_del_panel(id, 'r'));
  if (g_tuberias) return Error::mensaje("el panel ya está conectado", Categoria::otra);
  g_tuberias = windows::TuberiasDelPanel{std::move(entrada), std::move(salida), std::move(error)};
  TAVRO_COMPROBAR(detalle::fijar_estandar(windows::Estandar::entrada, g_tuberias->entrada));
  TAVRO_COMPROBAR(detalle::fijar_estandar(windows::Estandar::salida, g_tuberias->salida));
  TAVRO_COMPROBAR(detalle::fijar_estandar(windows::Estandar::error, g_tuberias->error));
  g_conectado.store(true, std::memory_order_release);
  return {};
}

Hecho apartar() {
  TAVRO_PROBAR(windows::Handle copia, detalle::duplicar_salida_estandar());
  if (!g_nulo) {
    TAVRO_PROBAR(windows::Handle nulo, detalle::abrir_dispositivo_nulo());
    g_nulo = std::move(nulo);
  }
  TAVRO_COMPROBAR(detalle::fijar_estandar(windows::Estandar::salida, *g_nulo));
  // La primera reservada se queda; el duplicado nuevo se cierra.
  if (!g_reservada) g_reservada = std::move(copia);
  g_modo_panel.store(true, std::memory_order_release);
  return {};
}

}  // namespace

Hecho conectar_tuberias_del_panel(std::string_view argumento) {
  return conectar(argumento).contexto("no se pudo conectar con el panel");
}

bool panel_conectado() { return g_conectado.load(std::memory_order_acquire); }

Hecho apartar_salida_estandar() {
  // Lo que ya hubiera en la salida va antes que nada de las tramas.
  TAVRO_COMPROBAR(detalle::vaciar_salida_estandar());
  return apartar().contexto("no se pudo apartar stdout");
}

bool en_modo_panel() { return g_modo_panel.load(std::memory_order_acquire); }

void escribir_salida_panel(const proto::SalidaPanel& salida) {
  if (!en_modo_panel()) return;
  // La trama entera en memoria primero: un cuerpo demasiado grande lleva el
  // mayor largo de 32 bits, como en el escritor de tramas.
  const proto::Bytes trama = proto::codificar_trama(salida);
  std::lock_guard cerrojo(cerrojo_tramas);
  std::span<const std::uint8_t> resto(trama);
  while (!resto.empty()) {
    auto n = detalle::escribir_en(*g_reservada, resto);
    if (!n.ok() || *n == 0) return;  // el panel verá una trama corta o ninguna
    resto = resto.subspan(*n);
  }
}

}  // namespace tavro::consola
