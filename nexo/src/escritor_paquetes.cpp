#include "escritor_paquetes.hpp"

#include <cstring>

#include "conexion_interna.hpp"

namespace nexo::detalle {

namespace {
// Quien pasa un mensaje grande a trozos vuelve a despertar cuando lo que queda
// por enviar baja de aquí: así ngtcp2 siempre tiene bytes con que llenar la
// ventana sin que haga falta copiar todo el mensaje de una vez.
constexpr std::uint64_t BAJO_PARA_ESCRITOR = ADELANTO_ESCRITOR / 2;
}  // namespace

ngtcp2_ssize EscritorPaquetes::escribir_datagrama(ConexionInterna& c, std::uint64_t ts, bool& seguir) {
  auto& cola = c.datagramas();
  const auto d = cola.primero();
  ngtcp2_vec v{const_cast<std::uint8_t*>(d.data()), d.size()};
  int aceptado = 0;
  const auto hueco = lote_.hueco();
  const auto escrito = ngtcp2_conn_writev_datagram(c.conn(), &camino_.path, &info_, hueco.data(), hueco.size(),
                                                   &aceptado, NGTCP2_WRITE_DATAGRAM_FLAG_MORE, 0, &v, 1, ts);
  if (aceptado) cola.primero_enviado();
  if (escrito == NGTCP2_ERR_WRITE_MORE) {
    seguir = true;
  } else if (escrito == NGTCP2_ERR_INVALID_ARGUMENT || escrito == NGTCP2_ERR_INVALID_STATE) {
    // Ya no cabe (el camino encogió) o el otro no admite datagramas.
    if (!aceptado && cola.hay_salientes()) cola.primero_descartado();
    seguir = true;
  }
  return escrito;
}

ngtcp2_ssize EscritorPaquetes::escribir_stream(ConexionInterna& c, std::uint64_t ts, bool& seguir) {
  const std::int64_t id = *turno_.siguiente();
  auto* s = c.stream(id);
  if (!s || !s->tiene_pendiente()) {
    turno_.quitar(id);
    seguir = true;
    return 0;
  }
  std::array<ngtcp2_vec, MAX_TROZOS_POR_PAQUETE> vecs;
  std::uint64_t tomados = 0;
  const auto nvecs = s->trozos.trozos_desde(s->enviado, vecs, tomados);
  const bool fin = s->fin_pedido && !s->fin_enviado && s->enviado + tomados == s->escrito;
  ngtcp2_ssize nd = -1;
  const std::uint32_t flags = NGTCP2_WRITE_STREAM_FLAG_MORE | (fin ? NGTCP2_WRITE_STREAM_FLAG_FIN : 0);
  const auto hueco = lote_.hueco();
  const auto escrito = ngtcp2_conn_writev_stream(c.conn(), &camino_.path, &info_, hueco.data(), hueco.size(), &nd,
                                                 flags, id, vecs.data(), nvecs, ts);
  if (nd >= 0) {
    s->enviado += static_cast<std::uint64_t>(nd);
    if (fin && s->enviado == s->escrito) s->fin_enviado = true;
    // Quien escribe solo espera a que el transporte lo tome todo, o a que haya
    // hueco para darle más.
    if (nd > 0 && (s->enviado == s->escrito || (s->escritor_espera_hueco && s->sin_enviar() <= BAJO_PARA_ESCRITOR))) {
      s->escritor_espera_hueco = false;
      c.despertar();
    }
  }
  if (escrito == NGTCP2_ERR_WRITE_MORE) {
    if (!s->tiene_pendiente()) turno_.quitar(id);
    seguir = true;
  } else if (escrito == NGTCP2_ERR_STREAM_DATA_BLOCKED) {
    turno_.quitar(id);  // vuelve con el MAX_STREAM_DATA del otro
    seguir = true;
  } else if (escrito == NGTCP2_ERR_STREAM_SHUT_WR || escrito == NGTCP2_ERR_STREAM_NOT_FOUND) {
    turno_.quitar(id);
    s->envio_cerrado = true;
    c.despertar();
    seguir = true;
  } else if (escrito >= 0 && !s->tiene_pendiente()) {
    turno_.quitar(id);
  }
  return escrito;
}

bool EscritorPaquetes::vaciar(ConexionInterna& c) {
  if (lote_.vacio()) return true;
  const bool ok = c.enviar_lote(lote_.destino(), lote_.bytes(), lote_.segmento());
  lote_.olvidar();
  return ok;
}

EscritorPaquetes::Vuelta EscritorPaquetes::escribir(ConexionInterna& c, std::uint64_t ts) {
  ngtcp2_path_storage_zero(&camino_);
  lote_.olvidar();
  for (int paquetes = 0;;) {
    ngtcp2_ssize escrito = 0;
    bool seguir = false;
    if (c.datagramas().hay_salientes() && c.estado() == ConexionInterna::Estado::lista) {
      escrito = escribir_datagrama(c, ts, seguir);
    } else if (!turno_.vacio()) {
      escrito = escribir_stream(c, ts, seguir);
    } else {
      const auto hueco = lote_.hueco();
      escrito = ngtcp2_conn_writev_stream(c.conn(), &camino_.path, &info_, hueco.data(), hueco.size(), nullptr,
                                          NGTCP2_WRITE_STREAM_FLAG_NONE, -1, nullptr, 0, ts);
    }
    if (seguir) continue;
    if (escrito < 0) {
      vaciar(c);
      return {Fin::fallo, static_cast<int>(escrito)};
    }
    if (escrito == 0) break;
    const auto tam = static_cast<std::size_t>(escrito);
    Direccion destino;
    std::memcpy(destino.data(), camino_.path.remote.addr, camino_.path.remote.addrlen);
    destino.resize(camino_.path.remote.addrlen);
    if (lote_.admite(destino, tam)) {
      lote_.anadir_escrito(destino, tam);
    } else {
      // El paquete ya está escrito tras el lote: sale el lote y él lo empieza de nuevo.
      const bool ok = c.enviar_lote(lote_.destino(), lote_.bytes(), lote_.segmento());
      lote_.empezar_con_escrito(destino, tam);
      if (!ok) {
        lote_.olvidar();
        return {Fin::bloqueado};
      }
    }
    if (lote_.cerrado() && !vaciar(c)) return {Fin::bloqueado};
    if (++paquetes >= MAX_PAQUETES_POR_VUELTA) {
      if (!vaciar(c)) return {Fin::bloqueado};
      return {Fin::otra_vuelta};
    }
  }
  if (!vaciar(c)) return {Fin::bloqueado};
  return {Fin::nada_mas};
}

}  // namespace nexo::detalle
