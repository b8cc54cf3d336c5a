#pragma once
// El texto de las alertas TLS que aparecen en este transporte. OpenSSL no
// sabe nombrar algunas de TLS 1.3 (certificate_required, por ejemplo) y las
// llama "unknown", que en un registro no dice nada.

#include <cstdint>
#include <string>

namespace nexo::detalle {

// "falta la llave del otro (certificate_required)"; las que no están en la
// lista, por su número.
std::string texto_alerta_tls(std::uint8_t alerta);

}  // namespace nexo::detalle
