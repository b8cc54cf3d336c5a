#include <time.h>

#include "tavro/reloj_de_pared.hpp"

namespace tavro {

int desfase_local_del_sistema(std::int64_t segundos_unix) {
  // La hora local del instante leída otra vez como UTC: la diferencia es el
  // desfase de la zona en ese momento, con el horario de verano.
  const __time64_t t = static_cast<__time64_t>(segundos_unix);
  struct tm local {};
  if (::_localtime64_s(&local, &t) != 0) return 0;
  const __time64_t como_utc = ::_mkgmtime64(&local);
  if (como_utc == -1) return 0;
  return static_cast<int>(como_utc - t);
}

}  // namespace tavro
