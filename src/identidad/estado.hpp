#pragma once
// `EstadoRed`: el estado validado de una red tal como lo tiene cada papel. Solo
// cambia al aplicar declaraciones firmadas y al podar certificados caducados;
// las consultas reciben el instante con que juzgar y nunca leen el reloj.

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

#include "identidad/bytes.hpp"
#include "identidad/declaracion.hpp"
#include "identidad/ipv4.hpp"
#include "identidad/politica.hpp"
#include "proto/documentos.hpp"
#include "tavro/resultado.hpp"

namespace tavro::identidad {

struct DocumentoRed {
  std::string nombre;
  std::string dominio;
  std::uint64_t version = 0;
  std::optional<RangoIpv4> ipv4;
  proto::Firmado firmado;
};

struct CertificadoMiembro {
  Bytes32 equipo{};
  std::string nombre;
  std::vector<std::uint32_t> etiquetas;
  std::optional<std::uint32_t> ipv4;
  std::uint64_t emitido = 0;
  std::uint64_t caduca = 0;
  std::uint64_t serie = 0;
  Bytes32 emisor{};
  proto::Firmado firmado;
};

// Acciones de una delegación.
inline constexpr std::int32_t ACCION_MIEMBROS = 1;
inline constexpr std::int32_t ACCION_REVOCAR = 2;
inline constexpr std::int32_t ACCION_RECURSOS = 3;

struct CertificadoAdmin {
  Bytes32 llave{};
  std::string nombre;
  std::vector<std::uint32_t> etiquetas;  // alcance; vacío cubre todo
  std::vector<std::int32_t> acciones;
  std::uint64_t emitido = 0;
  std::uint64_t caduca = 0;
  std::uint64_t serie = 0;
  proto::Firmado firmado;

  bool puede(std::int32_t accion) const;
};

struct RecursoVigente {
  Bytes32 id{};
  std::string nombre;
  std::vector<std::uint32_t> etiquetas;
  Bytes32 pasarela{};
  std::uint32_t direccion = 0;  // dirección real en la red local de la pasarela
  std::uint32_t ipv4 = 0;       // dirección dentro del rango de la red
  std::uint64_t serie = 0;
  bool quitado = false;
  Bytes32 emisor{};
  proto::Firmado firmado;
};

struct HashBytes32 {
  std::size_t operator()(const Bytes32& b) const noexcept {
    std::size_t h = 0;
    for (std::size_t i = 0; i < sizeof(h); ++i) h = (h << 8) | b[i];
    return h;
  }
};

// Una declaración rechazada por falta de autoridad.
struct Rechazo {
  proto::Bytes firmante;  // la llave tal como venía
  std::string motivo;     // la cadena entera de causas unida por ": "
  std::uint32_t tipo = 0;
};

struct ResultadoLote {
  std::vector<proto::Firmado> aceptadas;  // las que cambiaron el estado, en orden de aplicación
  std::vector<Rechazo> rechazadas;
  // Las que no se pudieron comprobar: su firma no verifica sobre lo que trae.
  std::size_t sin_comprobar = 0;
};

class EstadoRed;

// La rotación que cerró esta red y el estado de la red nueva. La red nueva es
// otro `EstadoRed`, así que va en el montón y se copia entera.
struct RedRotada {
  std::unique_ptr<EstadoRed> nueva;
  proto::Firmado firmado;

  RedRotada(std::unique_ptr<EstadoRed> n, proto::Firmado f);
  RedRotada(const RedRotada& otra);
  RedRotada& operator=(const RedRotada& otra);
  RedRotada(RedRotada&&) noexcept;
  RedRotada& operator=(RedRotada&&) noexcept;
  ~RedRotada();
};

class EstadoRed {
 public:
  // Un estado vacío de la red de esa raíz.
  static EstadoRed nuevo(const Bytes32& raiz);
  // El estado que guarda un `Estado`, aplicando sus declaraciones como un lote
  // en t. Con `sin_comprobar`, cuántas de ellas se dejaron por no verificar su firma.
  static Resultado<EstadoRed> desde_mensaje(const proto::Estado& mensaje, std::uint64_t t,
                                            std::size_t* sin_comprobar = nullptr);

  // --- Lo que contiene ---
  const Bytes32& raiz() const { return raiz_; }
  const Bytes32& id_red() const { return id_red_; }
  const std::optional<DocumentoRed>& documento() const { return documento_; }
  const std::optional<PoliticaRed>& politica() const { return politica_; }
  // La rotación de la que viene esta red (firmada por la raíz anterior).
  const std::optional<proto::Firmado>& rotacion() const { return rotacion_; }
  const std::optional<RedRotada>& rotada() const { return rotada_; }
  bool cerrada() const { return rotada_.has_value(); }
  const std::map<Bytes32, CertificadoAdmin>& admins() const { return admins_; }
  // Delegaciones ya reemplazadas que se guardan porque sostienen una
  // revocación que el administrador firmó con ellas.
  const std::map<Bytes32, std::vector<CertificadoAdmin>>& admins_anteriores() const { return anteriores_; }
  const std::map<Bytes32, CertificadoMiembro>& miembros() const { return miembros_; }
  const std::map<Bytes32, proto::Firmado>& revocados() const { return revocados_; }
  const std::map<Bytes32, RecursoVigente>& recursos() const { return recursos_; }
  const std::map<Bytes32, std::uint64_t>& marcas() const { return marcas_; }
  const std::unordered_set<Bytes32, HashBytes32>& conocidas() const { return conocidas_; }

