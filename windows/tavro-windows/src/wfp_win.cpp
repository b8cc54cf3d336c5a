// Motor de filtrado de Windows: WFP en una sesión dinámica.

#include <winsock2.h>
#include <windows.h>
#include <fwpmu.h>
#include <rpc.h>

#include <memory>
#include <vector>

#include "win.hpp"
#include "tavro_windows/texto.hpp"
#include "tavro_windows/wfp.hpp"
#include "tavro_windows/wfp_errores.hpp"

namespace tavro::windows {

namespace {

constexpr GUID CLAVE_SUBCAPA_POLITICA = {0x74617672, 0x6F70, 0x6F6C, {0x69, 0x74, 0x69, 0x63, 0x61, 0x00, 0x00, 0x01}};

// La clave de la subcapa de salidas lleva el id del proceso en sus ocho
// últimos bytes (big-endian), así que se vuelve a formar en cada uso.
GUID clave_subcapa_salidas() {
  GUID g = {0x74617672, 0x6F72, 0x6564, {}};
  const std::uint64_t pid = ::GetCurrentProcessId();
  for (int k = 0; k < 8; ++k) g.Data4[k] = static_cast<std::uint8_t>(pid >> (56 - 8 * k));
  return g;
}

constexpr GUID CAPAS[] = {
    {0xE1CD9FE7, 0xF4B5, 0x4273, {0x96, 0xC0, 0x59, 0x2E, 0x48, 0x7B, 0x86, 0x50}},  // RECV_ACCEPT_V4
    {0xA3B42C97, 0x9F04, 0x4672, {0xB8, 0x7E, 0xCE, 0xE9, 0xC4, 0x83, 0x25, 0x7F}},  // RECV_ACCEPT_V6
    {0xC38D57D1, 0x05A7, 0x4C33, {0x90, 0x4F, 0x7F, 0xBC, 0xEE, 0xE6, 0x0E, 0x82}},  // CONNECT_V4
    {0x4A72393B, 0x319F, 0x44BC, {0x84, 0xC3, 0xBA, 0x54, 0xDC, 0xB3, 0xB6, 0xB4}},  // CONNECT_V6
    {0xA82ACC24, 0x4EE1, 0x4EE1, {0xB4, 0x65, 0xFD, 0x1D, 0x25, 0xCB, 0x10, 0xA4}},  // IPFORWARD_V4
    {0x7B964818, 0x19C7, 0x493A, {0xB7, 0x1F, 0x83, 0x2C, 0x36, 0x84, 0xD2, 0x8C}},  // IPFORWARD_V6
};

// Claves de campo, en el orden de la variante `CondicionWfp`.
constexpr GUID CAMPOS[] = {
    {0x4CD62A49, 0x59C3, 0x4969, {0xB7, 0xF3, 0xBD, 0xA5, 0xD3, 0x28, 0x90, 0xA4}},  // IP_LOCAL_INTERFACE
    {0xDA50D5C8, 0xFA0D, 0x4C89, {0xB0, 0x32, 0x6E, 0x62, 0x13, 0x6D, 0x1E, 0x96}},  // IP_PHYSICAL_ARRIVAL_INTERFACE
    {0x1076B8A5, 0x6323, 0x4C5E, {0x98, 0x10, 0xE8, 0xD3, 0xFC, 0x9E, 0x61, 0x36}},  // IP_FORWARD_INTERFACE
    {0xB235AE9A, 0x1D64, 0x49B8, {0xA4, 0x4C, 0x5F, 0xF3, 0xD9, 0x09, 0x50, 0x45}},  // IP_REMOTE_ADDRESS
    {0x3971EF2B, 0x623E, 0x4F9A, {0x8C, 0xB1, 0x6E, 0x79, 0xB8, 0x06, 0xB9, 0xA7}},  // IP_PROTOCOL
    {0x0C1BA1AF, 0x5765, 0x453F, {0xAF, 0x22, 0xA8, 0xF7, 0x91, 0xAC, 0x77, 0x5B}},  // IP_LOCAL_PORT
    {0xC35A604D, 0xD22B, 0x4E1A, {0x91, 0xB4, 0x68, 0xF6, 0x74, 0xEE, 0x67, 0x4B}},  // IP_REMOTE_PORT
    {0x71BC78FA, 0xF17C, 0x4997, {0xA6, 0x02, 0x6A, 0xBB, 0x26, 0x1F, 0x35, 0x1C}},  // ALE_PACKAGE_ID
};

std::vector<wchar_t> cadena_ancha(std::string_view t) {
  const auto u = a_utf16(t);
  std::vector<wchar_t> w(u.begin(), u.end());
  w.push_back(L'\0');
  return w;
}

class MotorWin final : public MotorWfp {
 public:
  MotorWin(HANDLE motor, TipoSesion tipo) : motor_(motor), tipo_(tipo) {}
  // Cerrar el motor termina la sesión dinámica: se van la subcapa, sus filtros
  // y la transacción abierta si la hay.
  ~MotorWin() override { ::FwpmEngineClose0(motor_); }

