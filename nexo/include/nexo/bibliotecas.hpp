#pragma once
// Versiones de las bibliotecas criptográficas y de QUIC con que se enlazó nexo.

#include <string>

namespace nexo {

struct Bibliotecas {
  std::string openssl;      // p. ej. "3.6.3"
  std::string ngtcp2;       // p. ej. "1.24.0"
  bool x25519mlkem768 = false;  // el TLS acepta el grupo híbrido
};

Bibliotecas bibliotecas();

}  // namespace nexo
