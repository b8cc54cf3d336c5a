/*
 * Maps the 16-bit number of a TLS key exchange group to its printable name; the views point at
 * string literals, so they never dangle.
 */
#include "nexo/grupos.hpp"

namespace nexo {

std::string_view nombre_de_grupo(std::uint16_t grupo) {
  switch (grupo) {
    case 0x0017: return "secp256r1";
    case 0x0018: return "secp384r1";
    case 0x0019: return "secp521r1";
    case 0x001D: return "X25519";
    case 0x001E: return "X448";
    case 0x0100: return "FFDHE2048";
    case 0x0101: return "FFDHE3072";
    case 0x0102: return "FFDHE4096";
    case 0x0103: return "FFDHE6144";
    case 0x0104: return "FFDHE8192";
    case 0x0200: return "MLKEM512";
    case 0x0201: return "MLKEM768";
    case 0x0202: return "MLKEM1024";
    case 0x11EB: return "secp256r1MLKEM768";
    case 0x11EC: return "X25519MLKEM768";
    case 0x11ED: return "secp384r1MLKEM1024";
    // An unlisted number gives an empty view, so callers can test `empty()` for an unknown group.
    default: return {};
  }
}

}  // namespace nexo
