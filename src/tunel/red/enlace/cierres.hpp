#pragma once
// Los códigos de cierre de una conexión entre equipos, con sus textos (ASCII
// sin tildes: viajan en el cable), y la comprobación del grupo de claves.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "nexo/conexion.hpp"

namespace tavro::enlace {

struct Cierre {
  std::uint64_t codigo;
  std::string_view motivo;
};

inline constexpr Cierre CIERRE_LISTO{0, "listo"};
inline constexpr Cierre CIERRE_POSCUANTICO{1, "post-cuantico obligatorio"};
inline constexpr Cierre CIERRE_ALPN{2, "alpn"};
inline constexpr Cierre CIERRE_NO_MIEMBRO{2, "no es miembro"};
inline constexpr Cierre CIERRE_FUERA_DE_LA_RED{3, "fuera de la red"};
inline constexpr Cierre CIERRE_SALUDO{4, "saludo"};
inline constexpr Cierre CIERRE_VERSION{5, "version anterior a la minima"};
inline constexpr Cierre CIERRE_ROTADA{6, "la red roto"};
inline constexpr Cierre CIERRE_SIN_USO{7, "sin uso"};
inline constexpr Cierre CIERRE_DUPLICADA{8, "duplicada"};

// Las copias de una conexión la comparten: cerrar una copia la cierra.
inline void cerrar(nexo::Conexion c, const Cierre& cierre) { c.cerrar(cierre.codigo, cierre.motivo); }

// El grupo de intercambio de claves que negoció el TLS; nada sin handshake.
std::optional<std::uint16_t> grupo_negociado(const nexo::Conexion& c);
// Todo enlace exige X25519MLKEM768.
bool grupo_poscuantico(const nexo::Conexion& c);
// El nombre TLS del grupo para el campo `grupo`: el nombre, la cifra o "ninguno".
std::string nombre_del_grupo(std::optional<std::uint16_t> grupo);

}  // namespace tavro::enlace
