#pragma once
// El descubrimiento en la red local: con él encendido, el endpoint se anuncia
// por multicast de enlace (IPv6 ff02::114 e IPv4 224.0.0.254) en cada
// interfaz levantada, escucha los anuncios de los demás y, al llamar a un id
// del que nadie dio dirección, lo pregunta en la red. Los anuncios van
// firmados con la llave del equipo; aun así, QUIC comprueba la llave del otro
// en el handshake, así que un anuncio falso no lleva más que a una llamada
// fallida.

#include <chrono>
#include <cstdint>
#include <string>

namespace nexo {

struct AjustesDescubrimiento {
  std::uint16_t puerto = 41339;  // el mismo en todos los equipos
  // Cada cuánto se repite el anuncio y se miran las interfaces.
  std::chrono::milliseconds intervalo_anuncio{30000};
  std::chrono::milliseconds intervalo_interfaces{5000};
  // Cuánto espera una llamada sin dirección a que el id aparezca.
  std::chrono::milliseconds plazo_busqueda{3000};
  // Anuncios que se comprueban por segundo (cada firma cuesta), en total y
  // por dirección de origen; lo demás se tira sin mirarlo.
  std::uint32_t comprobaciones_por_segundo = 200;
  std::uint32_t comprobaciones_por_origen = 20;
  // Respuestas a preguntas por nuestro id, por segundo: no sirven para
  // multiplicar tráfico. Las preguntas propias tienen su tope fijo (20 por
  // segundo entre todas las búsquedas).
  std::uint32_t respuestas_por_segundo = 4;
  // El mapeo de puertos en la pasarela (NAT-PMP, PCP, UPnP) va con el
  // descubrimiento: apagado, el endpoint no habla con nadie por su cuenta.
  bool mapeo_de_puertos = true;
  // La vida que se pide para el mapeo; se renueva a la mitad.
  std::chrono::seconds vida_mapeo{7200};
};

struct EstadisticasDescubrimiento {
  std::uint64_t anuncios_enviados = 0;
  std::uint64_t preguntas_enviadas = 0;
  std::uint64_t aceptados = 0;            // anuncios y respuestas guardados
  std::uint64_t malformados = 0;
  std::uint64_t firmas_malas = 0;
  std::uint64_t viejos = 0;               // repetidos o de otra hora
  std::uint64_t fuera_de_cupo = 0;        // tirados por los cupos, sin mirar
  std::uint64_t respuestas = 0;           // a preguntas por nuestro id
  // El mapeo en la pasarela.
  std::string protocolo_mapeo;            // "PCP", "NAT-PMP", "UPnP" o vacío si no hay
  std::uint64_t mapeos = 0;               // concedidos desde cero
  std::uint64_t renovaciones = 0;         // concedidos al renovar uno vivo
  std::uint64_t fallos_mapeo = 0;         // rondas sin ningún protocolo que funcione
};

}  // namespace nexo
