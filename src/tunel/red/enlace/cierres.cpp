#include "tunel/red/enlace/cierres.hpp"

#include "nexo/grupos.hpp"

namespace tavro::enlace {

std::optional<std::uint16_t> grupo_negociado(const nexo::Conexion& c) { return c.grupo(); }

bool grupo_poscuantico(const nexo::Conexion& c) { return grupo_negociado(c) == nexo::GRUPO_X25519MLKEM768; }

std::string nombre_del_grupo(std::optional<std::uint16_t> grupo) {
  if (!grupo) return "ninguno";
  const auto nombre = nexo::nombre_de_grupo(*grupo);
  if (!nombre.empty()) return std::string(nombre);
  static constexpr char cifras[] = "0123456789abcdef";
  std::string s = "0x";
  for (int d = 12; d >= 0; d -= 4) s += cifras[(*grupo >> d) & 0xF];
  return s;
}

}  // namespace tavro::enlace
