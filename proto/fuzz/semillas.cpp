// Escribe las semillas del objetivo de fuzzing en la carpeta que se le da:
// por cada fila de la tabla y cada rama de sus oneof, su byte de tipo y un
// mensaje con todos los campos puestos. Como sale de la misma tabla que el
// objetivo, una semilla nunca apunta a otra fila.
//
// Antes de escribir cada una comprueba que el mensaje lleno vuelve igual de
// su codificación: si un campo se perdiera, la semilla no lo llevaría.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>
#include <type_traits>

#include "llenar.hpp"
#include "tabla.hpp"

namespace {

namespace fs = std::filesystem;
using proto::Bytes;

bool escribir(const fs::path& ruta, std::uint8_t tipo, const Bytes& cuerpo) {
  std::ofstream f(ruta, std::ios::binary | std::ios::trunc);
  f.put(static_cast<char>(tipo));
  f.write(reinterpret_cast<const char*>(cuerpo.data()), static_cast<std::streamsize>(cuerpo.size()));
  f.close();
  if (!f) std::fprintf(stderr, "no se pudo escribir %s\n", ruta.c_str());
  return static_cast<bool>(f);
}

fs::path nombre(const fs::path& carpeta, std::size_t fila, std::string_view tipo, std::size_t variante) {
  char prefijo[8];
  std::snprintf(prefijo, sizeof prefijo, "%02zu-", fila);
  return carpeta / (prefijo + std::string(tipo) + "-" + std::to_string(variante));
}

// Dos tramas seguidas, la segunda vacía, y el flujo termina entre tramas.
bool semillas_de_tramas(const fs::path& carpeta, std::size_t fila) {
  proto::fuzz::Relleno r;
  Bytes flujo = proto::codificar_trama(proto::fuzz::lleno<proto::Firmado>(r));
  const Bytes vacia = proto::codificar_trama(proto::Firmado{});
  flujo.insert(flujo.end(), vacia.begin(), vacia.end());
  return escribir(nombre(carpeta, fila, proto::fuzz::Tramas::NOMBRE_MENSAJE, 0), static_cast<std::uint8_t>(fila),
                  flujo);
}

template <class M>
bool semillas_de(const fs::path& carpeta, std::size_t fila) {
  if constexpr (std::is_same_v<M, proto::fuzz::Tramas>) {
    return semillas_de_tramas(carpeta, fila);
  } else {
    proto::fuzz::Relleno r;
    for (std::size_t v = 0; v < r.max_variantes; ++v) {
      r.variante = v;
      r.contador = 0;
      const M m = proto::fuzz::lleno<M>(r);
      const Bytes bytes = m.a_bytes();
      auto vuelta = M::decodificar(bytes);
      if (!vuelta.ok() || !(*vuelta == m)) {
        std::fprintf(stderr, "%s (rama %zu) no vuelve igual de su codificación\n",
                     std::string(M::NOMBRE_MENSAJE).c_str(), v);
        return false;
      }
      if (!escribir(nombre(carpeta, fila, M::NOMBRE_MENSAJE, v), static_cast<std::uint8_t>(fila), bytes))
        return false;
    }
    return true;
  }
}

template <class... Ms>
bool todas(const fs::path& carpeta, proto::fuzz::Lista<Ms...>) {
  std::size_t fila = 0;
  bool bien = true;
  ((bien = semillas_de<Ms>(carpeta, fila++) && bien), ...);
  return bien;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "uso: %s CARPETA\n", argv[0]);
    return 2;
  }
  static_assert(proto::fuzz::Tabla::cuantos <= 256, "el byte de tipo no alcanza a todas las filas");
  // Las de una tabla anterior se van: con otras filas serían de otro tipo.
  const fs::path carpeta = argv[1];
  std::error_code ec;
  fs::remove_all(carpeta, ec);
  fs::create_directories(carpeta, ec);
  if (ec) {
    std::fprintf(stderr, "no se pudo crear %s: %s\n", carpeta.c_str(), ec.message().c_str());
    return 1;
  }
  return todas(carpeta, proto::fuzz::Tabla{}) ? 0 : 1;
}
