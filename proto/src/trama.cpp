/*
 * Reads and writes frames made of a four-byte big-endian length and a body. Reading is a loop
 * around `LecturaTrama`: `hueco` says where the next bytes go, the stream fills some of them, and
 * `avanzar` counts them and sizes the body once the length is known. The reader itself does no
 * input or output.
 */
#include "proto/trama.hpp"

#include <algorithm>
#include <cstring>

namespace proto {

std::string ErrorTrama::texto() const {
  const auto& g = std::get<TramaGrande>(forma);
  return "trama demasiado grande (" + std::to_string(g.largo) + " bytes; el tope es " +
         std::to_string(g.max) + ")";
}

std::string ErrorTrama::depuracion() const {
  const auto& g = std::get<TramaGrande>(forma);
  return "TramaGrande { largo: " + std::to_string(g.largo) + ", max: " + std::to_string(g.max) + " }";
}

tavro::Error ErrorTrama::a_error() const {
  return tavro::Error::mensaje(texto(), tavro::Categoria::datos_invalidos);
}

tavro::Error FalloTrama::a_error() const {
  switch (tipo_) {
    case Tipo::grande:
      return grande_->a_error();
    case Tipo::fin:
      return tavro::Error::mensaje(antes_de_empezar_ ? "el flujo terminó"
                                                     : "el flujo terminó a mitad de una trama",
                                   tavro::Categoria::datos_invalidos);
    case Tipo::flujo:
      break;
  }
  return *flujo_;
}

LecturaTrama::~LecturaTrama() {
  // Covers a secret frame dropped half-read; after `tomar` the bytes belong to whoever took them.
  if (secreta_) tavro::borrar(cuerpo_);
}

std::span<std::uint8_t> LecturaTrama::hueco() {
  // Offers only what the header still lacks, so a read cannot run into the body before its size is
  // known.
  if (cabecera_ < 4) return std::span<std::uint8_t>(cab_ + cabecera_, 4 - cabecera_);
  return std::span<std::uint8_t>(cuerpo_.data() + hecho_, cuerpo_.size() - hecho_);
}

std::optional<ErrorTrama> LecturaTrama::avanzar(std::size_t n) {
  if (cabecera_ < 4) {
    // `n` must not exceed the last `hueco`. Header bytes may come in pieces: after 3, the next gap
    // is 1 byte long.
    cabecera_ += n;
    if (cabecera_ < 4) return std::nullopt;
    // Big-endian: the bytes 0, 0, 1, 2 give 256 + 2 = 258.
    const std::uint64_t largo = (static_cast<std::uint64_t>(cab_[0]) << 24) |
                                (static_cast<std::uint64_t>(cab_[1]) << 16) |
                                (static_cast<std::uint64_t>(cab_[2]) << 8) | cab_[3];
    // El tope se mira antes de reservar: la cabecera viene del otro lado.
    if (largo > max_) return ErrorTrama(ErrorTrama::TramaGrande{largo, max_});
    cuerpo_.resize(static_cast<std::size_t>(largo));
    return std::nullopt;
  }
  hecho_ += n;
  return std::nullopt;
}

Bytes LecturaTrama::tomar() {
  Bytes b = std::move(cuerpo_);
  cuerpo_.clear();
  hecho_ = 0;
  return b;
}

tavro::Resultado<std::size_t> LectorMemoria::leer(std::span<std::uint8_t> destino) {
  // The smallest of three limits: with room for 10, 8 bytes left and `trozo_` at 3, it copies 3.
  // Once the data runs out it returns 0, which `leer_trama` takes as the end.
  const std::size_t n = std::min({destino.size(), datos_.size() - pos_, trozo_});
  // `memcpy` may not be given a null pointer even for zero bytes, and an empty span can hold one.
  if (n > 0) std::memcpy(destino.data(), datos_.data() + pos_, n);
  pos_ += n;
  return n;
}

tavro::Resultado<std::size_t> EscritorMemoria::escribir(std::span<const std::uint8_t> datos_nuevos) {
  datos.insert(datos.end(), datos_nuevos.begin(), datos_nuevos.end());
  return datos_nuevos.size();
}

void poner_cabecera(std::uint8_t* p, std::size_t largo) {
  // A length above 32 bits is pinned to the maximum; a plain cast would turn 2^32 into 0.
  const std::uint32_t n =
      static_cast<std::uint64_t>(largo) > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<std::uint32_t>(largo);
  p[0] = static_cast<std::uint8_t>(n >> 24);
  p[1] = static_cast<std::uint8_t>(n >> 16);
  p[2] = static_cast<std::uint8_t>(n >> 8);
  p[3] = static_cast<std::uint8_t>(n);
}

tavro::Hecho escribir_todo(Escritor& escritor, std::span<const std::uint8_t> datos) {
  while (!datos.empty()) {
    auto r = escritor.escribir(datos);
    if (!r.ok()) return std::move(r).error();
    // Without this, a stream that takes nothing would keep the loop going forever.
    if (*r == 0) return tavro::Error::mensaje("el flujo no aceptó más bytes");
    datos = datos.subspan(std::min(*r, datos.size()));
  }
  return {};
}

LeidoTrama leer_trama(Lector& lector, std::uint64_t max, bool secreta) {
  LecturaTrama t(max, secreta);
  while (!t.lista()) {
    auto r = lector.leer(t.hueco());
    if (!r.ok()) return FalloTrama::flujo(std::move(r).error());
    // Zero bytes means the stream ended; the flag tells an end between frames from one in the
    // middle of a frame.
    if (*r == 0) return FalloTrama::fin(!t.empezada());
    if (auto e = t.avanzar(*r)) return FalloTrama(*e);
  }
  return t.tomar();
}

}  // namespace proto
