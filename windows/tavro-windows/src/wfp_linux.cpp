// Motor de filtrado de Linux: una tabla de nftables por sesión, con la bandera
// owner para que muera con el socket de netlink que la creó (es decir, con el
// proceso), igual que una sesión dinámica de WFP. Cada confirmación es un solo
// lote, que el núcleo aplica entero o nada. Los rechazos llegan por NFLOG.

#include <arpa/inet.h>
#include <libmnl/libmnl.h>
#include <linux/netfilter/nfnetlink.h>
#include <linux/netfilter/nfnetlink_log.h>
#include <nftables/libnftables.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "nft_reglas.hpp"
#include "tavro_windows/wfp.hpp"
#include "tavro_windows/wfp_errores.hpp"

namespace tavro::windows {

namespace {

// Los ids son únicos en todo el proceso, como los de WFP en la máquina, para
// que un manejador de rechazos los distinga entre sesiones.
std::atomic<std::uint64_t> siguiente_id{1};

Error error_nft(std::string texto) {
  while (!texto.empty() && (texto.back() == '\n' || texto.back() == ' ')) texto.pop_back();
  if (texto.find("Operation not permitted") != std::string::npos)
    return Error::sistema(std::move(texto), Categoria::permiso_denegado, EPERM);
  return Error::sistema(std::move(texto), Categoria::otra, 0);
}

class ContextoNft {
 public:
  ContextoNft() : ctx_(nft_ctx_new(NFT_CTX_DEFAULT)) {
    if (ctx_) {
      nft_ctx_buffer_output(ctx_);
      nft_ctx_buffer_error(ctx_);
    }
  }
  ~ContextoNft() {
    if (ctx_) nft_ctx_free(ctx_);
  }
  ContextoNft(const ContextoNft&) = delete;
  ContextoNft& operator=(const ContextoNft&) = delete;
  bool valido() const { return ctx_ != nullptr; }

  Hecho ejecutar(const std::string& lote) {
    if (nft_run_cmd_from_buffer(ctx_, lote.c_str()) != 0) {
      const char* e = nft_ctx_get_error_buffer(ctx_);
      return error_nft(e && *e ? e : "nftables rechazó el lote");
    }
    return {};
  }

 private:
  nft_ctx* ctx_;
};

class MotorNft final : public MotorWfp {
 public:
  MotorNft(std::unique_ptr<ContextoNft> ctx, std::string tabla) : ctx_(std::move(ctx)), tabla_(std::move(tabla)) {}
  // Al liberar el contexto se cierra su socket y el núcleo borra la tabla.

 private:
  // Las primitivas; la máquina de estados de `MotorWfp` decide cuándo caben y
  // las serializa. Fuera de una transacción cada cambio reescribe la tabla en
  // el acto; dentro, se acumula en `pendientes_` hasta confirmar.
  Resultado<std::uint64_t> anadir(const FiltroWfp& filtro, EstadoTransaccion estado) override {
    const auto id = siguiente_id.fetch_add(1);
    TAVRO_COMPROBAR(nft::regla_de_filtro(filtro, id));  // lo que nftables no puede expresar falla ya
    if (estado == EstadoTransaccion::en_transaccion) {
      pendientes_[id] = filtro;
      return id;
    }
    confirmados_[id] = filtro;
    if (auto r = aplicar(confirmados_); !r.ok()) {
      confirmados_.erase(id);
      return std::move(r).error();
    }
    return id;
  }

  Hecho borrar(std::uint64_t id, EstadoTransaccion estado) override {
    auto& v = estado == EstadoTransaccion::en_transaccion ? pendientes_ : confirmados_;
    auto it = v.find(id);
    if (it == v.end()) return error_filtro_inexistente(id);
    if (estado == EstadoTransaccion::en_transaccion) {
      v.erase(it);
      return {};
    }
    auto quitado = *it;
    v.erase(it);
    if (auto r = aplicar(confirmados_); !r.ok()) {
      confirmados_.insert(std::move(quitado));
      return r;
    }
    return {};
  }

  Hecho empezar() override {
    pendientes_ = confirmados_;
    return {};
  }

  // El lote entero o nada: si el núcleo lo rechaza, la transacción sigue abierta.
  Hecho confirmar() override {
    TAVRO_COMPROBAR(aplicar(pendientes_));
    confirmados_ = std::move(pendientes_);
    pendientes_.clear();
    return {};
  }

