#pragma once
// La tabla de callbacks que ngtcp2 llama en cada conexión: la cripto de
// ngtcp2 para OpenSSL y, para el resto, los métodos `al_…` de la conexión.

#include <ngtcp2/ngtcp2.h>

namespace nexo::detalle {

ngtcp2_callbacks llamadas_ngtcp2(bool cliente);

}  // namespace nexo::detalle
