#pragma once
// El vigilante del perfil de red: pone en la categoría privada la red de la
// interfaz virtual, enseguida y tras cada evento de red, para que el
// cortafuegos le aplique el perfil privado. `ListaDeRedes` es el Network List
// Manager de Windows por COM, en Linux una lista sin categorías (toda red
// cuenta como privada) y en las pruebas un modelo.

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <thread>

#include "tavro/resultado.hpp"
#include "tavro_windows/canal_hilos.hpp"

namespace tavro::windows {

struct GuidAdaptador {
  std::array<std::uint8_t, 16> bytes{};  // el GUID tal como está en memoria
  friend bool operator==(const GuidAdaptador&, const GuidAdaptador&) = default;
};

inline constexpr std::uint32_t CATEGORIA_PUBLICA = 0;   // NLM_NETWORK_CATEGORY_PUBLIC
inline constexpr std::uint32_t CATEGORIA_PRIVADA = 1;   // NLM_NETWORK_CATEGORY_PRIVATE
inline constexpr std::uint32_t CATEGORIA_DOMINIO = 2;   // NLM_NETWORK_CATEGORY_DOMAIN_AUTHENTICATED

// INetworkConnection con su INetwork.
class ConexionDeRed {
 public:
  virtual ~ConexionDeRed() = default;
  virtual Resultado<GuidAdaptador> adaptador() = 0;          // GetAdapterId
  virtual Resultado<std::uint32_t> categoria() = 0;          // GetNetwork y GetCategory
  virtual Hecho poner_categoria(std::uint32_t categoria) = 0; // GetNetwork y SetCategory
};

// IEnumNetworkConnections: nada al final de la lista.
class ConexionesDeRed {
 public:
  virtual ~ConexionesDeRed() = default;
  virtual Resultado<std::unique_ptr<ConexionDeRed>> siguiente() = 0;
};

// INetworkListManager.
class GestorDeRedes {
 public:
  virtual ~GestorDeRedes() = default;
  virtual Resultado<std::unique_ptr<ConexionesDeRed>> conexiones() = 0;  // GetNetworkConnections
};

// Lo que avisa de un intento: éxito (se cambió a privada) o el error.
using InformePerfil = std::function<void(const Hecho&)>;

class ListaDeRedes;

// El receptor de INetworkEvents: cada aviso de red añadida, de conectividad o
// de propiedades intenta de nuevo con un gestor propio.
class ReceptorEventosRed {
 public:
  ReceptorEventosRed(ListaDeRedes& lista, InformePerfil informe, GuidAdaptador adaptador)
      : lista_(lista), informe_(std::move(informe)), adaptador_(adaptador) {}
  void al_cambiar();

 private:
  ListaDeRedes& lista_;
  InformePerfil informe_;
  GuidAdaptador adaptador_;
};

class SuscripcionRedes {
 public:
  virtual ~SuscripcionRedes() = default;  // Unadvise (sus fallos se ignoran)
};

class ListaDeRedes {
 public:
  virtual ~ListaDeRedes() = default;
  virtual Hecho entrar() = 0;  // CoInitializeEx multihilo en el hilo que llama
  virtual void salir() = 0;    // CoUninitialize
  virtual Resultado<std::unique_ptr<GestorDeRedes>> nuevo_gestor() = 0;
  // IConnectionPointContainer, FindConnectionPoint(INetworkEvents) y Advise.
  virtual Resultado<std::unique_ptr<SuscripcionRedes>> suscribir(GestorDeRedes& gestor,
                                                                 std::shared_ptr<ReceptorEventosRed> receptor) = 0;
};

ListaDeRedes& lista_de_redes_del_sistema();

enum class Intento : std::uint8_t { cambiado, sin_cambio };
Resultado<Intento> poner_perfil_privado(GestorDeRedes& gestor, const GuidAdaptador& adaptador);

struct Nada {};
// Corre el vigilante en el hilo que llama hasta que llega algo por `parada`
// o se suelta su emisor. Por `inicio` manda un solo resultado: éxito cuando ya
// escucha, o el error que le impidió empezar.
void vigilar_perfil_de_red(ListaDeRedes& lista, interno::Emisor<Hecho> inicio, interno::Receptor<Nada> parada,
                           InformePerfil informe, GuidAdaptador adaptador);

// El hilo "tavro-perfil-red" con su vigilante; destruirlo lo para y lo espera.
class VigilantePerfil {
 public:
  // Espera el mensaje de inicio: el error del vigilante, o "el hilo del perfil
  // de red terminó sin empezar" si el hilo acabó sin mandarlo.
  static Resultado<std::unique_ptr<VigilantePerfil>> arrancar(ListaDeRedes& lista, InformePerfil informe,
                                                              GuidAdaptador adaptador);
  ~VigilantePerfil();

 private:
  VigilantePerfil() = default;
  interno::Emisor<Nada> parada_;
  std::thread hilo_;
};

}  // namespace tavro::windows