 private:
  // Las primitivas: la máquina de estados de `MotorWfp` ya comprobó que caben
  // y validó el filtro. WFP mismo aplica cada cambio en el acto fuera de una
  // transacción y lo guarda hasta confirmar dentro, así que aquí el estado no
  // cambia ninguna llamada.
  Resultado<std::uint64_t> anadir(const FiltroWfp& f, EstadoTransaccion) override {
    // Los valores que viven fuera de la condición quedan en búferes que
    // sobreviven a la llamada.
    const auto n = f.condiciones.size();
    std::vector<UINT64> u64(n);
    std::vector<FWP_BYTE_ARRAY16> b16(n);
    std::vector<FWP_RANGE0> rangos(n);
    std::vector<FWPM_FILTER_CONDITION0> conds(n);
    for (std::size_t k = 0; k < n; ++k) {
      const auto& c = f.condiciones[k];
      auto& fc = conds[k];
      fc.fieldKey = CAMPOS[c.index()];
      fc.matchType = FWP_MATCH_EQUAL;
      if (const auto* x = std::get_if<condicion::InterfazLocal>(&c)) u64[k] = x->luid;
      else if (const auto* x = std::get_if<condicion::InterfazFisicaDeLlegada>(&c)) u64[k] = x->luid;
      else if (const auto* x = std::get_if<condicion::InterfazDeReenvio>(&c)) u64[k] = x->luid;
      if (c.index() <= 2) {
        fc.conditionValue.type = FWP_UINT64;
        fc.conditionValue.uint64 = &u64[k];
      } else if (const auto* x = std::get_if<condicion::DireccionRemota>(&c)) {
        if (x->direccion.es_v6()) {
          std::copy(x->direccion.bytes.begin(), x->direccion.bytes.end(), b16[k].byteArray16);
          fc.conditionValue.type = FWP_BYTE_ARRAY16_TYPE;
          fc.conditionValue.byteArray16 = &b16[k];
        } else {
          fc.conditionValue.type = FWP_UINT32;
          fc.conditionValue.uint32 = x->direccion.numero_v4();
        }
      } else if (const auto* x = std::get_if<condicion::Protocolo>(&c)) {
        fc.conditionValue.type = FWP_UINT8;
        fc.conditionValue.uint8 = x->numero;
      } else if (c.index() == 5 || c.index() == 6) {
        const auto& r = c.index() == 5 ? std::get<condicion::PuertosLocales>(c).rango
                                       : std::get<condicion::PuertosRemotos>(c).rango;
        rangos[k].valueLow.type = FWP_UINT16;
        rangos[k].valueLow.uint16 = r.desde;
        rangos[k].valueHigh.type = FWP_UINT16;
        rangos[k].valueHigh.uint16 = r.hasta;
        fc.matchType = FWP_MATCH_RANGE;
        fc.conditionValue.type = FWP_RANGE_TYPE;
        fc.conditionValue.rangeValue = &rangos[k];
      } else if (const auto* x = std::get_if<condicion::Paquete>(&c)) {
        fc.conditionValue.type = FWP_SID;
        fc.conditionValue.sid = static_cast<SID*>(x->sid.puntero());
      }
    }
    auto nombre = cadena_ancha("Tavro");
    FWPM_FILTER0 filtro{};
    filtro.displayData.name = nombre.data();
    filtro.layerKey = CAPAS[static_cast<int>(f.capa)];
    filtro.subLayerKey = tipo_ == TipoSesion::salidas ? clave_subcapa_salidas() : CLAVE_SUBCAPA_POLITICA;
    filtro.weight.type = FWP_UINT8;
    filtro.weight.uint8 = f.peso;
    filtro.numFilterConditions = static_cast<UINT32>(n);
    filtro.filterCondition = n ? conds.data() : nullptr;
    filtro.action.type = f.bloquear ? FWP_ACTION_BLOCK : FWP_ACTION_PERMIT;
    UINT64 id = 0;
    if (const DWORD r = ::FwpmFilterAdd0(motor_, &filtro, nullptr, &id); r != ERROR_SUCCESS) return error_win32(r);
    return static_cast<std::uint64_t>(id);
  }

  Hecho borrar(std::uint64_t id, EstadoTransaccion) override {
    const DWORD r = ::FwpmFilterDeleteById0(motor_, id);
    if (r == static_cast<DWORD>(WFP_FILTRO_INEXISTENTE)) return error_filtro_inexistente(id);
    return comprobar(r);
  }
  Hecho empezar() override { return comprobar(::FwpmTransactionBegin0(motor_, 0)); }
  Hecho confirmar() override { return comprobar(::FwpmTransactionCommit0(motor_)); }
  Hecho abortar() override { return comprobar(::FwpmTransactionAbort0(motor_)); }

