#pragma once
// Los registros de lindero (sockets UDP y vigilante de la red). lindero está
// por debajo del registro del programa: quien lo usa enchufa aquí su
// destino una vez por proceso, y hasta entonces los registros se tiran.
// Mirar el nivel es una lectura atómica, así que el camino de los datos no
// paga nada por un TRACE que nadie quiere.

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <span>
#include <string>
#include <string_view>

namespace lindero {

// De más grave a más detallado; un destino con nivel N recibe los de nivel <= N.
enum class Nivel : std::uint8_t { error, aviso, info, depuracion, traza };

struct Campo {
  std::string_view nombre;
  std::string valor;
};

using Registrador =
    std::function<void(Nivel nivel, std::string_view destino, std::string_view mensaje, std::span<const Campo> campos)>;

// Pone (o quita, con uno vacío) el destino de todos los registros de lindero,
// que recibe los de nivel `hasta` o más graves. Puede llamarse desde
// cualquier hilo; el registrador se llama en el hilo que registra.
void fijar_registrador(Registrador registrador, Nivel hasta);

// ¿Lo recibiría alguien? Para no montar campos en vano.
bool registra(Nivel nivel);

void registrar(Nivel nivel, std::string_view destino, std::string_view mensaje,
               std::initializer_list<Campo> campos = {});

}  // namespace lindero