  Hecho abortar() override {
    pendientes_.clear();
    return {};
  }

  Hecho aplicar(const std::map<std::uint64_t, FiltroWfp>& filtros) {
    TAVRO_PROBAR(auto lote, nft::lote_de_reescritura(tabla_, filtros));
    return ctx_->ejecutar(lote);
  }

  std::unique_ptr<ContextoNft> ctx_;
  std::string tabla_;
  std::map<std::uint64_t, FiltroWfp> confirmados_;
  std::map<std::uint64_t, FiltroWfp> pendientes_;
};

// Escucha del grupo NFLOG en un hilo propio; el manejador corre en ese hilo.
class SuscripcionNflog final : public SuscripcionRechazos {
 public:
  static Resultado<std::unique_ptr<SuscripcionRechazos>> abrir(ManejadorRechazo manejador) {
    std::unique_ptr<SuscripcionNflog> s(new SuscripcionNflog(std::move(manejador)));
    s->nl_ = mnl_socket_open(NETLINK_NETFILTER);
    if (!s->nl_) return Error::de_errno(errno).contexto("no se pudo abrir netlink");
    if (mnl_socket_bind(s->nl_, 0, MNL_SOCKET_AUTOPID) < 0) return Error::de_errno(errno).contexto("netlink");
    TAVRO_COMPROBAR(s->configurar_cmd(NFULNL_CFG_CMD_BIND).contexto("no se pudo atar el grupo NFLOG"));
    TAVRO_COMPROBAR(s->configurar_modo().contexto("no se pudo configurar el grupo NFLOG"));
    s->despertador_ = eventfd(0, EFD_CLOEXEC);
    if (s->despertador_ < 0) return Error::de_errno(errno);
    s->hilo_ = std::thread([p = s.get()] { p->escuchar(); });
    return std::unique_ptr<SuscripcionRechazos>(std::move(s));
  }

  ~SuscripcionNflog() override {
    if (hilo_.joinable()) {
      const std::uint64_t uno = 1;
      [[maybe_unused]] auto n = ::write(despertador_, &uno, sizeof uno);
      hilo_.join();
    }
    if (despertador_ >= 0) ::close(despertador_);
    if (nl_) mnl_socket_close(nl_);
  }

 private:
  explicit SuscripcionNflog(ManejadorRechazo m) : manejador_(std::move(m)) {}

  nlmsghdr* cabecera(char* buf) {
    nlmsghdr* nlh = mnl_nlmsg_put_header(buf);
    nlh->nlmsg_type = (NFNL_SUBSYS_ULOG << 8) | NFULNL_MSG_CONFIG;
    nlh->nlmsg_flags = NLM_F_REQUEST | NLM_F_ACK;
    nlh->nlmsg_seq = ++secuencia_;
    auto* nfg = static_cast<nfgenmsg*>(mnl_nlmsg_put_extra_header(nlh, sizeof(nfgenmsg)));
    nfg->nfgen_family = AF_UNSPEC;
    nfg->version = NFNETLINK_V0;
    nfg->res_id = htons(nft::GRUPO_NFLOG);
    return nlh;
  }

  Hecho enviar(nlmsghdr* nlh) {
    if (mnl_socket_sendto(nl_, nlh, nlh->nlmsg_len) < 0) return Error::de_errno(errno);
    char buf[8192];
    const int n = static_cast<int>(mnl_socket_recvfrom(nl_, buf, sizeof buf));
    if (n < 0) return Error::de_errno(errno);
    if (mnl_cb_run(buf, static_cast<std::size_t>(n), nlh->nlmsg_seq, mnl_socket_get_portid(nl_), nullptr, nullptr) < 0)
      return Error::de_errno(errno);
    return {};
  }

  Hecho configurar_cmd(std::uint8_t orden) {
    char buf[8192];
    nlmsghdr* nlh = cabecera(buf);
    nfulnl_msg_config_cmd cmd{orden};
    mnl_attr_put(nlh, NFULA_CFG_CMD, sizeof cmd, &cmd);
    return enviar(nlh);
  }

