// TLS 1.3 del transporte: llaves públicas crudas (RFC 7250) en los dos
// sentidos, los grupos X25519MLKEM768 y X25519, y un único ALPN.

#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/x509.h>

#include <cstring>

#include "conexion_interna.hpp"
#include "nexo/grupos.hpp"
#include "tls.hpp"

namespace nexo::detalle {

namespace {

// Los mismos dos grupos, en este orden, en los dos lados. El cliente los da
// en una sola tupla y manda la clave del primero. El servidor los da en dos:
// la primera tupla manda sobre la segunda, así que a un cliente que ofrece
// los dos pero manda antes la clave de X25519 se le pide (HelloRetryRequest)
// la del híbrido, en vez de quedarse con X25519. A uno que solo tiene X25519
// se le acepta X25519, que está en la segunda.
constexpr const char* GRUPOS_CLIENTE = "X25519MLKEM768:X25519";
constexpr const char* GRUPOS_SERVIDOR = "X25519MLKEM768/X25519";
constexpr const char* GRUPOS_SOLO_CLASICO = "X25519";

ConexionInterna* conexion_de(SSL* ssl) {
  auto* ref = static_cast<ngtcp2_crypto_conn_ref*>(SSL_get_app_data(ssl));
  return ref ? static_cast<ConexionInterna*>(ref->user_data) : nullptr;
}

// Solo se acepta una llave cruda Ed25519. El cliente exige además que sea el id
// que llamó; el servidor la apunta como id del otro.
int verificar(int, X509_STORE_CTX* almacen) {
  auto* ssl = static_cast<SSL*>(X509_STORE_CTX_get_ex_data(almacen, SSL_get_ex_data_X509_STORE_CTX_idx()));
  ConexionInterna* c = ssl ? conexion_de(ssl) : nullptr;
  if (!c) return 0;
  EVP_PKEY* llave = X509_STORE_CTX_get0_rpk(almacen);
  if (!llave) return 0;  // un certificado X.509 no sirve aquí
  auto id = id_de_llave(llave);
  if (!id) return 0;
  if (!c->verificacion().admitir(*id)) return 0;
  X509_STORE_CTX_set_error(almacen, X509_V_OK);
  return 1;
}

int elegir_alpn(SSL*, const unsigned char** salida, unsigned char* largo_salida, const unsigned char* ofrecidos,
                unsigned int largo, void* arg) {
  const auto* propio = static_cast<const std::string*>(arg);
  for (unsigned int i = 0; i < largo;) {
    const unsigned int n = ofrecidos[i];
    if (i + 1 + n > largo) break;
    if (n + 1 == propio->size() && std::memcmp(ofrecidos + i, propio->data(), propio->size()) == 0) {
      *salida = ofrecidos + i + 1;
      *largo_salida = static_cast<unsigned char>(n);
      return SSL_TLSEXT_ERR_OK;
    }
    i += 1 + n;
  }
  return SSL_TLSEXT_ERR_ALERT_FATAL;  // no_application_protocol
}

tavro::Hecho preparar(SSL_CTX* ctx, EVP_PKEY* llave, bool solo_x25519, bool servidor) {
  static const unsigned char solo_rpk[] = {TLSEXT_cert_type_rpk};
  if (SSL_CTX_set_min_proto_version(ctx, TLS1_3_VERSION) != 1 ||
      SSL_CTX_set_max_proto_version(ctx, TLS1_3_VERSION) != 1)
    return tavro::Error::mensaje("TLS 1.3 no disponible: " + error_openssl());
  const char* grupos = solo_x25519 ? GRUPOS_SOLO_CLASICO : servidor ? GRUPOS_SERVIDOR : GRUPOS_CLIENTE;
  if (SSL_CTX_set1_groups_list(ctx, grupos) != 1)
    return tavro::Error::mensaje("el TLS no acepta los grupos " + std::string(grupos) + ": " + error_openssl());
  if (SSL_CTX_set1_server_cert_type(ctx, solo_rpk, sizeof solo_rpk) != 1 ||
      SSL_CTX_set1_client_cert_type(ctx, solo_rpk, sizeof solo_rpk) != 1)
    return tavro::Error::mensaje("el TLS no admite llaves públicas crudas: " + error_openssl());
  if (SSL_CTX_use_PrivateKey(ctx, llave) != 1)
    return tavro::Error::mensaje("el TLS no aceptó la llave del equipo: " + error_openssl());
  SSL_CTX_set_verify(ctx, SSL_VERIFY_PEER | (servidor ? SSL_VERIFY_FAIL_IF_NO_PEER_CERT : 0), verificar);
  SSL_CTX_set_num_tickets(ctx, 0);
  SSL_CTX_set_session_cache_mode(ctx, SSL_SESS_CACHE_OFF);
  return {};
}

}  // namespace

std::string error_openssl() {
  const unsigned long e = ERR_get_error();
  ERR_clear_error();
  if (e == 0) return "error de OpenSSL";
  char texto[256];
  ERR_error_string_n(e, texto, sizeof texto);
  return texto;
}

tavro::Resultado<std::unique_ptr<Tls>> Tls::crear(std::span<const std::uint8_t> semilla, const std::string& alpn,
                                                  bool solo_x25519) {
  if (semilla.size() != 32) return tavro::Error::mensaje("la llave del equipo no tiene 32 bytes");
  if (alpn.empty() || alpn.size() > 255) return tavro::Error::mensaje("ALPN inválido");
  std::unique_ptr<Tls> t(new Tls());
  t->alpn_cable_ = std::string(1, static_cast<char>(alpn.size())) + alpn;
  t->llave_ = EVP_PKEY_new_raw_private_key(EVP_PKEY_ED25519, nullptr, semilla.data(), semilla.size());
  if (!t->llave_) return tavro::Error::mensaje("llave Ed25519 inválida: " + error_openssl());
  t->cliente_ = SSL_CTX_new(TLS_client_method());
  t->servidor_ = SSL_CTX_new(TLS_server_method());
  if (!t->cliente_ || !t->servidor_) return tavro::Error::mensaje("no se pudo crear el contexto TLS: " + error_openssl());
  TAVRO_COMPROBAR(preparar(t->cliente_, t->llave_, solo_x25519, false));
  TAVRO_COMPROBAR(preparar(t->servidor_, t->llave_, solo_x25519, true));
  SSL_CTX_set_alpn_select_cb(t->servidor_, elegir_alpn, &t->alpn_cable_);
  return t;
}

Tls::~Tls() {
  SSL_CTX_free(cliente_);
  SSL_CTX_free(servidor_);
  EVP_PKEY_free(llave_);
}

std::optional<IdEquipo> id_de_llave(EVP_PKEY* llave) {
  if (!llave || !EVP_PKEY_is_a(llave, "ED25519")) return std::nullopt;
  IdEquipo id{};
  std::size_t largo = id.size();
  if (EVP_PKEY_get_raw_public_key(llave, id.data(), &largo) != 1 || largo != id.size()) return std::nullopt;
  return id;
}

std::optional<std::uint16_t> grupo_negociado(SSL* ssl) {
  if (!ssl) return std::nullopt;
  const int nid = SSL_get_negotiated_group(ssl);
  if (nid == 0 || nid == NID_undef) return std::nullopt;
  // Los grupos sin NID (los híbridos) vienen como su número TLS marcado.
  if (nid & TLSEXT_nid_unknown) return static_cast<std::uint16_t>(nid & 0xFFFF);
  switch (nid) {
    case NID_X9_62_prime256v1: return 0x0017;
    case NID_secp384r1: return 0x0018;
    case NID_secp521r1: return 0x0019;
    case NID_X25519: return GRUPO_X25519;
    case NID_X448: return 0x001E;
    case NID_ffdhe2048: return 0x0100;
    case NID_ffdhe3072: return 0x0101;
    case NID_ffdhe4096: return 0x0102;
    case NID_ffdhe6144: return 0x0103;
    case NID_ffdhe8192: return 0x0104;
    default: break;
  }
  // Por su nombre, para los que sí tienen NID pero no están arriba.
  if (const char* nombre = SSL_get0_group_name(ssl)) {
    for (std::uint16_t g : {std::uint16_t{0x0200}, std::uint16_t{0x0201}, std::uint16_t{0x0202},
                            std::uint16_t{0x11EB}, GRUPO_X25519MLKEM768, std::uint16_t{0x11ED}})
      if (OPENSSL_strcasecmp(nombre, std::string(nombre_de_grupo(g)).c_str()) == 0) return g;
  }
  return std::nullopt;
}

}  // namespace nexo::detalle
