#pragma once
// Las salidas del proceso de red: TCP solo hacia los puertos 53, 80 y 443 y
// los de los relays propios; UDP y lo demás, sin límite. Cuatro filtros en la
// subcapa de salidas de una sesión de filtrado del proceso lanzador (WFP en
// Windows; en Linux una tabla de nftables con dueño que casa la cuenta del
// proceso de red), que el sistema quita cuando el lanzador termina.

#include <array>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "tavro/resultado.hpp"
#include "tavro_windows/cuentas.hpp"
#include "tavro_windows/wfp.hpp"

namespace tavro::sandbox {

// 53, 80, 443 y el puerto de cada URL de relay propio (el suyo, o el de su
// esquema: http y ws 80, https y wss 443, ftp 21; otro esquema sin puerto no
// añade nada), de menor a mayor y sin repetir.
std::vector<std::uint16_t> puertos_permitidos(const std::vector<std::string>& relays_propios);

// Los cuatro filtros, en su orden: permitir TCP a los puertos (IPv4), bloquear
// el resto de TCP (IPv4), y lo mismo en IPv6.
std::vector<windows::FiltroWfp> filtros_de_salida(const windows::Sid& paquete, const std::vector<std::uint16_t>& puertos);

// El límite vigente de un proceso: los puertos para los que se hizo, la
// sesión y los ids de sus cuatro filtros.
class LimiteDeSalidas {
 public:
  // Pone los filtros, o nada si ya están para esos puertos y ese paquete. Un
  // cambio reemplaza los cuatro dentro de una sola transacción; ante
  // cualquier fallo la sesión se cierra (el sistema quita lo que añadió), el
  // límite queda vacío y el error es "no se pudieron limitar las salidas del
  // proceso de red". Todo el paso va bajo el candado del límite.
  Hecho aplicar(windows::PlataformaWfp& plataforma, const windows::Sid& paquete,
                const std::vector<std::uint16_t>& puertos);

  // Lo que tiene puesto, para quien lo mira.
  std::optional<std::array<std::uint64_t, 4>> filtros() const;

 private:
  Hecho reemplazar(windows::PlataformaWfp& plataforma, const windows::Sid& paquete,
                   const std::vector<std::uint16_t>& puertos);
  mutable std::mutex candado_;
  std::vector<std::uint16_t> puertos_;
  windows::Sid paquete_;
  std::optional<windows::SesionWfp> sesion_;
  std::array<std::uint64_t, 4> ids_{};
};

// El de todo el proceso: vive hasta que el proceso termina, y su sesión con él.
LimiteDeSalidas& limite_de_salidas();

}  // namespace tavro::sandbox
