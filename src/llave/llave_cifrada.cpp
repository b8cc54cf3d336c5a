/*
 * Turns a 32-byte seed and a passphrase into the fixed 108-byte image and back again. Both
 * directions derive the key with Argon2id from the passphrase and the salt held in the header,
 * then run XChaCha20-Poly1305 with the whole header as associated data. Sealing therefore has to
 * finish the header before it encrypts. Opening goes from the cheapest check to the dearest:
 * length and magic, upper limits, Argon2 minimums, derivation and finally the tag.
 */
#include "llave/llave_cifrada.hpp"

#include <argon2.h>
#include <sodium.h>

#include <cstring>
#include <fmt/format.h>

#include "tavro/aleatorio.hpp"

namespace tavro::llave {

namespace {

// Writes the most significant byte first whatever the byte order of the machine, so 65536 is
// stored as 0, 1, 0, 0.
void poner_be32(std::uint8_t* p, std::uint32_t v) {
  p[0] = static_cast<std::uint8_t>(v >> 24);
  p[1] = static_cast<std::uint8_t>(v >> 16);
  p[2] = static_cast<std::uint8_t>(v >> 8);
  p[3] = static_cast<std::uint8_t>(v);
}
// Each byte is widened to 32 unsigned bits before shifting; a plain byte would become a signed
// int, and 0x80 or more shifted by 24 would not fit in it.
std::uint32_t leer_be32(const std::uint8_t* p) {
  return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) | p[3];
}

// Motivo por el que los parámetros no valen para Argon2, o vacío.
const char* motivo_parametros(const ParametrosArgon2& p) {
  if (p.tiempo < ARGON2_MIN_TIME) return argon2_error_message(ARGON2_TIME_TOO_SMALL);
  if (p.hilos < ARGON2_MIN_LANES) return argon2_error_message(ARGON2_LANES_TOO_FEW);
  // Argon2 needs 8 KiB per lane: 16 KiB with 3 lanes is refused because 16 < 24. The product is 32
  // bits wide and could wrap with a huge lane count, so abrir_llave applies HILOS_MAXIMOS first.
  if (p.memoria < ARGON2_MIN_MEMORY || p.memoria < 8 * p.hilos) return argon2_error_message(ARGON2_MEMORY_TOO_LITTLE);
  return nullptr;
}

// La semilla de Ed25519: lo único que cabe en la imagen, entre la cabecera y
// la etiqueta.
constexpr std::size_t LARGO_SEMILLA = LARGO_LLAVE_CIFRADA - LARGO_CABECERA - crypto_aead_xchacha20poly1305_ietf_ABYTES;
// 108 - 60 - 16 = 32. Changing the image or header length without the other stops the build here.
static_assert(LARGO_SEMILLA == 32);

// Reads exactly 16 bytes from `sal`, so the caller must have them there. An Argon2 failure, such
// as not getting the memory it asked for, comes back as an error and not as a key.
Resultado<Secreto> derivar(std::span<const std::uint8_t> frase, const std::uint8_t* sal, const ParametrosArgon2& p) {
  Secreto clave(crypto_aead_xchacha20poly1305_ietf_KEYBYTES);
  const int r = argon2id_hash_raw(p.tiempo, p.memoria, p.hilos, frase.data(), frase.size(), sal, 16,
                                  clave.data(), clave.size());
  if (r != ARGON2_OK) return Error::mensaje(fmt::format("Argon2: {}", argon2_error_message(r)));
  return clave;
}

}  // namespace

