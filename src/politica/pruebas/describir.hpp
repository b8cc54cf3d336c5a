#pragma once
// Un filtro instalado como una línea de texto, para comparar conjuntos de
// filtros enteros y leer las diferencias.

#include <fmt/format.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tavro_windows/wfp.hpp"
#include "tavro_windows/wfp_modelo.hpp"

namespace tavro::politica::prueba {

inline std::string describir(const windows::FiltroWfp& f) {
  namespace c = windows::condicion;
  std::string s = fmt::format("{} {} {}", windows::nombre_de_capa(f.capa), f.bloquear ? "bloquear" : "permitir", f.peso);
  for (const auto& x : f.condiciones) {
    if (const auto* v = std::get_if<c::InterfazLocal>(&x)) s += fmt::format(" if={}", v->luid);
    else if (const auto* v = std::get_if<c::InterfazFisicaDeLlegada>(&x)) s += fmt::format(" llegada={}", v->luid);
    else if (const auto* v = std::get_if<c::InterfazDeReenvio>(&x)) s += fmt::format(" reenvio={}", v->luid);
    else if (const auto* v = std::get_if<c::DireccionRemota>(&x)) s += " de=" + v->direccion.texto();
    else if (const auto* v = std::get_if<c::Protocolo>(&x)) s += fmt::format(" proto={}", v->numero);
    else if (const auto* v = std::get_if<c::PuertosLocales>(&x)) s += fmt::format(" puerto={}-{}", v->rango.desde, v->rango.hasta);
    else s += " ?";
  }
  return s;
}

// Los filtros confirmados de una subcapa, descritos y ordenados.
inline std::vector<std::string> descritos(const windows::ModeloWfp& modelo,
                                          windows::TipoSesion subcapa = windows::TipoSesion::politica) {
  std::vector<std::string> r;
  for (const auto& f : modelo.filtros())
    if (f.subcapa == subcapa) r.push_back(describir(f.filtro));
  std::sort(r.begin(), r.end());
  return r;
}

// Los seis filtros base de la interfaz `luid`.
inline std::vector<std::string> base(std::uint64_t luid) {
  return {fmt::format("EntradaV6 bloquear 0 if={}", luid),   fmt::format("EntradaV4 bloquear 0 if={}", luid),
          fmt::format("ReenvioV6 bloquear 0 llegada={}", luid), fmt::format("ReenvioV6 bloquear 0 reenvio={}", luid),
          fmt::format("ReenvioV4 bloquear 0 llegada={}", luid), fmt::format("ReenvioV4 bloquear 0 reenvio={}", luid)};
}

// Un permiso de peso 10 desde `origen` con el resto de condiciones.
inline std::string permiso(std::uint64_t luid, const DireccionIp& origen, const std::string& resto = "") {
  return fmt::format("{} permitir 10 if={} de={}{}", origen.es_v6() ? "EntradaV6" : "EntradaV4", luid, origen.texto(),
                     resto);
}

// Los filtros base más los permisos, ordenados como `descritos`.
inline std::vector<std::string> con_base(std::uint64_t luid, std::vector<std::string> permisos) {
  auto r = base(luid);
  r.insert(r.end(), permisos.begin(), permisos.end());
  std::sort(r.begin(), r.end());
  return r;
}

}  // namespace tavro::politica::prueba
