#pragma once
// Un equipo de prueba: su configuración y su carpeta de datos dentro de una
// carpeta temporal, y el programa entero ejecutado sobre ellos. Ningún
// servicio escucha en su API: las órdenes guardan y el aviso se pierde.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "identidad/codificacion.hpp"
#include "identidad/estado.hpp"
#include "identidad/tiempo.hpp"
#include "proto/api.hpp"
#include "proto/trama.hpp"
#include "tavro_pruebas/carpeta_temporal.hpp"
#include "tavro_pruebas/ejecucion_linux.hpp"

namespace tavro::ordenes::prueba {

inline constexpr const char* FRASE = "frase de prueba larga";

class Equipo {
 public:
  explicit Equipo(std::filesystem::path carpeta) : carpeta_(std::move(carpeta)) {
    std::filesystem::create_directories(carpeta_);
    pruebas::escribir_archivo(config(), "directorio = " + (carpeta_ / "datos").string() + "\n" +
                                            "api = " + (carpeta_ / "tavro.sock").string() + "\n" +
                                            "auditoria = " + (carpeta_ / "auditoria.log").string() + "\n" +
                                            "registro = " + (carpeta_ / "registro").string() + "\n");
  }

  std::filesystem::path config() const { return carpeta_ / "tavro.conf"; }
  const std::filesystem::path& carpeta() const { return carpeta_; }
  std::filesystem::path datos() const { return carpeta_ / "datos"; }
  std::filesystem::path red(const std::string& nombre) const { return datos() / "redes" / nombre; }

  // La orden con --config y, si no se dice otra cosa, la frase en TAVRO_FRASE
  // y la carpeta del equipo como carpeta de trabajo.
  pruebas::Ejecucion tavro(std::vector<std::string> argumentos, pruebas::Opciones o = {}) const {
    argumentos.push_back("--config");
    argumentos.push_back(config().string());
    bool con_frase = false;
    for (const auto& e : o.entorno) con_frase = con_frase || e.rfind("TAVRO_FRASE=", 0) == 0;
    if (!con_frase) o.entorno.push_back(std::string("TAVRO_FRASE=") + FRASE);
    if (o.carpeta.empty()) o.carpeta = carpeta_.string();
    return pruebas::ejecutar_tavro(argumentos, o);
  }
  // La misma orden en modo panel, con la frase por la entrada estándar.
  pruebas::Ejecucion panel(std::vector<std::string> argumentos, const std::string& frase = FRASE) const {
    argumentos.insert(argumentos.begin(), "--panel");
    pruebas::Opciones o;
    o.entorno.push_back("TAVRO_FRASE=");
    o.entrada = frase + "\n";
    return tavro(std::move(argumentos), o);
  }

  // Una orden que debe ir bien; devuelve su salida estándar.
  std::string bien(std::vector<std::string> argumentos, pruebas::Opciones o = {}) const {
    const auto r = tavro(argumentos, std::move(o));
    EXPECT_EQ(r.estado, 0) << argumentos.front() << " " << (argumentos.size() > 1 ? argumentos[1] : "") << ": "
                           << r.errores;
    return r.salida;
  }

  // El estado guardado de la red activa (o el de `nombre`).
  identidad::EstadoRed estado(const std::string& nombre = "casa") const {
    auto leido = identidad::leer_estado(red(nombre) / "estado", identidad::ahora_unix());
    EXPECT_TRUE(leido.ok() && *leido) << (leido.ok() ? "sin estado" : leido.error().texto());
    if (!leido.ok() || !*leido) return identidad::EstadoRed::nuevo({});
    return std::move(**leido);
  }
  std::string auditoria() const { return pruebas::leer_todo(carpeta_ / "auditoria.log"); }

 private:
  std::filesystem::path carpeta_;
};

// El código de la trama de error que manda la orden en modo panel; -1 sin trama.
inline int codigo_del_panel(const pruebas::Ejecucion& r) {
  proto::LectorMemoria lector({reinterpret_cast<const std::uint8_t*>(r.salida.data()), r.salida.size()});
  for (;;) {
    auto cuerpo = proto::leer_trama(lector, proto::TOPE_SALIDA_PANEL);
    if (!cuerpo.ok()) return -1;
    auto s = proto::SalidaPanel::decodificar(*cuerpo);
    if (!s.ok()) return -1;
    if (const auto* e = s->salida.si<proto::TipoSalida::Error>()) return e->codigo;
  }
}

// La última línea de la salida de errores sin "error: " delante.
inline std::string error_de(const pruebas::Ejecucion& r) {
  std::string e = r.errores;
  while (!e.empty() && e.back() == '\n') e.pop_back();
  const auto ultima = e.rfind('\n');
  e = ultima == std::string::npos ? e : e.substr(ultima + 1);
  return e.rfind("error: ", 0) == 0 ? e.substr(7) : e;
}

}  // namespace tavro::ordenes::prueba