Resultado<std::array<std::uint8_t, LARGO_LLAVE_CIFRADA>> sellar_llave(
    std::span<const std::uint8_t> semilla, std::span<const std::uint8_t> frase,
    const ParametrosArgon2& parametros, std::span<const std::uint8_t, 40> aleatorio) {
  // Otro largo no cabe en la imagen fija: cifrarlo escribiría fuera de ella.
  if (semilla.size() != LARGO_SEMILLA)
    return Error::mensaje(fmt::format("la semilla de una llave tiene {} bytes, no {}", LARGO_SEMILLA, semilla.size()),
                          Categoria::entrada_invalida);
  std::array<std::uint8_t, LARGO_LLAVE_CIFRADA> imagen{};
  std::memcpy(imagen.data(), MAGIA_LLAVE.data(), MAGIA_LLAVE.size());
  poner_be32(imagen.data() + 8, parametros.memoria);
  poner_be32(imagen.data() + 12, parametros.tiempo);
  poner_be32(imagen.data() + 16, parametros.hilos);
  // The 40 bytes fill the rest of the header: salt at 20 to 35, nonce at 36 to 59.
  std::memcpy(imagen.data() + 20, aleatorio.data(), aleatorio.size());
  TAVRO_PROBAR(Secreto clave, derivar(frase, imagen.data() + 20, parametros));
  unsigned long long largo = 0;
  // Writes 32 bytes of ciphertext plus a 16-byte tag, from offset 60 to the end of the image. The
  // header is authenticated as it stands now, so changing it after this call would make the image
  // impossible to open.
  crypto_aead_xchacha20poly1305_ietf_encrypt(imagen.data() + LARGO_CABECERA, &largo, semilla.data(), semilla.size(),
                                             imagen.data(), LARGO_CABECERA, nullptr, imagen.data() + 36,
                                             clave.data());
  return imagen;
}

Resultado<std::array<std::uint8_t, LARGO_LLAVE_CIFRADA>> sellar_llave(std::span<const std::uint8_t> semilla,
                                                                      std::span<const std::uint8_t> frase) {
  // Each call draws a new salt and nonce, so sealing the same seed twice with one passphrase gives
  // different images.
  std::array<std::uint8_t, 40> aleatorio{};
  bytes_al_azar(aleatorio);
  return sellar_llave(semilla, frase, ParametrosArgon2{}, aleatorio);
}

Resultado<Secreto> abrir_llave(std::span<const std::uint8_t> imagen, std::span<const std::uint8_t> frase,
                               std::string_view ruta) {
  // The length is compared first: memcmp and the fixed offsets below rely on having all 108 bytes.
  if (imagen.size() != LARGO_LLAVE_CIFRADA || std::memcmp(imagen.data(), MAGIA_LLAVE.data(), MAGIA_LLAVE.size()) != 0)
    return Error::mensaje(fmt::format("{} no es una llave cifrada de Tavro", ruta));
  const ParametrosArgon2 p{leer_be32(imagen.data() + 8), leer_be32(imagen.data() + 12), leer_be32(imagen.data() + 16)};
  // Los topes se miran antes de derivar: un archivo no debe poder pedir gigas.
  if (p.memoria > MEMORIA_MAXIMA || p.tiempo > TIEMPO_MAXIMO || p.hilos > HILOS_MAXIMOS)
    return Error::mensaje("parámetros de cifrado fuera de rango");
  if (const char* motivo = motivo_parametros(p)) return Error::mensaje(fmt::format("parámetros Argon2: {}", motivo));
  TAVRO_PROBAR(Secreto clave, derivar(frase, imagen.data() + 20, p));
  Secreto semilla(LARGO_SEMILLA);
  unsigned long long largo = 0;
  // A wrong passphrase gives another key and a changed image breaks the tag. Both end in the same
  // failure, so the message names both causes.
  if (crypto_aead_xchacha20poly1305_ietf_decrypt(semilla.data(), &largo, nullptr, imagen.data() + LARGO_CABECERA,
                                                 LARGO_LLAVE_CIFRADA - LARGO_CABECERA, imagen.data(), LARGO_CABECERA,
                                                 imagen.data() + 36, clave.data()) != 0 ||
      largo != LARGO_SEMILLA)
    return Error::con_codigo("frase incorrecta o archivo dañado", 1);
  return semilla;
}

}  // namespace tavro::llave
