#include "identidad/emision.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <chrono>

#include "identidad/declaracion.hpp"
#include "identidad/etiquetas.hpp"
#include "identidad/firma.hpp"
#include "identidad/tiempo.hpp"
#include "proto/nombres.hpp"
#include "tavro/id_corto.hpp"

namespace tavro::identidad {

namespace {

std::uint64_t micros_unix() {
  const auto d = std::chrono::system_clock::now().time_since_epoch();
  const auto us = std::chrono::duration_cast<std::chrono::microseconds>(d).count();
  return us < 0 ? 0 : static_cast<std::uint64_t>(us);
}

}  // namespace

std::uint64_t serie_de_emision(const EstadoRed& estado, const Bytes32& equipo, std::uint64_t ahora_us) {
  // Con la hora sola, un reloj que retrocede (o dos emisiones en el mismo
  // microsegundo) daría una serie que no es nueva, y el estado se quedaría
  // con el certificado anterior aunque la emisión pareciera ir bien.
  std::uint64_t minima = 0;
  if (auto it = estado.miembros().find(equipo); it != estado.miembros().end())
    minima = sumar_saturado(it->second.serie, 1);
  if (auto it = estado.marcas().find(equipo); it != estado.marcas().end())
    minima = std::max(minima, sumar_saturado(it->second, 1));
  return std::max(ahora_us, minima);
}

Resultado<proto::Firmado> emitir_miembro(EstadoRed& estado, std::span<const std::uint8_t, 32> semilla,
                                         const PeticionMiembro& peticion, std::uint64_t ahora_us) {
  if (!proto::nombre_valido(peticion.nombre, 63)) return Error::mensaje("nombre inválido: usa a-z, 0-9 y guiones");
  const std::uint64_t ahora = ahora_us / 1'000'000;

  for (const auto& [id, cert] : estado.miembros()) {
    if (cert.nombre != peticion.nombre || id == peticion.equipo) continue;
    if (estado.miembro_vigente(id, ahora) != nullptr)
      return Error::mensaje(fmt::format("el nombre «{}» ya lo usa el equipo {}", peticion.nombre, id_corto(id)));
  }

  const Bytes32 firmante = publica_de_semilla(semilla);
  std::uint64_t caduca = peticion.caduca;
  if (firmante != estado.raiz()) {
    const CertificadoAdmin* admin = estado.admin_vigente(firmante, ahora);
    if (admin == nullptr) return Error::mensaje("tu certificado de admin no es vigente");
    // El estado guarda sin quejarse el certificado de un administrador que
    // no podría darle vigencia (se juzga en cada uso); quien lo emite lo sabe
    // ahora y se le dice, en vez de entregar un certificado inerte.
    const auto invalido = [](const char* texto) {
      return Error::no_autorizado(texto).contexto("el certificado no es válido");
    };
    if (!admin->puede(ACCION_MIEMBROS)) return invalido("el admin no puede emitir miembros");
    if (!etiquetas_incluidas(admin->etiquetas, peticion.etiquetas)) return invalido("etiquetas fuera del alcance del emisor");
    caduca = std::min(caduca, admin->caduca);
  }

  proto::Miembro cuerpo;
  cuerpo.id_red.assign(estado.id_red().begin(), estado.id_red().end());
  cuerpo.equipo.assign(peticion.equipo.begin(), peticion.equipo.end());
  cuerpo.nombre = peticion.nombre;
  cuerpo.ipv4 = peticion.ipv4.value_or(0);
  cuerpo.etiquetas = peticion.etiquetas;
  cuerpo.emitido = ahora;
  cuerpo.caduca = caduca;
  cuerpo.serie = serie_de_emision(estado, peticion.equipo, ahora_us);
  proto::Firmado firmado = firmar_declaracion(TipoDeclaracion::miembro, cuerpo.a_bytes(), semilla);

  auto aplicado = estado.aplicar_declaracion(firmado, ahora);
  if (!aplicado) return std::move(aplicado).error().contexto("el certificado no es válido");
  // Aceptada sin cambio (una red ya cerrada por una rotación): no se emitió
  // nada, y decir lo contrario sería mentir a quien llama.
  if (!*aplicado) return Error::mensaje("el estado no cambió").contexto("el certificado no es válido");
  return firmado;
}

Resultado<proto::Firmado> emitir_miembro(EstadoRed& estado, std::span<const std::uint8_t, 32> semilla,
                                         const PeticionMiembro& peticion) {
  return emitir_miembro(estado, semilla, peticion, micros_unix());
}

}  // namespace tavro::identidad
