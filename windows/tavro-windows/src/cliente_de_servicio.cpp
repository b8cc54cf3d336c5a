/*
 * Client end of the pipe to the service. conectar_al_servicio hands out a TuberiaCliente only
 * after checking who owns the pipe, and intercambiar_trama then sends one request and reads one
 * reply, made of a four-byte length and a body. Each failure carries the step where it happened,
 * so the caller can tell a request that was not fully written from a reply that was cut short.
 */
#include "tavro_windows/cliente_de_servicio.hpp"

#include "tavro_windows/cuentas.hpp"
#include "tavro_windows/tuberia.hpp"

namespace tavro::windows {

namespace {

// El código de una tubería rota: ERROR_BROKEN_PIPE en Windows; en Linux el
// otro lado que se va deja una lectura de 0 bytes o ECONNRESET.
#if defined(_WIN32)
constexpr std::int64_t TUBERIA_ROTA = 109;
#else
constexpr std::int64_t TUBERIA_ROTA = 104;
#endif

Error fin_de_datos() { return Error::mensaje("failed to fill whole buffer", Categoria::otra); }

// A text that does not convert to a SID counts as no match, so a failure here leads to refusal,
// not acceptance.
bool es_del_servicio(const Sid& dueno) {
  for (auto texto : {SID_SISTEMA, SID_ADMINISTRADORES}) {
    auto sid = Sid::de_texto(texto);
    if (sid.ok() && dueno.igual(*sid)) return true;
  }
  return false;
}

}  // namespace

ValorOError<std::vector<std::uint8_t>, FalloDelIntercambio> intercambiar_trama(TuberiaCliente& cliente,
                                                                             std::span<const std::uint8_t> trama,
                                                                             std::uint64_t tope) {
  using Paso = FalloDelIntercambio::Paso;
  // The bytes go out as given; no length is added, so trama must already be complete.
  if (auto r = cliente.escribir_todo(trama); !r.ok()) return FalloDelIntercambio{Paso::escritura, std::move(r).error()};
  std::uint8_t cabecera[4];
  if (auto r = cliente.leer_exacto(cabecera); !r.ok()) return FalloDelIntercambio{Paso::cabecera, std::move(r).error()};
  // The length arrives with the high byte first: 00 00 01 2C gives 256 + 44 = 300.
  const std::uint32_t largo = static_cast<std::uint32_t>(cabecera[0]) << 24 |
                              static_cast<std::uint32_t>(cabecera[1]) << 16 |
                              static_cast<std::uint32_t>(cabecera[2]) << 8 | cabecera[3];
  // The limit is checked before the buffer is allocated, so the other side cannot force a huge
  // allocation. A length equal to tope passes, and a refused one travels in the failure.
  if (largo > tope) return FalloDelIntercambio{Paso::grande, Error::mensaje(""), largo};
  std::vector<std::uint8_t> cuerpo(largo, 0);
  if (auto r = cliente.leer_exacto(cuerpo); !r.ok()) return FalloDelIntercambio{Paso::cuerpo, std::move(r).error()};
  return cuerpo;
}

Hecho TuberiaCliente::escribir_todo(std::span<const std::uint8_t> datos) {
  while (!datos.empty()) {
    const auto trozo = datos.first(std::min<std::size_t>(datos.size(), 0xFFFFFFFFu));
    // plazo_ is handed to each write anew, so it bounds one operation and not the whole transfer.
    TAVRO_PROBAR(const std::size_t n, escribir_con_plazo(handle_, trozo, plazo_));
    // Zero bytes written would leave datos unchanged and the loop would never end.
    if (n == 0) return Error::mensaje("failed to write whole buffer", Categoria::otra);
    datos = datos.subspan(n);
  }
  return {};
}

Hecho TuberiaCliente::leer_exacto(std::span<std::uint8_t> destino) {
  while (!destino.empty()) {
    // A read may return fewer bytes than asked; the loop goes on with the remaining part of
    // destino.
    auto leidos = leer_con_plazo(handle_, destino, plazo_);
    if (!leidos.ok()) {
      // A broken pipe and a read of 0 bytes both mean that the other side left, so they give the
      // same error.
      if (leidos.error().codigo_de_sistema() == TUBERIA_ROTA) return fin_de_datos();
      return std::move(leidos).error();
    }
    if (*leidos == 0) return fin_de_datos();
    destino = destino.subspan(*leidos);
  }
  return {};
}

Resultado<TuberiaCliente> conectar_al_servicio(const std::string& nombre, std::chrono::nanoseconds plazo) {
  TAVRO_PROBAR(Handle handle, abrir_tuberia_cliente(nombre, plazo));
  TAVRO_PROBAR(Sid dueno, dueno_de_la_tuberia(handle));
  // Otra cuenta pudo crear una tubería con el mismo nombre: no se le envía
  // ni un byte.
  if (!es_del_servicio(dueno))
    return Error::mensaje(nombre + " no es del servicio (su dueño es " + dueno.texto_o_vacio() + ")",
                          Categoria::permiso_denegado);
  return TuberiaCliente(std::move(handle), plazo);
}

}  // namespace tavro::windows
