// La sonda del panel: corre el código del panel (el cliente del servicio, la
// ejecución elevada y el flujo interactivo) desde la línea de órdenes, para
// las pruebas de escenario que lo llevan a pkexec, polkit y un servicio de
// verdad. Escribe una línea por resultado, y nunca la frase.
//
//   sonda-panel pedir estado TUBERIA [SEGUNDOS]
//   sonda-panel pedir ping TUBERIA NOMBRE_DEL_EQUIPO [SEGUNDOS]
//   sonda-panel ejecutar PROGRAMA ARCHIVO_DE_FRASE|- PALABRAS…
//   sonda-panel flujo PROGRAMA ARCHIVO_DE_FRASE|- RESPUESTAS PALABRAS…
//     (RESPUESTAS: una letra s o n por cada aprobación, en orden; "-" ninguna)

#include <cstdio>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>
#include <vector>

#include <asio/experimental/awaitable_operators.hpp>

#include "kit/runtime.hpp"
#include "tavro/ejecutar_elevado.hpp"
#include "tavro/flujo_elevado.hpp"
#include "tavro/hex.hpp"
#include "tavro/pedir.hpp"

namespace {

using panel::ClienteServicio;

// Tries the cases in turn: si gives a pointer when that case is set and null otherwise, so the
// first non-null pointer decides the line. Long contents are cut to their count, as in "Auditoria
// 12". A value of a case that isn't listed here prints "Ninguno", just like an empty one, so a new
// case needs its own line.
std::string describir(const proto::SalidaPanel& s) {
  using T = proto::TipoSalida;
  const auto& v = s.salida;
  if (auto* x = v.si<T::Codigo>()) return "Codigo " + *x;
  if (auto* x = v.si<T::Unido>()) return "Unido " + *x;
  if (auto* x = v.si<T::Fallido>()) return "Fallido " + *x;
  if (auto* x = v.si<T::Terminada>()) return "Terminada " + std::to_string(*x);
  if (auto* x = v.si<T::Redes>()) {
    std::string r = "Redes";
    // An active network carries an asterisk: "casa" active and "taller" not gives "Redes casa*
    // taller".
    for (const auto& red : x->redes) r += " " + red.nombre + (red.activa ? "*" : "");
    return r;
  }
  if (auto* x = v.si<T::Auditoria>()) return "Auditoria " + std::to_string(x->entradas.size());
  if (auto* x = v.si<T::Error>()) return "Error " + std::to_string(x->codigo) + " " + x->mensaje;
  if (auto* x = v.si<T::PorAprobar>()) return "PorAprobar " + x->nombre + " " + x->huella;
  if (auto* x = v.si<T::Huella>()) return "Huella " + *x;
  if (auto* x = v.si<T::Palabras>()) return "Palabras " + std::to_string(x->palabras.size());
  if (auto* x = v.si<T::Registro>()) return "Registro " + std::to_string(x->lineas.size());
  return "Ninguno";
}

// Keeps "no phrase" apart from "empty phrase": "-" gives nullopt, while an empty file, or one that
// can't be opened, gives an empty string. Only line ends at the tail are dropped, so "clave\r\n"
// gives "clave" but spaces stay part of the phrase.
std::optional<std::string> leer_frase(const std::string& archivo) {
  if (archivo == "-") return std::nullopt;
  std::ifstream f(archivo, std::ios::binary);
  std::string frase((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
  while (!frase.empty() && (frase.back() == '\n' || frase.back() == '\r')) frase.pop_back();
  return frase;
}

// Callers fill only the half they use: pedir leaves the program empty, ejecutar and flujo leave
// the pipe empty.
ClienteServicio cliente_de(std::string programa, std::string tuberia) {
  ClienteServicio c;
  c.programa = std::move(programa);
  c.tuberia = std::move(tuberia);
  return c;
}

// Returns 2 for wrong words, 1 when a request fails and 0 when a reply arrived. A ping makes two
// requests, since the service wants the machine's own value and the command line only gives its
// name.
int pedir(kit::Runtime& rt, int argc, char** argv) {
  if (argc < 4) return 2;
  const std::string tipo = argv[2];
  ClienteServicio cliente = cliente_de("", argv[3]);
  proto::PeticionApi peticion;
  std::chrono::nanoseconds plazo = panel::tavro::PLAZO_ESTADO;
  // Index of the optional seconds: 4 after "estado", 5 after "ping" because the machine's name
  // takes place 4.
  int siguiente = 4;
  if (tipo == "estado") {
    peticion.peticion.poner<proto::TipoPeticion::Estado>(true);
  } else if (tipo == "ping" && argc >= 5) {
    // El equipo se busca por nombre en el estado, como hace el panel.
    proto::PeticionApi estado;
    estado.peticion.poner<proto::TipoPeticion::Estado>(true);
    auto r = rt.bloquear(panel::tavro::pedir(estado, panel::tavro::PLAZO_ESTADO, cliente));
    if (!r.ok()) {
      std::cout << "error: " << r.error() << std::endl;
      return 1;
    }
    // Points into r->equipos, so it is valid only inside this branch, while r lives. The loop
    // doesn't stop at a match: with a repeated name the last one wins.
    const proto::EquipoApi* equipo = nullptr;
    for (const auto& e : r->equipos)
      if (e.nombre == argv[4]) equipo = &e;
    if (!equipo) {
      std::cout << "error: no hay equipo " << argv[4] << std::endl;
      return 1;
    }
    peticion.peticion.poner<proto::TipoPeticion::Ping>(equipo->equipo);
    plazo = panel::tavro::PLAZO_PING;
    siguiente = 5;
  } else {
    return 2;
  }
  // Replaces the time limit of the final request only; the name lookup of a ping has already run
  // with PLAZO_ESTADO.
  if (argc > siguiente) plazo = std::chrono::seconds(std::stoi(argv[siguiente]));
  auto r = rt.bloquear(panel::tavro::pedir(peticion, plazo, cliente));
  if (!r.ok()) {
    std::cout << "error: " << r.error() << std::endl;
    return 1;
  }
  // "ok" means that a reply came, not that it brings good news: an error field or a failed pong is
  // printed on this same line and the exit code is still 0. Scenarios have to read the line too.
  std::cout << "ok equipos=" << r->equipos.size();
  if (r->error) std::cout << " error=" << *r->error;
  if (r->pong) std::cout << " pong=" << (r->pong->error ? "fallo " + *r->pong->error : std::string("bien"));
  std::cout << std::endl;
  return 0;
}

// Waits for the whole run and only then prints its frames, so nothing can be answered midway;
// flujo is for that. The words start at argv[4], and with none the list is empty.
int ejecutar(kit::Runtime& rt, int argc, char** argv) {
  if (argc < 4) return 2;
  std::vector<std::string> palabras(argv + 4, argv + argc);
  auto r = rt.bloquear(panel::tavro::ejecutar_elevado(cliente_de(argv[2], ""), palabras, leer_frase(argv[3])));
  if (!r.ok()) {
    std::cout << "error: " << r.error() << std::endl;
    return 1;
  }
  std::cout << "ok " << r->size() << std::endl;
  for (const auto& t : *r) std::cout << "trama " << describir(t) << std::endl;
  return 0;
}

// Holds references to the channels and to estado, which live in flujo's frame; that is valid
// because flujo blocks until this task ends. Every normal way out sets estado: 0 or 1 from Fin, 3
// when the channel ends without it.
kit::Tarea<void> leer_eventos(panel::tavro::ReceptorEventos& eventos, panel::tavro::EmisorRespuestas& respuestas,
                              std::string plan, int& estado) {
  std::size_t siguiente = 0;
  for (;;) {
    auto e = co_await eventos.recibir_async();
    if (e.cancelada() || !*e) {
      std::cout << "fin sin evento Fin" << std::endl;
      estado = 3;
      co_return;
    }
    if (auto* s = std::get_if<panel::tavro::EventoElevado::Salida>(&(*e)->valor)) {
      std::cout << "evento " << describir(s->salida) << std::endl;
      // Only an approval request uses up a letter of the plan. With "sn" the first request gets
      // true and the second false; a third gets no answer, because siguiente has reached the
      // plan's length.
      if (s->salida.salida.es<proto::TipoSalida::PorAprobar>() && siguiente < plan.size()) {
        const char letra = plan[siguiente++];
        (void)respuestas.enviar_ya(letra == 's');
        // Dos seguidas, si el plan lo pide: el orden debe mantenerse.
        if (siguiente < plan.size() && plan[siguiente] == '+') {
          // Traced with "s+n": the 's' leaves siguiente at 1, where the '+' is; it is skipped, the
          // 'n' at 2 is sent as false at once, and siguiente ends at 3. Both answers leave before
          // the next event is read.
          ++siguiente;
          (void)respuestas.enviar_ya(plan[siguiente++] == 's');
        }
      }
      continue;
    }
    auto& fin = std::get<panel::tavro::EventoElevado::Fin>((*e)->valor);
    if (fin.error) {
      std::cout << "fin: " << *fin.error << std::endl;
      estado = 1;
    } else {
      std::cout << "fin ok" << std::endl;
      estado = 0;
    }
    co_return;
  }
}

// Joins the elevated flow and leer_eventos with two channels, events one way and answers the
// other, and returns the code that the reader left in estado.
int flujo(kit::Runtime& rt, int argc, char** argv) {
  if (argc < 5) return 2;
  std::vector<std::string> palabras(argv + 5, argv + argc);
  std::string plan = argv[4];
  if (plan == "-") plan.clear();
  auto [emisor_eventos, receptor_eventos] = panel::tavro::canal_de_eventos();
  auto [emisor_respuestas, receptor_respuestas] = panel::tavro::canal_de_respuestas();
  // Sin respuestas que dar (una unión), el canal se cierra desde el principio.
  if (plan.empty()) emisor_respuestas.soltar();
  int estado = 3;
  using namespace asio::experimental::awaitable_operators;
  // Both tasks run together, and the wait ends when both have finished. They come in as
  // parameters, not captures, because parameters are kept in the coroutine's frame while captures
  // would stay in the temporary lambda object.
  rt.bloquear([](kit::Tarea<void> a, kit::Tarea<void> b) -> kit::Tarea<void> { co_await (std::move(a) && std::move(b)); }(
      panel::tavro::flujo_elevado(cliente_de(argv[2], ""), palabras, leer_frase(argv[3]), std::move(emisor_eventos),
                                  std::move(receptor_respuestas)),
      leer_eventos(receptor_eventos, emisor_respuestas, plan, estado)));
  return estado;
}

}  // namespace

// Exit codes are shared by the three orders: 2 is wrong usage, and 3 is either no runtime or, in
// flujo, a flow without its final event.
int main(int argc, char** argv) {
  if (argc < 2) return 2;
  auto rt = kit::crear_runtime();
  if (!rt.ok()) return 3;
  const std::string orden = argv[1];
  if (orden == "pedir") return pedir(*rt, argc, argv);
  if (orden == "ejecutar") return ejecutar(*rt, argc, argv);
  if (orden == "flujo") return flujo(*rt, argc, argv);
  return 2;
}
