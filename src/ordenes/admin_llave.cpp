// `admin llave`: la llave de un administrador futuro, creada en su propio
// equipo; la raíz la certifica después con `admin delegar`.

#include <fmt/format.h>

#include "configuracion/configuracion.hpp"
#include "consola/salida.hpp"
#include "identidad/firma.hpp"
#include "identidad/id_equipo.hpp"
#include "llave/archivos.hpp"
#include "llave/frase.hpp"
#include "ordenes/administracion.hpp"
#include "tavro/aleatorio.hpp"
#include "tavro/ruta.hpp"
#include "tavro_windows/escritura.hpp"

namespace tavro::ordenes {

Hecho orden_admin_llave(const proto::Argumentos& a) {
  if (a.posicionales.size() > 1) return Error::mensaje("sobran argumentos", Categoria::entrada_invalida);
  const bool sin_frase = a.tiene(proto::Opcion::SinFrase);
  const bool con_ruta = !a.posicionales.empty();
  std::filesystem::path ruta;
  if (con_ruta) {
    ruta = ruta_utf8(a.posicionales.front());
  } else {
    TAVRO_PROBAR(const auto c, Configuracion::cargar(a));
    if (c.activa_ilegible) return marca_ilegible(c);
    if (!c.red)
      return Error::mensaje("este equipo no está en ninguna red: indica la ruta de la llave nueva",
                            Categoria::entrada_invalida);
    // Una llave sin frase en el sitio de la de administrador la leería
    // cualquiera que copie la carpeta: solo tiene sentido para el nodo de
    // control, que la lee sin nadie delante.
    if (sin_frase)
      return Error::mensaje("--sin-frase es para el nodo de control: indica la ruta de la llave",
                            Categoria::entrada_invalida);
    ruta = c.admin;
  }
  Secreto semilla(32);
  bytes_al_azar(semilla.bytes());
  if (sin_frase) {
    TAVRO_COMPROBAR(windows::guardar_archivo(ruta, semilla.bytes(), false));
  } else {
    TAVRO_PROBAR(const Secreto frase, llave::leer_frase(true));
    TAVRO_COMPROBAR(llave::cifrar_llave(ruta, semilla.bytes(), frase.bytes()));
  }
  const auto publica = identidad::publica_de_semilla(std::span<const std::uint8_t, 32>(semilla.data(), 32));
  const std::string id = identidad::id_completo(publica);
  if (!con_ruta) {
    const auto pub = llave::ruta_publica(ruta);
    const std::string linea = id + "\n";
    const auto bytes = std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(linea.data()), linea.size());
    if (auto r = windows::guardar_archivo(pub, bytes, true); !r)
      return std::move(r).error().contexto(fmt::format("no se pudo escribir {}", texto_de_ruta(pub)));
  }
  consola::escribir_salida(id + "\n");
  consola::escribir_error(fmt::format(
      "Llave de administrador creada en {}. Pásale esa línea a la raíz («tavro red delegar»).\n", texto_de_ruta(ruta)));
  return {};
}

}  // namespace tavro::ordenes
