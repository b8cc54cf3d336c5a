#pragma once
// El simulador: corre una aplicación (o un solo elemento) a un tamaño y una
// escala, sin ventana, con una hora que solo avanza cuando se le pide.
// Encuentra controles por su texto o su id, mueve el ratón, pulsa, escribe,
// pulsa teclas y desplaza; deja leer los mensajes y hace capturas con el
// renderizador que se le dé.

#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "telar/aplicacion.hpp"

namespace telar {

struct Hallado {
  std::string tipo;
  std::optional<std::string> id;
  std::string texto;
  Rectangulo limites;
  Punto centro() const { return {limites.x + limites.ancho / 2, limites.y + limites.alto / 2}; }
};

class Simulador final : public Plataforma {
 public:
  Simulador(Aplicacion& app, escritura::Motor& motor, Tamano tamano, float escala = 1);
  ~Simulador() override;

  // Buscar: el primero con ese texto exacto (o ese id) en el orden del árbol,
  // las superposiciones al final.
  std::optional<Hallado> por_texto(std::string_view texto);
  std::optional<Hallado> por_id(std::string_view id);
  std::vector<Hallado> todos();

  void mover(Punto p);
  void clic(Punto p, BotonRaton b = BotonRaton::Izquierdo);
  // Mueve el ratón al centro del control con ese texto y pulsa; falso si no
  // lo hay.
  bool clic_en(std::string_view texto);
  void pulsar(Punto p);
  void soltar(Punto p);
  void escribir(std::string_view texto);
  void tecla(Tecla t, Modificadores m = {});
  void componer(std::string texto, std::int32_t cursor = 0);
  void rueda(Punto p, float lineas);

  // Los sucesos de `f` llegan seguidos, como una cola de la ventana: se
  // dibuja una vez al final, no tras cada uno.
  void rafaga(const std::function<void()>& f);

  // Avanza la hora del simulador y atiende lo que venza.
  void avanzar(std::chrono::milliseconds ms);
  // Espera (con un tope) a que terminen las tareas y atiende sus mensajes.
  bool esperar_tareas(std::chrono::milliseconds tope = std::chrono::seconds(10));

  const std::vector<Mensaje>& mensajes() const { return interfaz_->historial(); }
  template <class M>
  std::vector<M> mensajes_de() const {
    std::vector<M> r;
    for (const auto& m : mensajes())
      if (const M* v = std::any_cast<M>(&m)) r.push_back(*v);
    return r;
  }

  // El cuadro como bytes R, G, B, A por píxel.
  std::vector<std::uint8_t> captura(dibujo::Renderizador& r);
  dibujo::Vista vista() const;
  Interfaz& interfaz() { return *interfaz_; }
  // Dibuja tras cada suceso en ese renderizador (nulo: en uno que solo
  // guarda las capas).
  void usar_renderizador(dibujo::Renderizador* r);

  // Plataforma
  std::string leer_portapapeles() override { return portapapeles; }
  void escribir_portapapeles(std::string t) override { portapapeles = std::move(t); }
  void redimensionar(Tamano t) override;
  void entrada_de_texto(std::optional<Rectangulo> area) override { area_ime = area; }
  Instante ahora() override { return ahora_; }
  void despertar() override {}
  std::unique_ptr<SeguidorEsquema> seguir_esquema(std::function<void(EsquemaColor)> al_cambiar) override {
    return seguidor_esquema ? seguidor_esquema(std::move(al_cambiar)) : nullptr;
  }

  std::string portapapeles;
  std::optional<Rectangulo> area_ime;
  // De dónde sigue el simulador el esquema del sistema (una prueba le da el
  // de un bus o un registro propios); sin nada, no lo sigue. Se arranca en
  // la vuelta siguiente del bucle (avanzar).
  std::function<std::unique_ptr<SeguidorEsquema>(std::function<void(EsquemaColor)>)> seguidor_esquema;

 private:
  void suceso(const Evento& e);
  void dibujar_si_hace_falta();
  Instante ahora_;
  Punto raton_{};
  std::unique_ptr<dibujo::Renderizador> nulo_;
  bool en_rafaga_ = false;
  dibujo::Renderizador* renderizador_ = nullptr;
  std::unique_ptr<Interfaz> interfaz_;
};

// Una aplicación de un solo elemento: la vista lo construye y la
// actualización solo guarda los mensajes (en el historial del simulador).
class AplicacionElemento final : public Aplicacion {
 public:
  explicit AplicacionElemento(std::function<Elemento()> vista, Tema tema = Tema::claro())
      : vista_(std::move(vista)), tema_(std::move(tema)) {}
  Tarea actualizar(Mensaje) override { return {}; }
  Elemento vista() override { return vista_(); }
  Tema tema() override { return tema_; }

 private:
  std::function<Elemento()> vista_;
  Tema tema_;
};

}  // namespace telar
