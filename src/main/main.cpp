// El programa de consola `tavro`: un solo `main` para todos sus papeles.

#include "consola/argumentos.hpp"
#include "consola/estados.hpp"
#include "consola/salida.hpp"
#include "main/entrada.hpp"
#include "proto/argumentos.hpp"
#include "registro/entrada.hpp"
#include "registro/nivel.hpp"
#include "tavro/error.hpp"
#include "tavro/sodio.hpp"

int main(int argc, char** argv) {
  using namespace tavro;
  consola::preparar_escrituras();
  // Lo primero, antes de que haya hilos: sin libsodium no hay firmas, llaves
  // ni aleatorios seguros, así que ninguna orden sigue sin ella.
  if (Hecho sodio = iniciar_sodio(); !sodio) {
    consola::escribir_error(informe_de_error(sodio.error()) + "\n");
    return estados::FALLO;
  }
  std::vector<std::string> palabras = consola::argumentos_del_proceso(argc, argv);
  // El papel sale de un primer análisis de la lista entera, que luego se
  // descarta: `arrancar` es el servicio, `__red` el proceso de red y todo lo
  // demás (también una lista que no se deja analizar) una orden.
  auto clase = registro::ClaseDeProceso::orden;
  if (const auto previo = proto::Argumentos::analizar(palabras); previo.ok()) {
    if (previo->comando == proto::Comando::Arrancar) clase = registro::ClaseDeProceso::monitor;
    else if (previo->comando == proto::Comando::RedInterna) clase = registro::ClaseDeProceso::red;
  }
  registro::iniciar_registro(clase);
  return entrada::terminar(entrada::ejecutar_programa(std::move(palabras)));
}