  // Los códigos que los tres motores dan por sí mismos llevan el texto común;
  // los demás, el del sistema.
  static Hecho comprobar(DWORD r) {
    if (r == ERROR_SUCCESS) return {};
    if (r == static_cast<DWORD>(WFP_TRANSACCION_EN_CURSO)) return error_transaccion_en_curso();
    if (r == static_cast<DWORD>(WFP_SIN_TRANSACCION)) return error_sin_transaccion();
    return error_win32(r);
  }
  HANDLE motor_;
  TipoSesion tipo_;
};

Resultado<HANDLE> abrir_motor() {
  auto nombre = cadena_ancha("Tavro");
  FWPM_SESSION0 sesion{};
  sesion.displayData.name = nombre.data();
  sesion.flags = 0x1;  // FWPM_SESSION_FLAG_DYNAMIC
  HANDLE motor = nullptr;
  if (const DWORD r = ::FwpmEngineOpen0(nullptr, RPC_C_AUTHN_WINNT, nullptr, &sesion, &motor); r != ERROR_SUCCESS)
    return error_win32(r);
  return motor;
}

// El puente entre la llamada de WFP y la decodificación común.
void CALLBACK al_evento(void* contexto, const FWPM_NET_EVENT1* evento) {
  if (!evento) return;
  DatosEventoRed d;
  d.tipo = static_cast<std::uint32_t>(evento->type);
  d.con_rechazo = evento->type == FWPM_NET_EVENT_TYPE_CLASSIFY_DROP && evento->classifyDrop != nullptr;
  if (d.con_rechazo) d.id_filtro = evento->classifyDrop->filterId;
  const auto& h = evento->header;
  d.banderas = h.flags;
  d.ip_v6 = h.ipVersion == FWP_IP_VERSION_V6;
  d.remota_v4 = h.remoteAddrV4;
  std::copy(std::begin(h.remoteAddrV6.byteArray16), std::end(h.remoteAddrV6.byteArray16), d.remota_v6.begin());
  d.protocolo = h.ipProtocol;
  d.puerto_local = h.localPort;
  evento_de_rechazo(static_cast<const ManejadorRechazo*>(contexto), d);
}

class SuscripcionWin final : public SuscripcionRechazos {
 public:
  SuscripcionWin(HANDLE motor, std::unique_ptr<ManejadorRechazo> m) : motor_(motor), manejador_(std::move(m)) {}
  ~SuscripcionWin() override {
    // Al volver FwpmNetEventUnsubscribe0 ya no corre ninguna llamada: el
    // manejador se puede liberar después.
    if (eventos_) ::FwpmNetEventUnsubscribe0(motor_, eventos_);
    ::FwpmEngineClose0(motor_);
  }
  Hecho suscribir() {
    FWPM_NET_EVENT_SUBSCRIPTION0 s{};
    if (const DWORD r = ::FwpmNetEventSubscribe0(motor_, &s, al_evento, manejador_.get(), &eventos_); r != ERROR_SUCCESS) {
      eventos_ = nullptr;
      return error_win32(r);
    }
    return {};
  }

 private:
  HANDLE motor_;
  HANDLE eventos_ = nullptr;
  std::unique_ptr<ManejadorRechazo> manejador_;
};

class PlataformaWin final : public PlataformaWfp {
 public:
  Resultado<std::unique_ptr<MotorWfp>> abrir(TipoSesion tipo) override {
    TAVRO_PROBAR(HANDLE motor, abrir_motor());
    auto nombre = cadena_ancha(nombre_de_subcapa(tipo));
    FWPM_SUBLAYER0 subcapa{};
    subcapa.subLayerKey = tipo == TipoSesion::salidas ? clave_subcapa_salidas() : CLAVE_SUBCAPA_POLITICA;
    subcapa.displayData.name = nombre.data();
    subcapa.weight = PESO_SUBCAPA;
    if (const DWORD r = ::FwpmSubLayerAdd0(motor, &subcapa, nullptr); r != ERROR_SUCCESS) {
      ::FwpmEngineClose0(motor);
      if (r == static_cast<DWORD>(WFP_YA_EXISTE)) return error_subcapa_existente(tipo);
      return error_win32(r);
    }
    return std::unique_ptr<MotorWfp>(std::make_unique<MotorWin>(motor, tipo));
  }

  Resultado<std::unique_ptr<SuscripcionRechazos>> suscribir(ManejadorRechazo manejador) override {
    TAVRO_PROBAR(HANDLE motor, abrir_motor());
    auto s = std::make_unique<SuscripcionWin>(motor, std::make_unique<ManejadorRechazo>(std::move(manejador)));
    TAVRO_COMPROBAR(s->suscribir());
    return std::unique_ptr<SuscripcionRechazos>(std::move(s));
  }
};

}  // namespace

PlataformaWfp& plataforma_wfp_del_sistema() {
  static PlataformaWin plataforma;
  return plataforma;
}

}  // namespace tavro::windows