  Hecho configurar_modo() {
    char buf[8192];
    nlmsghdr* nlh = cabecera(buf);
    nfulnl_msg_config_mode modo{};
    modo.copy_range = htonl(128);  // cabeceras IP y de transporte bastan
    modo.copy_mode = NFULNL_COPY_PACKET;
    mnl_attr_put(nlh, NFULA_CFG_MODE, sizeof modo, &modo);
    mnl_attr_put_u32(nlh, NFULA_CFG_QTHRESH, htonl(1));  // cada rechazo al momento
    return enviar(nlh);
  }

  static int atributo(const nlattr* a, void* datos) {
    auto** tb = static_cast<const nlattr**>(datos);
    const int tipo = mnl_attr_get_type(a);
    if (mnl_attr_type_valid(a, NFULA_MAX) > 0) tb[tipo] = a;
    return MNL_CB_OK;
  }

  static int mensaje(const nlmsghdr* nlh, void* datos) {
    auto* yo = static_cast<SuscripcionNflog*>(datos);
    if ((nlh->nlmsg_type & 0xFF) != NFULNL_MSG_PACKET) return MNL_CB_OK;
    const nlattr* tb[NFULA_MAX + 1] = {};
    mnl_attr_parse(nlh, sizeof(nfgenmsg), atributo, tb);
    if (!tb[NFULA_PREFIX] || !tb[NFULA_PAYLOAD]) return MNL_CB_OK;
    const char* prefijo = mnl_attr_get_str(tb[NFULA_PREFIX]);
    const auto pre = nft::leer_prefijo(std::string_view(prefijo, strnlen(prefijo, mnl_attr_get_payload_len(tb[NFULA_PREFIX]))));
    if (!pre) return MNL_CB_OK;  // de otra tabla que registra en el mismo grupo
    const auto* ip = static_cast<const std::uint8_t*>(mnl_attr_get_payload(tb[NFULA_PAYLOAD]));
    if (auto d = nft::datos_de_paquete(*pre, {ip, mnl_attr_get_payload_len(tb[NFULA_PAYLOAD])}))
      evento_de_rechazo(&yo->manejador_, *d);
    return MNL_CB_OK;
  }

  void escuchar() {
    std::vector<char> buf(65536);
    pollfd fds[2] = {{mnl_socket_get_fd(nl_), POLLIN, 0}, {despertador_, POLLIN, 0}};
    while (true) {
      if (::poll(fds, 2, -1) < 0) {
        if (errno == EINTR) continue;
        return;
      }
      if (fds[1].revents) return;
      const auto n = mnl_socket_recvfrom(nl_, buf.data(), buf.size());
      if (n < 0) {
        if (errno == ENOBUFS || errno == EINTR) continue;  // se perdieron eventos; se sigue
        return;
      }
      mnl_cb_run(buf.data(), static_cast<std::size_t>(n), 0, 0, mensaje, this);
    }
  }

  ManejadorRechazo manejador_;
  mnl_socket* nl_ = nullptr;
  int despertador_ = -1;
  unsigned secuencia_ = 0;
  std::thread hilo_;
};

class PlataformaNft final : public PlataformaWfp {
 public:
  Resultado<std::unique_ptr<MotorWfp>> abrir(TipoSesion tipo) override {
    auto ctx = std::make_unique<ContextoNft>();
    if (!ctx->valido()) return Error::mensaje("no se pudo abrir nftables");
    const auto tabla = nft::nombre_de_tabla(tipo, static_cast<std::uint64_t>(::getpid()));
    if (auto r = ctx->ejecutar(nft::lote_de_creacion(tabla)); !r.ok()) {
      // Una tabla con dueño ajeno da EPERM aunque seamos root: si la tabla
      // está, es la subcapa de otra sesión.
      if (ctx->ejecutar("list table inet " + tabla).ok()) return error_subcapa_existente(tipo);
      return std::move(r).error();
    }
    return std::unique_ptr<MotorWfp>(std::make_unique<MotorNft>(std::move(ctx), tabla));
  }

  Resultado<std::unique_ptr<SuscripcionRechazos>> suscribir(ManejadorRechazo manejador) override {
    return SuscripcionNflog::abrir(std::move(manejador));
  }
};

}  // namespace

PlataformaWfp& plataforma_wfp_del_sistema() {
  static PlataformaNft plataforma;
  return plataforma;
}

}  // namespace tavro::windows
