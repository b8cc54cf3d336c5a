// Un programa de consola falso para las pruebas del panel: pkexec lo
// ejecuta como ejecutaría tavro, y hace lo que le pide su primera palabra
// para llevar al panel a cada caso que el programa de verdad no da a voluntad
// (códigos de salida, tramas de `Error`, errores sin trama, tramas al límite,
// otro proceso que se conecta, las respuestas tal como llegan).

#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "proto/api.hpp"
#include "proto/trama.hpp"
#include "tavro/hex.hpp"
#include "tavro_windows/tuberia.hpp"

namespace {

using tavro::windows::abrir_tuberia_del_panel;

void escribir(int fd, const void* datos, std::size_t largo) {
  const auto* p = static_cast<const std::uint8_t*>(datos);
  while (largo > 0) {
    const ssize_t n = ::write(fd, p, largo);
    if (n <= 0) std::_Exit(90);
    p += n;
    largo -= static_cast<std::size_t>(n);
  }
}

void trama(const proto::SalidaPanel& s) {
  const auto bytes = proto::codificar_trama(s);
  escribir(1, bytes.data(), bytes.size());
}

proto::SalidaPanel huella(std::string texto) {
  proto::SalidaPanel s;
  s.salida.poner<proto::TipoSalida::Huella>(std::move(texto));
  return s;
}

// Lee una línea entera de la entrada, con su "\n".
std::string linea() {
  std::string l;
  char c;
  while (::read(0, &c, 1) == 1) {
    l.push_back(c);
    if (c == '\n') break;
  }
  return l;
}

// Una trama `Codigo` cuyo cuerpo mide exactamente `largo` bytes: 1 de la
// clave, el varint del largo del texto y el texto.
proto::Bytes trama_de_largo(std::uint32_t largo) {
  std::uint32_t texto = largo - 1 - 4;  // 4 bytes de varint para estos tamaños
  proto::SalidaPanel s;
  s.salida.poner<proto::TipoSalida::Codigo>(std::string(texto, 'x'));
  auto bytes = proto::codificar_trama(s);
  if (bytes.size() != largo + 4) std::_Exit(91);
  return bytes;
}

int conectar(const std::string& id) {
  std::vector<tavro::windows::Handle> h;
  for (char sufijo : {'e', 's', 'r'}) {
    auto t = abrir_tuberia_del_panel(id, sufijo);
    if (!t.ok()) return 1;
    h.push_back(std::move(t).valor());
  }
  ::dup2(h[0].fd(), 0);
  ::dup2(h[1].fd(), 1);
  ::dup2(h[2].fd(), 2);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  std::string id;
  std::vector<std::string> palabras;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if (a.rfind("--tuberias=", 0) == 0) id = a.substr(11);
    else if (a != "--panel") palabras.push_back(a);
  }
  if (id.empty() || palabras.empty()) return 2;
  const std::string caso = palabras[0];

  if (caso == "sale-sin-conectar") return std::atoi(palabras.at(1).c_str());
  if (caso == "otro-se-conecta") {
    // Un hijo (otro pid) se conecta el primero; el lanzado espera a que acabe.
    const pid_t hijo = ::fork();
    if (hijo == 0) {
      if (conectar(id) != 0) std::_Exit(1);
      ::sleep(1);
      std::_Exit(0);
    }
    ::waitpid(hijo, nullptr, 0);
    return 0;
  }
  if (conectar(id) != 0) return 1;
  if (caso == "error-con-trama") {
    proto::SalidaPanel s;
    auto& e = s.salida.poner<proto::TipoSalida::Error>();
    e.codigo = std::atoi(palabras.at(1).c_str());
    e.mensaje = palabras.at(2);
    trama(s);
    const std::string texto = "error: " + palabras.at(2) + "\n";
    escribir(2, texto.data(), texto.size());
    return std::atoi(palabras.at(3).c_str());
  }
  if (caso == "errores-sin-trama") {
    // Tres líneas, la última solo con blancos.
    const std::string texto = "aviso: primero\n  " + palabras.at(1) + "  \r\n \t \n";
    escribir(2, texto.data(), texto.size());
    return 1;
  }
  if (caso == "sale") return static_cast<int>(std::strtoul(palabras.at(1).c_str(), nullptr, 10));
  if (caso == "tramas-al-limite") {
    trama(huella("antes"));
    auto justa = trama_de_largo(4194304);
    escribir(1, justa.data(), justa.size());
    // Una que anuncia un byte más del tope, con su cuerpo entero detrás.
    auto grande = trama_de_largo(4194304);
    grande[3] += 1;
    grande.push_back(0);
    escribir(1, grande.data(), grande.size());
    trama(huella("despues"));
    return 0;
  }
  if (caso == "frase") {
    // La línea de la frase tal como llegó, y si después la entrada se cerró.
    trama(huella(tavro::a_hex(linea())));
    char c;
    trama(huella(::read(0, &c, 1) == 0 ? "entrada cerrada" : "entrada abierta"));
    return 0;
  }
  if (caso == "respuestas") {
    // Cada PorAprobar espera una línea; se devuelve tal como llegó, en hexadecimal.
    const int cuantas = std::atoi(palabras.at(1).c_str());
    for (int i = 0; i < cuantas; ++i) {
      proto::SalidaPanel s;
      auto& p = s.salida.poner<proto::TipoSalida::PorAprobar>();
      p.nombre = "nuevo" + std::to_string(i);
      p.huella = "huella";
      trama(s);
    }
    for (int i = 0; i < cuantas; ++i) trama(huella(tavro::a_hex(linea())));
    proto::SalidaPanel e;
    auto& error = e.salida.poner<proto::TipoSalida::Error>();
    error.codigo = 4;
    error.mensaje = "guardado";
    trama(e);
    return palabras.size() > 2 ? std::atoi(palabras[2].c_str()) : 0;
  }
  return 3;
}
