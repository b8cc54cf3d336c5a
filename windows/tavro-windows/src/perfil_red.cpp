/*
 * Keeps one adapter's network in the private category, reacting to network events until stopped.
 * VigilantePerfil::arrancar starts a thread that enters the network list, subscribes, makes a
 * first attempt and then waits. Later events reach ReceptorEventosRed, which repeats the attempt.
 * The callback hears about errors and actual changes, not about attempts that found nothing to do.
 */
#include "tavro_windows/perfil_red.hpp"

#include "tavro_windows/hilo.hpp"

namespace tavro::windows {

// Walks the connections until one belongs to the adapter. A missing connection is not an error,
// because a later event can trigger another attempt.
Resultado<Intento> poner_perfil_privado(GestorDeRedes& gestor, const GuidAdaptador& adaptador) {
  TAVRO_PROBAR(auto lista, gestor.conexiones());
  while (true) {
    TAVRO_PROBAR(auto conexion, lista->siguiente());
    if (!conexion) return Intento::sin_cambio;  // el adaptador aún no tiene conexión
    TAVRO_PROBAR(const auto suyo, conexion->adaptador());
    if (!(suyo == adaptador)) continue;
    // Solo cuenta la primera conexión del adaptador.
    TAVRO_PROBAR(const auto categoria, conexion->categoria());
    if (categoria == CATEGORIA_PRIVADA) return Intento::sin_cambio;
    TAVRO_COMPROBAR(conexion->poner_categoria(CATEGORIA_PRIVADA));
    return Intento::cambiado;
  }
}

void ReceptorEventosRed::al_cambiar() {
  // Each event gets its own manager instead of sharing the one owned by the watching thread.
  auto gestor = lista_.nuevo_gestor();
  if (!gestor.ok()) {
    informe_(std::move(gestor).error());
    return;
  }
  auto r = poner_perfil_privado(**gestor, adaptador_);
  if (!r.ok()) informe_(std::move(r).error());
  else if (*r == Intento::cambiado) informe_(Hecho{});
}

void vigilar_perfil_de_red(ListaDeRedes& lista, interno::Emisor<Hecho> inicio, interno::Receptor<Nada> parada,
                           InformePerfil informe, GuidAdaptador adaptador) {
  if (auto r = lista.entrar(); !r.ok()) {
    // The callback is dropped before the failure is sent, so this thread no longer holds it when
    // the starter wakes. salir is not called because entrar did not succeed.
    informe = nullptr;
    inicio.enviar(std::move(r));
    return;
  }
  {
    auto creado = lista.nuevo_gestor();
    if (!creado.ok()) {
      lista.salir();
      informe = nullptr;
      inicio.enviar(std::move(creado).error());
      return;
    }
    std::unique_ptr<GestorDeRedes> gestor = std::move(*creado);
    auto receptor = std::make_shared<ReceptorEventosRed>(lista, informe, adaptador);
    // Subscribing before the first attempt leaves no gap in which a change could go unnoticed.
    auto suscripcion = lista.suscribir(*gestor, receptor);
    if (!suscripcion.ok()) {
      receptor.reset();
      gestor.reset();  // lo de COM se suelta antes de dejar el apartamento
      lista.salir();
      informe = nullptr;
      inicio.enviar(std::move(suscripcion).error());
      return;
    }
    auto r = poner_perfil_privado(*gestor, adaptador);
    // A failed first attempt is only reported; the watcher still starts and later events retry.
    if (!r.ok()) informe(std::move(r).error());
    else if (*r == Intento::cambiado) informe(Hecho{});
    inicio.enviar(Hecho{});
    inicio.soltar();
    parada.recibir();  // un mensaje o el emisor soltado
    // La suscripción (Unadvise) y el gestor se sueltan aquí, antes de dejar COM.
  }
  lista.salir();
}

// Blocks until the thread reports that it is subscribed and has made its first attempt, or has
// failed. On failure, destroying v joins the thread. lista is held by reference and must outlive
// the watcher.
Resultado<std::unique_ptr<VigilantePerfil>> VigilantePerfil::arrancar(ListaDeRedes& lista, InformePerfil informe,
                                                                       GuidAdaptador adaptador) {
  auto [emisor_inicio, receptor_inicio] = interno::canal<Hecho>();
  auto [emisor_parada, receptor_parada] = interno::canal<Nada>();
  std::unique_ptr<VigilantePerfil> v(new VigilantePerfil());
  v->parada_ = std::move(emisor_parada);
  v->hilo_ = std::thread([&lista, informe = std::move(informe), adaptador, inicio = std::move(emisor_inicio),
                          parada = std::move(receptor_parada)]() mutable {
    nombrar_hilo_actual("tavro-perfil-red");
    vigilar_perfil_de_red(lista, std::move(inicio), std::move(parada), std::move(informe), adaptador);
  });
  auto primero = receptor_inicio.recibir();
  if (!primero) return Error::mensaje("el hilo del perfil de red terminó sin empezar");
  if (!primero->ok()) return std::move(*primero).error();
  return v;
}

VigilantePerfil::~VigilantePerfil() {
  // Releasing the sender wakes parada.recibir; joining first would wait forever.
  parada_.soltar();
  if (hilo_.joinable()) hilo_.join();
}

}  // namespace tavro::windows
