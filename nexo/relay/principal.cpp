// nexo-relay: el servidor de relay de nexo, con sus opciones de la línea de
// órdenes. Corre hasta SIGINT o SIGTERM.
//
//   nexo-relay [--escuchar IP] [--puerto N] [--certificado PEM --llave PEM]
//              [--puerto-udp N] [--puerto-dns N] [--puertos ARCHIVO]
//              [--tramas-por-segundo N] [--bytes-por-segundo N]
//              [--sesiones-por-id N] [--inactividad-s N] [--cuerpo-maximo N]

#include <asio/signal_set.hpp>

#include <charconv>
#include <cstdio>
#include <fstream>
#include <string>
#include <string_view>

#include "descriptores.hpp"
#include "kit/runtime.hpp"
#include "servidor.hpp"

namespace {

using nexo::relay::AjustesServidor;

// Reads the whole of `s` as a decimal number and writes `destino` only on success. from_chars
// takes no leading spaces or plus sign and rejects what does not fit in T: for a std::uint16_t,
// 70000 is an error and does not wrap to 4464.
template <class T>
bool numero(std::string_view s, T& destino) {
  T v{};
  const auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  // The second test refuses trailing text: in "80x" the parse gives 80 but `p` stops at the x.
  if (ec != std::errc{} || p != s.data() + s.size()) return false;
  destino = v;
  return true;
}

// Returns 2 so that main can end with `return uso(...)`; a server that fails to open ends with 1.
int uso(const char* motivo) {
  std::fprintf(stderr, "nexo-relay: %s\n", motivo);
  std::fprintf(stderr,
               "uso: nexo-relay [--escuchar IP] [--puerto N] [--certificado PEM --llave PEM] [--puerto-udp N]\n"
               "                [--puerto-dns N] [--puertos ARCHIVO] [--tramas-por-segundo N]\n"
               "                [--bytes-por-segundo N] [--sesiones-por-id N] [--inactividad-s N]\n"
               "                [--cuerpo-maximo N]\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  AjustesServidor a;
  std::string archivo_puertos;
  for (int i = 1; i < argc; ++i) {
    const std::string_view o = argv[i];
    // Options come in pairs, so a last word without a value is refused before its name is looked
    // at, even if the name is unknown.
    if (i + 1 >= argc) return uso("falta el valor de una opción");
    const std::string_view v = argv[++i];
    bool bien = true;
    if (o == "--escuchar") a.direccion = std::string(v);
    else if (o == "--puerto") bien = numero(v, a.puerto);
    else if (o == "--certificado") a.certificado = std::string(v);
    else if (o == "--llave") a.llave = std::string(v);
    else if (o == "--puerto-udp") bien = numero(v, a.puerto_udp);
    else if (o == "--puerto-dns") {
      // If the parse fails, `p` stays 0 and is still stored, but main returns at the `bien` check
      // before anything uses it.
      std::uint16_t p = 0;
      bien = numero(v, p);
      a.puerto_dns = p;
    } else if (o == "--puertos") archivo_puertos = std::string(v);
    else if (o == "--tramas-por-segundo") bien = numero(v, a.tramas_por_segundo);
    else if (o == "--bytes-por-segundo") bien = numero(v, a.bytes_por_segundo);
    else if (o == "--sesiones-por-id") bien = numero(v, a.sesiones_por_id);
    else if (o == "--cuerpo-maximo") bien = numero(v, a.cuerpo_maximo) && a.cuerpo_maximo <= 65535;
    else if (o == "--inactividad-s") {
      unsigned s = 0;
      // numero accepts 0, so the zero timeout has to be refused apart.
      bien = numero(v, s) && s > 0;
      a.inactividad = std::chrono::seconds(s);
    } else return uso("opción desconocida");
    if (!bien) return uso("valor inválido");
  }
  // The two differ only when just one was given. An empty value counts as not given.
  if (a.certificado.empty() != a.llave.empty()) return uso("--certificado y --llave van juntas");

  // Antes de abrir: el servidor reparte las conexiones según el tope que vea.
  const auto descriptores = nexo::relay::subir_limite_descriptores();
  // Declared before `s` and the signals, so it is destroyed after them and they never outlive
  // their io_context.
  kit::Runtime rt(std::make_unique<asio::io_context>());
  auto s = nexo::relay::ServidorRelay::abrir(rt.ejecutor(), a);
  if (!s) {
    std::fprintf(stderr, "nexo-relay: %s\n", s.error().texto().c_str());
    return 1;
  }
  auto& servidor = *s;
  // The ports are asked of the server, not of `a`: with `--puerto 0` only the server knows which
  // one it got. The temporary DNS string lives until the call ends, so its c_str() is valid here.
  std::fprintf(stderr, "nexo-relay: %s en el puerto TCP %u, observación UDP en %u%s; %zu descriptores\n",
               a.certificado.empty() ? "HTTP" : "HTTPS", servidor->puerto(), servidor->puerto_udp(),
               servidor->puerto_dns() ? (", DNS en " + std::to_string(*servidor->puerto_dns())).c_str() : "",
               descriptores);
  if (!archivo_puertos.empty()) {
    // Written under another name and then renamed, so that whoever waits for the file to appear
    // finds the three numbers complete. A 0 in third place means there is no DNS port.
    std::ofstream f(archivo_puertos + ".nuevo");
    f << servidor->puerto() << ' ' << servidor->puerto_udp() << ' ' << servidor->puerto_dns().value_or(0) << '\n';
    f.close();
    std::rename((archivo_puertos + ".nuevo").c_str(), archivo_puertos.c_str());
  }
  asio::signal_set senales(rt.contexto(), SIGINT, SIGTERM);
  bool parar = false;
  // The handler only closes the server; main does not stop the context, so run() goes on with the
  // work still pending.
  senales.async_wait([&](const asio::error_code&, int) {
    parar = true;
    servidor->cerrar();
  });
  rt.contexto().run();
  (void)parar;
  return 0;
}
