#include <time.h>

#include "tavro/reloj_de_pared.hpp"

namespace tavro {

int desfase_local_del_sistema(std::int64_t segundos_unix) {
  // localtime_r lee la zona (TZ, /etc/localtime) y da el desfase del instante.
  const time_t t = static_cast<time_t>(segundos_unix);
  struct tm desglose {};
  if (::localtime_r(&t, &desglose) == nullptr) return 0;
  return static_cast<int>(desglose.tm_gmtoff);
}

}  // namespace tavro
