/*
 * Encodes at most the first five bytes; shorter ids are used whole.
 */
#include "tavro/id_corto.hpp"

#include <algorithm>

#include "tavro/hex.hpp"

namespace tavro {

std::string id_corto(std::span<const std::uint8_t> id) { return a_hex(id.first(std::min<std::size_t>(5, id.size()))); }

}  // namespace tavro