  // --- Consultas ---
  const CertificadoAdmin* admin_vigente(std::span<const std::uint8_t> llave, std::uint64_t t) const;
  const CertificadoMiembro* miembro_vigente(std::span<const std::uint8_t> equipo, std::uint64_t t) const;
  // Cada declaración guardada en el orden canónico: documento, política,
  // administradores (con sus delegaciones anteriores), miembros, revocaciones,
  // recursos y la rotación que la cerró.
  std::vector<const proto::Firmado*> declaraciones_vigentes() const;
  Ipv6 ipv6_de_equipo(std::span<const std::uint8_t> equipo) const;

  // --- Cambios ---
  // true si cambió el estado, false si no había nada que cambiar; un error
  // deja el estado como estaba.
  Resultado<bool> aplicar_declaracion(const proto::Firmado& firmado, std::uint64_t t);
  ResultadoLote aplicar_lote(std::vector<proto::Firmado> lote, std::uint64_t t);
  std::size_t aplicar_declaraciones(std::vector<proto::Firmado> lote, std::uint64_t t);
  std::size_t podar_caducados(std::uint64_t t);

  // --- Inserción directa, para el estado de prueba de un saludo ---
  // Copian entradas de otro estado ya validado; no comprueban nada.
  void poner_documento(const DocumentoRed& documento);
  void poner_admin(const CertificadoAdmin& admin);
  void poner_revocacion(const Bytes32& llave, const proto::Firmado& revocacion);
  void poner_miembro(const CertificadoMiembro& miembro);
  void poner_marca(const Bytes32& equipo, std::uint64_t serie);

  // --- Codificación ---
  proto::Estado a_mensaje() const;
  proto::Bytes codificar() const;

  // --- Tablas derivadas (se recalculan, nunca se guardan) ---
  std::map<Bytes32, std::uint32_t> tabla_ipv4(std::uint64_t t) const;
  std::map<std::string, const CertificadoMiembro*> tabla_nombres(std::uint64_t t) const;
  std::vector<const RecursoVigente*> recursos_vigentes(std::uint64_t t) const;
  std::vector<const RecursoVigente*> recursos_enrutables(std::uint64_t t) const;
  std::optional<std::uint32_t> primera_ipv4_libre(std::uint64_t t) const;

 private:
  EstadoRed() = default;

  bool es_raiz(std::span<const std::uint8_t> llave) const;
  // `comprobar_llave`, sin descomprimir las llaves que el estado ya guarda
  // (todas se comprobaron al aceptarse): volver a recibir un estado entero
  // cuesta así poco más que los hashes.
  Hecho comprobar_llave_guardada(std::span<const std::uint8_t> llave) const;
  // La vigencia de un certificado en t, esté guardado o no.
  bool certificado_vigente(const CertificadoMiembro& c, std::uint64_t t) const;
  Resultado<bool> aplicar_documento(const proto::Firmado& f);
  Resultado<bool> aplicar_miembro(const proto::Firmado& f, std::uint64_t t);
  Resultado<bool> aplicar_admin(const proto::Firmado& f);
  Resultado<bool> aplicar_politica(const proto::Firmado& f);
  Resultado<bool> aplicar_revocacion(const proto::Firmado& f);
  Resultado<bool> aplicar_rotacion(const proto::Firmado& f, std::uint64_t t);
  Resultado<bool> aplicar_recurso(const proto::Firmado& f, std::uint64_t t);
  // Lo que un lote comprueba de cada declaración antes de aplicarlas en orden.
  struct Comprobada {
    Bytes32 hash{};
    std::optional<Hecho> firma;  // sin comprobar si ya se conocía
  };
  // Aplica sin podar las delegaciones anteriores (lo hace quien llama, al
  // final); con `previa`, la firma y el hash ya están comprobados.
  Resultado<bool> aplicar_sin_podar(const proto::Firmado& f, std::uint64_t t, const Comprobada* previa = nullptr);
  // Firmas, hashes y llaves de equipo de un lote, repartidos entre unos hilos.
  std::vector<Comprobada> comprobar_lote(const std::vector<proto::Firmado>& lote);
  Hecho autoridad_de_revocacion(const proto::Firmado& f, const proto::Revocacion& r) const;
  // Si la delegación `a` autorizaba la revocación `r` en su fecha.
  bool delegacion_autoriza(const CertificadoAdmin& a, const proto::Revocacion& r) const;
  // Guarda una delegación reemplazada hasta la poda; false si ya estaba.
  bool guardar_anterior(CertificadoAdmin a);
  // Suelta las delegaciones anteriores que ya no sostienen ninguna revocación.
  void podar_anteriores();
  // Si una declaración aceptada sigue en el estado tras la poda (solo una
  // delegación vieja puede no seguir).
  bool sigue_guardada(const proto::Firmado& f) const;
  void revisar_revocaciones_de(const Bytes32& admin);
  void quitar_fuera_del_rango();
  void compactar_conocidas();

  Bytes32 raiz_{};
  Bytes32 id_red_{};
  std::optional<DocumentoRed> documento_;
  std::optional<PoliticaRed> politica_;
  std::optional<proto::Firmado> rotacion_;
  std::optional<RedRotada> rotada_;
  std::map<Bytes32, CertificadoAdmin> admins_;
  std::map<Bytes32, std::vector<CertificadoAdmin>> anteriores_;
  std::map<Bytes32, CertificadoMiembro> miembros_;
  std::map<Bytes32, proto::Firmado> revocados_;
  std::map<Bytes32, RecursoVigente> recursos_;
  std::map<Bytes32, std::uint64_t> marcas_;
  std::unordered_set<Bytes32, HashBytes32> conocidas_;
  // Solo mientras se aplica un lote: llaves de equipo ya comprobadas en él.
  std::unordered_set<Bytes32, HashBytes32> llaves_del_lote_;
};

}  // namespace tavro::identidad
