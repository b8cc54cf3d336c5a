#include "redes/guardar_red.hpp"

#include <fmt/format.h>

#include <optional>
#include <string>

#include "redes/carpeta.hpp"
#include "tavro/secreto.hpp"
#include "tavro_windows/archivos.hpp"
#include "tavro_windows/escritura.hpp"
#include "tavro/ruta.hpp"

namespace tavro::redes {

namespace {

namespace fs = std::filesystem;
namespace tw = tavro::windows;

constexpr std::string_view NO_SE_PUDO_GUARDAR_LA_LLAVE = "no se pudo guardar la llave del equipo";

fs::file_type tipo_sin_seguir(const fs::path& ruta) {
  std::error_code ec;
  return fs::symlink_status(ruta, ec).type();
}

// La llave preparada debe estar ahí como archivo normal antes de escribir
// nada: un enlace movido a la carpeta de la red daría una red cuya llave no
// se puede leer.
Hecho comprobar_llave_preparada(const fs::path& ruta) {
  const std::string texto = texto_de_ruta(ruta);
  switch (tipo_sin_seguir(ruta)) {
    case fs::file_type::regular: return {};
    case fs::file_type::not_found:
      return Error::mensaje(fmt::format("{} no existe", texto), Categoria::no_encontrado);
    case fs::file_type::symlink: return tw::detalle::es_un_enlace(texto);
    default: return tw::detalle::no_es_archivo_normal(texto);
  }
}

// Lo que había antes en la carpeta de la red, para poder dejarlo igual.
class Anterior {
 public:
  Anterior(fs::path carpeta, fs::path estado) : carpeta_(std::move(carpeta)), estado_(std::move(estado)) {
    carpeta_existia_ = tipo_sin_seguir(carpeta_) != fs::file_type::not_found;
    // Un estado anterior que no se puede leer como protegido tampoco lo
    // leería el programa: deshacer lo deja ausente.
    if (carpeta_existia_ && tipo_sin_seguir(estado_) == fs::file_type::regular) {
      auto leido = tw::leer_protegido(texto_de_ruta(estado_));
      if (leido) estado_anterior_ = std::move(leido).valor();
    }
  }

  // Devuelve el estado y la carpeta a como estaban.
  void restaurar() {
    if (estado_anterior_) (void)tw::guardar_archivo(estado_, estado_anterior_->bytes(), true);
    else (void)tw::sistema::borrar_archivo(estado_);
    if (!carpeta_existia_) {
      std::error_code ec;
      fs::remove(carpeta_, ec);  // solo si quedó vacía
    }
  }

 private:
  fs::path carpeta_, estado_;
  bool carpeta_existia_ = false;
  std::optional<Secreto> estado_anterior_;
};

}  // namespace

Hecho guardar_red_codificada(CarpetaDeDatos& configuracion, std::span<const std::uint8_t> estado) {
  if (!configuracion.red) return Error::mensaje("no hay una red preparada");
  const std::string carpeta = *configuracion.red;
  const fs::path ruta_carpeta = ruta_de_red(configuracion, carpeta);
  const fs::path ruta_estado = ruta_carpeta / "estado";
  const fs::path preparada = configuracion.directorio / "llave";
  const fs::path llave_de_red = ruta_carpeta / "llave";

  if (auto r = comprobar_llave_preparada(preparada); !r)
    return std::move(r).error().contexto(std::string(NO_SE_PUDO_GUARDAR_LA_LLAVE));

  Anterior anterior(ruta_carpeta, ruta_estado);
  if (auto r = tw::guardar_archivo(ruta_estado, estado, true); !r) {
    anterior.restaurar();
    return r;
  }
  // Mover, nunca reemplazar: una llave que ya estuviera en la carpeta es la
  // de otro ingreso en la red y no se pisa.
  if (auto r = tw::sistema::mover_sin_reemplazar(preparada, llave_de_red); !r) {
    anterior.restaurar();
    return std::move(r).error().contexto(std::string(NO_SE_PUDO_GUARDAR_LA_LLAVE));
  }
  const auto nombre = std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(carpeta.data()),
                                                    carpeta.size());
  if (auto r = tw::guardar_archivo(configuracion.marca_activa(), nombre, true); !r) {
    // Si la llave no puede volver (otra llave preparada ocupó su sitio), la
    // red se queda guardada entera, aunque no activa: sin su estado, esa
    // llave ya no serviría para nada.
    if (tw::sistema::mover_sin_reemplazar(llave_de_red, preparada)) anterior.restaurar();
    return r;
  }
  configuracion.llave = llave_de_red;
  return {};
}

Hecho guardar_red(CarpetaDeDatos& configuracion, const identidad::EstadoRed& estado) {
  const auto bytes = estado.codificar();
  return guardar_red_codificada(configuracion, bytes);
}

}  // namespace tavro::redes
