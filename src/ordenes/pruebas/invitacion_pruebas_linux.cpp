// `invitar` y `unirse` con el programa entero: dos carpetas de datos, dos
// procesos de red de verdad, cada uno en su aislamiento, que se encuentran
// por nexo en el ALPN de la unión. Todo corre dentro de espacios de red
// propios de la prueba (loopback, o dos espacios unidos por un veth), que se
// borran al terminar aunque la prueba falle.

#include <gtest/gtest.h>

#include <fstream>
#include <memory>

#include "equipo_de_prueba_linux.hpp"
#include "identidad/id_equipo.hpp"
#include "identidad/tiempo.hpp"
#include "invitacion/codigo.hpp"
#include "kit/plazo.hpp"
#include "kit/runtime.hpp"
#include "nexo/endpoint.hpp"
#include "nexo/grupos.hpp"
#include "ordenes/textos_de_red.hpp"
#include "proceso_vivo_linux.hpp"
#include "proto/enlace.hpp"
#include "tavro/hex.hpp"
#include "tavro/secreto.hpp"
#include "tavro/textos_fijos.hpp"
#include "tavro_pruebas/espacio_de_red.hpp"

namespace tavro::ordenes {
namespace {

using namespace std::chrono_literals;
using prueba::Equipo;
using prueba::ProcesoVivo;
using pruebas::CarpetaTemporal;
using pruebas::EspacioDeRed;

constexpr const char* PUERTO = "47100";

using Fin = pruebas::Ejecucion;

// Las tramas `SalidaPanel` enteras que hay en lo leído.
std::vector<proto::SalidaPanel> tramas_de(const std::string& bytes) {
  std::vector<proto::SalidaPanel> r;
  proto::LectorMemoria lector({reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()});
  for (;;) {
    auto cuerpo = proto::leer_trama(lector, proto::TOPE_SALIDA_PANEL);
    if (!cuerpo.ok()) return r;
    auto s = proto::SalidaPanel::decodificar(*cuerpo);
    if (!s.ok()) return r;
    r.push_back(std::move(s).valor());
  }
}

// Una trama en texto corto, para comparar secuencias: «Codigo», «Unido:uno», «Terminada:0»…
std::string texto_de(const proto::SalidaPanel& s) {
  using T = proto::TipoSalida;
  if (s.salida.es<T::Codigo>()) return "Codigo";
  if (const auto* u = s.salida.si<T::Unido>()) return "Unido:" + *u;
  if (const auto* f = s.salida.si<T::Fallido>()) return "Fallido:" + *f;
  if (const auto* t = s.salida.si<T::Terminada>()) return "Terminada:" + std::to_string(*t);
  if (const auto* p = s.salida.si<T::PorAprobar>()) return "PorAprobar:" + p->nombre + ":" + p->huella;
  return "otra";
}

std::string huella_de(const std::string& salida_de_unirse) {
  const std::string marca = "Huella de este equipo: ";
  const auto i = salida_de_unirse.find(marca);
  if (i == std::string::npos) return {};
  return salida_de_unirse.substr(i + marca.size(), salida_de_unirse.find('\n', i) - i - marca.size());
}

class Invitaciones : public ::testing::TestWithParam<bool> {
 protected:
  void SetUp() override {
    if (::geteuid() != 0) GTEST_SKIP() << "los procesos de red aislados y los espacios de red piden root";
    a_ = std::make_unique<EspacioDeRed>("inva");
    if (!a_->listo()) GTEST_SKIP() << "hacen falta espacios de red (ip netns)";
    if (GetParam()) {
      // Dos espacios unidos por un veth: el administrador en 10.77.0.1.
      b_ = std::make_unique<EspacioDeRed>("invb");
      ASSERT_TRUE(b_->listo());
      ASSERT_TRUE(pruebas::unir_con_veth(*a_, "tinv0", *b_, "tinv1"));
      ASSERT_TRUE(a_->ip("addr add 10.77.0.1/24 dev tinv0"));
      ASSERT_TRUE(b_->ip("addr add 10.77.0.2/24 dev tinv1"));
    }
    for (auto* e : {&admin, &uno, &dos, &tres}) {
      std::ofstream(e->config(), std::ios::app) << "relay = no\ndescubrimiento = no\n";
    }
    const auto r = admin.tavro({"red", "crear", "casa", "--equipo", "pc", "--dominio", "casa.internal"});
    ASSERT_EQ(r.estado, 0) << r.errores;
  }

  const std::string& espacio_admin() const { return a_->nombre(); }
  const std::string& espacio_equipos() const { return b_ ? b_->nombre() : a_->nombre(); }
  // Corre `f` en un hilo dentro del espacio de los equipos que se unen.
  template <class F>
  auto en_equipos(F f) const {
    return (b_ ? *b_ : *a_).en(std::move(f));
  }
  std::string pista() const { return std::string(GetParam() ? "10.77.0.1:" : "127.0.0.1:") + PUERTO; }

  // `invitar` en marcha; en modo panel la frase va por la entrada.
  std::unique_ptr<ProcesoVivo> invitar(std::vector<std::string> extra, bool panel = false,
                                       std::vector<std::string> entorno = {}) {
    std::vector<std::string> args;
    if (panel) args.push_back("--panel");
    args.insert(args.end(), {"invitar", "--puerto", PUERTO});
    args.insert(args.end(), extra.begin(), extra.end());
    args.insert(args.end(), {"--config", admin.config().string()});
    entorno.push_back(std::string("TAVRO_FRASE=") + (panel ? "" : prueba::FRASE));
    auto p = std::make_unique<ProcesoVivo>(args, entorno, admin.carpeta().string(), espacio_admin());
    if (panel) p->escribir(std::string(prueba::FRASE) + "\n");
    return p;
  }

  // El código que muestra la invitación (en modo panel, el de su trama).
  std::string codigo_de(ProcesoVivo& p, bool panel = false) {
    std::string codigo;
    if (panel) {
      EXPECT_TRUE(p.esperar_que([&](const std::string& s) {
        for (const auto& t : tramas_de(s))
          if (const auto* c = t.salida.si<proto::TipoSalida::Codigo>()) codigo = *c;
        return !codigo.empty();
      })) << p.errores();
      return codigo;
    }
    EXPECT_TRUE(p.esperar_salida("  Caduca en ")) << p.errores();
    const auto s = p.salida();
    const std::string marca = "tavro unirse ";
    const auto i = s.find(marca);
    if (i == std::string::npos) return {};
    return s.substr(i + marca.size(), s.find('\n', i) - i - marca.size());
  }

  std::unique_ptr<ProcesoVivo> unirse_en_marcha(const Equipo& e, const std::string& codigo, const std::string& nombre) {
    return std::make_unique<ProcesoVivo>(
        std::vector<std::string>{"unirse", codigo, "--nombre", nombre, "--pista", pista(), "--config",
                                 e.config().string()},
        std::vector<std::string>{}, e.carpeta().string(), espacio_equipos());
  }
  Fin unirse(const Equipo& e, const std::string& codigo, const std::string& nombre) {
    auto p = unirse_en_marcha(e, codigo, nombre);
    Fin f;
    f.estado = p->esperar_fin();
    f.salida = p->salida();
    f.errores = p->errores();
    return f;
  }
  static Fin fin_de(ProcesoVivo& p) {
    Fin f;
    f.estado = p.esperar_fin();
    f.salida = p.salida();
    f.errores = p.errores();
    return f;
  }

  CarpetaTemporal c;
  Equipo admin{c / "admin"}, uno{c / "uno"}, dos{c / "dos"}, tres{c / "tres"};

 private:
  std::unique_ptr<EspacioDeRed> a_, b_;
};

// Un código con el mismo id y otro secreto.
std::string con_otro_secreto(const std::string& codigo) {
  auto c = invitacion::CodigoInvitacion::analizar(codigo);
  EXPECT_TRUE(c.ok() && c->secreto);
  if (!c.ok() || !c->secreto) return codigo;
  (*c->secreto)[0] ^= 0x01;
  return c->texto();
}

TEST_P(Invitaciones, UnEquipoNuevoEntraYQuedaConLaRedActiva) {
  auto inv = invitar({});
  const auto codigo = codigo_de(*inv);
  ASSERT_EQ(std::count(codigo.begin(), codigo.end(), '-'), 4) << codigo;
  const auto u = unirse(uno, codigo, "portatil");
  ASSERT_EQ(u.estado, 0) << u.errores;
  const auto f = fin_de(*inv);
  ASSERT_EQ(f.estado, 0) << f.errores;

  const auto huella = huella_de(u.salida);
  ASSERT_FALSE(huella.empty()) << u.salida;
  EXPECT_EQ(f.salida, "Invitación a la red «casa»\n  En el equipo nuevo:  tavro unirse " + codigo +
                          "\n  Caduca en 10 min, 1 uso(s)\n✓ «portatil» se unió (huella: " + huella + ")\n");

  // El equipo nuevo guardó la red, la tiene activa y su certificado vale en
  // los dos estados: el que guardó y el del administrador.
  EXPECT_EQ(pruebas::leer_todo(uno.datos() / "activa"), "casa");
  const auto suyo = uno.estado();
  const auto del_admin = admin.estado();
  const auto t = identidad::ahora_unix();
  const identidad::CertificadoMiembro* cert = nullptr;
  for (const auto& [equipo, c] : del_admin.miembros())
    if (c.nombre == "portatil") cert = del_admin.miembro_vigente(equipo, t);
  ASSERT_NE(cert, nullptr);
  const auto* en_el_suyo = suyo.miembro_vigente(cert->equipo, t);
  ASSERT_NE(en_el_suyo, nullptr);
  EXPECT_EQ(en_el_suyo->serie, cert->serie);
  EXPECT_EQ(suyo.id_red(), del_admin.id_red());
  EXPECT_EQ(u.salida.substr(0, u.salida.find('\n') + 1), "Huella de este equipo: " + huella + "\n");
  EXPECT_NE(u.salida.find("✓ Ahora eres portatil.casa.internal (" + ipv6_de(suyo, cert->equipo) +
                          ") en la red «casa»\n  id de la red: " + a_hex(suyo.id_red()) + "\n"),
            std::string::npos)
      << u.salida;
  // Con --config no se toca el servicio: se dice cómo arrancar.
  EXPECT_NE(u.salida.find("Arranca la red con: tavro arrancar"), std::string::npos) << u.salida;
  // La llave preparada pasó a la carpeta de la red.
  EXPECT_TRUE(std::filesystem::exists(uno.red("casa") / "llave"));
  EXPECT_FALSE(std::filesystem::exists(uno.datos() / "llave"));

  const auto id = identidad::id_completo(cert->equipo);
  EXPECT_NE(admin.auditoria().find(" invitación creada nombre=- etiquetas= usos=1 con código\n"), std::string::npos);
  EXPECT_NE(admin.auditoria().find(" alta «portatil» equipo=" + id + " huella=«" + huella + "» (invitación)\n"),
            std::string::npos)
      << admin.auditoria();
  EXPECT_NE(uno.auditoria().find(" unido a la red id=" + a_hex(suyo.id_red()) + " como «portatil» (invitación)\n"),
            std::string::npos)
      << uno.auditoria();
}

// Con --aprobar la pregunta lleva la huella que muestra el equipo nuevo; un
// «s» lo deja entrar y un «n» le da el motivo. El uso que no se gastó deja la
// invitación abierta hasta su plazo.
TEST_P(Invitaciones, AprobarPorHuella) {
  const struct {
    std::string respuesta;
    bool entra;
  } casos[] = {{" s \n", true}, {"n\n", false}};
  for (const auto& caso : casos) {
    SCOPED_TRACE(caso.respuesta);
    auto inv = invitar({"--aprobar", "--caduca", "10s"});
    const auto codigo = codigo_de(*inv);
    EXPECT_EQ(codigo.size(), 52u) << "sin secreto el código es solo el id";
    EXPECT_NE(inv->salida().find("  Caduca en 1 min, 1 uso(s); cada solicitud se aprueba aquí\n"), std::string::npos);
    const Equipo& e = caso.entra ? uno : dos;
    auto u = unirse_en_marcha(e, codigo, "portatil");
    ASSERT_TRUE(u->esperar_salida("El administrador debe aprobar la solicitud comparando esa huella.\n"));
    const auto huella = huella_de(u->salida());
    ASSERT_TRUE(inv->esperar_errores("Solicitud de «portatil» (huella: " + huella +
                                     "). ¿Coincide con la que muestra ese equipo? ¿Aprobar? [s/N] "))
        << inv->errores();
    inv->escribir(caso.respuesta);
    const auto fu = fin_de(*u);
    if (caso.entra) {
      EXPECT_EQ(fu.estado, 0) << fu.errores;
      const auto fi = fin_de(*inv);
      EXPECT_EQ(fi.estado, 0) << fi.errores;
      EXPECT_NE(fi.salida.find("✓ «portatil» se unió (huella: " + huella + ")\n"), std::string::npos);
      EXPECT_NE(admin.auditoria().find(" invitación creada nombre=- etiquetas= usos=1 con aprobación\n"),
                std::string::npos);
    } else {
      EXPECT_EQ(fu.estado, 1);
      EXPECT_EQ(prueba::error_de(fu), "invitación rechazada: el administrador no aprobó la solicitud");
      EXPECT_FALSE(std::filesystem::exists(e.datos() / "activa"));
      // El uso sigue libre: la invitación sigue hasta su plazo.
      const auto fi = fin_de(*inv);
      EXPECT_EQ(fi.estado, 0) << fi.errores;
      EXPECT_NE(fi.salida.find("La invitación caducó.\n"), std::string::npos) << fi.salida;
      EXPECT_NE(admin.auditoria().find(" solicitud rechazada equipo="), std::string::npos);
      EXPECT_NE(admin.auditoria().find(" invitación caducada\n"), std::string::npos);
    }
  }
}

// Los códigos incorrectos se cuentan: tres anulan la invitación, dos no (y
// el equipo con el código bueno entra después). En modo panel, la secuencia
// de tramas entera, leída de la salida reservada.
TEST_P(Invitaciones, TresCodigosIncorrectosAnulanDosNo) {
  const struct {
    int incorrectos;
    std::string terminada;
  } casos[] = {{2, "Terminada:0"}, {3, "Terminada:3"}};
  for (const auto& caso : casos) {
    SCOPED_TRACE(caso.incorrectos);
    auto inv = invitar({}, true);
    const auto codigo = codigo_de(*inv, true);
    std::vector<std::string> esperadas{"Codigo"};
    for (int i = 0; i < caso.incorrectos; ++i) {
      const auto u = unirse(tres, con_otro_secreto(codigo), "intruso");
      EXPECT_EQ(u.estado, 1);
      EXPECT_EQ(prueba::error_de(u), "invitación rechazada: código incorrecto");
      esperadas.push_back("Fallido:" + huella_de(u.salida));
    }
    if (caso.incorrectos < 3) {
      const auto u = unirse(uno, codigo, "portatil");
      EXPECT_EQ(u.estado, 0) << u.errores;
      esperadas.push_back("Unido:portatil");
    }
    esperadas.push_back(caso.terminada);
    const auto fi = fin_de(*inv);
    EXPECT_EQ(fi.estado, 0) << fi.errores;
    std::vector<std::string> vistas;
    for (const auto& t : tramas_de(fi.salida)) vistas.push_back(texto_de(t));
    EXPECT_EQ(vistas, esperadas);
    const auto auditoria = admin.auditoria();
    EXPECT_EQ(caso.incorrectos == 3, auditoria.find(" invitación anulada por intentos fallidos\n") != std::string::npos);
  }
}

// El modo panel con aprobación: la pregunta es una trama, la respuesta una
// línea de la entrada, y cerrar la entrada cancela la invitación.
TEST_P(Invitaciones, PanelConAprobacionYCancelacion) {
  auto inv = invitar({"--aprobar", "--usos", "2"}, true);
  const auto codigo = codigo_de(*inv, true);
  auto u = unirse_en_marcha(uno, codigo, "portatil");
  ASSERT_TRUE(u->esperar_salida("Huella de este equipo: "));
  const auto huella = huella_de(u->salida());
  ASSERT_TRUE(inv->esperar_que([](const std::string& s) {
    for (const auto& t : tramas_de(s))
      if (t.salida.es<proto::TipoSalida::PorAprobar>()) return true;
    return false;
  }));
  inv->escribir("sí\n");
  EXPECT_EQ(fin_de(*u).estado, 0);
  ASSERT_TRUE(inv->esperar_que([](const std::string& s) {
    for (const auto& t : tramas_de(s))
      if (t.salida.es<proto::TipoSalida::Unido>()) return true;
    return false;
  }));
  inv->cerrar_entrada();
  const auto fi = fin_de(*inv);
  EXPECT_EQ(fi.estado, 0) << fi.errores;
  std::vector<std::string> vistas;
  for (const auto& t : tramas_de(fi.salida)) vistas.push_back(texto_de(t));
  EXPECT_EQ(vistas, (std::vector<std::string>{"Codigo", "PorAprobar:portatil:" + huella, "Unido:portatil", "Terminada:2"}));
  EXPECT_NE(admin.auditoria().find(" invitación cancelada\n"), std::string::npos);
}

// El fallo de contar el alta antes de que la respuesta llegue: un equipo que
// dejó de esperar mientras se aprobaba no figura como unido y el uso sigue
// libre para el siguiente.
TEST_P(Invitaciones, QuienDejaDeEsperarNoCuentaComoUnido) {
  auto inv = invitar({"--aprobar"});
  const auto codigo = codigo_de(*inv);
  {
    auto u = unirse_en_marcha(uno, codigo, "uno");
    ASSERT_TRUE(inv->esperar_errores("Solicitud de «uno»")) << inv->errores();
    u->matar();  // su proceso de red muere con él
  }
  inv->escribir("s\n");
  ASSERT_TRUE(inv->esperar_salida("✗ «uno» no recibió la respuesta")) << inv->salida() << inv->errores();
  EXPECT_EQ(inv->salida().find("✓ «uno» se unió"), std::string::npos);

  auto d = unirse_en_marcha(dos, codigo, "dos");
  ASSERT_TRUE(inv->esperar_errores("Solicitud de «dos»")) << inv->errores();
  inv->escribir("s\n");
  EXPECT_EQ(fin_de(*d).estado, 0);
  const auto fi = fin_de(*inv);
  EXPECT_EQ(fi.estado, 0) << fi.errores;
  EXPECT_NE(fi.salida.find("✓ «dos» se unió"), std::string::npos);
  const auto auditoria = admin.auditoria();
  EXPECT_NE(auditoria.find(" alta sin entregar «uno» equipo="), std::string::npos) << auditoria;
  EXPECT_EQ(auditoria.find(" alta «uno» "), std::string::npos) << auditoria;
  EXPECT_NE(auditoria.find(" alta «dos» "), std::string::npos) << auditoria;
  EXPECT_FALSE(std::filesystem::exists(uno.datos() / "activa"));
}

// Dos usos dejan entrar a dos equipos; el tercero, que ya esperaba, recibe
// que la invitación terminó.
TEST_P(Invitaciones, DosUsosDosEquipos) {
  // En depuración el proceso de red de la invitación dice cuándo un intento
  // entra en su cola.
  auto inv = invitar({"--aprobar", "--usos", "2"}, false, {"TAVRO_LOG=tavro=info,tavro::invitacion=debug,warn"});
  const auto en_cola = [](std::size_t n) {
    return [n](const std::string& errores) {
      std::size_t vistos = 0;
      for (auto i = errores.find("intento de unión en la cola"); i != std::string::npos;
           i = errores.find("intento de unión en la cola", i + 1))
        ++vistos;
      return vistos >= n;
    };
  };
  const auto codigo = codigo_de(*inv);
  auto u1 = unirse_en_marcha(uno, codigo, "uno");
  ASSERT_TRUE(inv->esperar_errores("Solicitud de «uno»"));
  auto u2 = unirse_en_marcha(dos, codigo, "dos");
  inv->escribir("s\n");
  ASSERT_TRUE(inv->esperar_errores("Solicitud de «dos»"));
  auto u3 = unirse_en_marcha(tres, codigo, "tres");
  // Que el tercero llegue a llamar mientras se aprueba al segundo: su intento
  // es el tercero que entra en la cola.
  ASSERT_TRUE(inv->esperar_que_errores(en_cola(3))) << inv->errores();
  inv->escribir("s\n");
  EXPECT_EQ(fin_de(*u1).estado, 0);
  EXPECT_EQ(fin_de(*u2).estado, 0);
  const auto f3 = fin_de(*u3);
  EXPECT_EQ(f3.estado, 1);
  EXPECT_EQ(prueba::error_de(f3), "invitación rechazada: la invitación terminó");
  const auto fi = fin_de(*inv);
  EXPECT_EQ(fi.estado, 0) << fi.errores;
  EXPECT_EQ(fi.salida.find("tres"), std::string::npos);
  const auto estado = admin.estado();
  std::set<std::string> nombres;
  for (const auto& [k, m] : estado.miembros()) nombres.insert(m.nombre);
  EXPECT_EQ(nombres, (std::set<std::string>{"pc", "uno", "dos"}));
}

// Pares que no siguen el protocolo: uno que solo ofrece X25519 se cierra con
// el código 1 y sin respuesta; uno cuya petición pasa de 4096 bytes no recibe
// respuesta. Ninguno cuenta como intento ni como petición, y el uso sigue
// libre para el equipo que viene después.
TEST_P(Invitaciones, ParesFueraDelProtocoloNoRecibenRespuesta) {
  auto inv = invitar({});
  const auto codigo = codigo_de(*inv);
  const auto c = invitacion::CodigoInvitacion::analizar(codigo);
  ASSERT_TRUE(c.ok());
  struct Visto {
    std::optional<nexo::MotivoCierre> cierre;
    std::string fallo;
    bool respuesta = false;
  };
  const struct {
    bool solo_x25519;
    std::size_t largo_del_nombre;
    std::optional<std::uint64_t> cierre;
  } pares[] = {{true, 8, 1}, {false, 5000, std::nullopt}};
  for (const auto& par : pares) {
    SCOPED_TRACE(par.largo_del_nombre);
    const auto visto = [&] {
      auto rt = std::move(kit::crear_runtime().valor());
      Visto v;
      proto::Bytes id(c->admin.begin(), c->admin.end());
      proto::Bytes secreto(c->secreto->begin(), c->secreto->end());
      rt.bloquear([](proto::Bytes id, proto::Bytes secreto, std::string pista, bool solo_x25519, std::size_t largo,
                     Visto& v) -> kit::Tarea<void> {
        nexo::IdEquipo admin{};
        std::copy(id.begin(), id.end(), admin.begin());
        nexo::Ajustes aj;
        aj.semilla = Secreto(32);
        aj.semilla.bytes()[0] = 7;
        aj.alpn = std::string(textos::ALPN_UNIRSE);
        aj.solo_x25519 = solo_x25519;
        auto e = nexo::Endpoint::abrir(co_await asio::this_coro::executor, std::move(aj));
        if (!e.ok()) {
          v.fallo = e.error().texto();
          co_return;
        }
        const auto dos_puntos = pista.rfind(':');
        const nexo::Direccion d(asio::ip::make_address(pista.substr(0, dos_puntos)),
                                static_cast<std::uint16_t>(std::stoi(pista.substr(dos_puntos + 1))));
        std::vector<nexo::Direccion> pistas{d};
        auto con = co_await e->conectar(admin, std::move(pistas));
        if (!con.ok()) {
          v.fallo = con.error().texto();
        } else {
          auto s = co_await con->abrir_bidi();
          if (s.ok()) {
            proto::Solicitud sol;
            sol.secreto = secreto;
            sol.nombre = std::string(largo, 'x');
            (void)co_await s->envio.escribir_todo(sol.a_bytes());
            (void)s->envio.terminar();
            auto r = co_await kit::con_plazo(40s, s->recepcion.leer_hasta_el_final(1 << 20));
            v.respuesta = r && r->ok();
          }
          auto cierre = co_await kit::con_plazo(40s, con->cerrada());
          if (cierre && !cierre->cancelada()) v.cierre = **cierre;
        }
        e->cerrar();
        (void)co_await e->cerrado();
      }(std::move(id), std::move(secreto), pista(), par.solo_x25519, par.largo_del_nombre, v));
      return v;
    };
    // El par corre en el espacio de los equipos, como `unirse`.
    const Visto v = en_equipos(visto);
    EXPECT_FALSE(v.respuesta) << v.fallo;
    if (par.cierre) {
      ASSERT_TRUE(v.cierre.has_value()) << v.fallo;
      EXPECT_EQ(v.cierre->tipo, nexo::MotivoCierre::Tipo::aplicacion_remota);
      EXPECT_EQ(v.cierre->codigo, *par.cierre);
      EXPECT_EQ(v.cierre->motivo, "post-cuantico obligatorio");
    }
  }

  const auto u = unirse(uno, codigo, "portatil");
  EXPECT_EQ(u.estado, 0) << u.errores;
  const auto fi = fin_de(*inv);
  EXPECT_EQ(fi.estado, 0);
  EXPECT_EQ(fi.salida.find("xxxxxxxx"), std::string::npos);
  EXPECT_EQ(fi.salida.find("Intento"), std::string::npos);
  EXPECT_NE(fi.salida.find("✓ «portatil» se unió"), std::string::npos);
}

// Un id revocado en la red no recibe un certificado que nunca valdría: se le
// rechaza con el motivo y la invitación sigue.
TEST_P(Invitaciones, UnIdRevocadoNoEntra) {
  auto id = uno.bien({"llave"});
  if (!id.empty()) id.pop_back();
  admin.bien({"revocar", id, "--si"});
  auto inv = invitar({"--caduca", "10s"});
  const auto codigo = codigo_de(*inv);
  const auto u = unirse(uno, codigo, "portatil");
  EXPECT_EQ(u.estado, 1);
  EXPECT_EQ(prueba::error_de(u).rfind("invitación rechazada: el equipo ", 0), 0u) << u.errores;
  EXPECT_NE(prueba::error_de(u).find(" está revocado en esta red"), std::string::npos) << u.errores;
  const auto fi = fin_de(*inv);
  EXPECT_NE(fi.salida.find("✗ No se pudo dar de alta a «portatil»: el equipo "), std::string::npos) << fi.salida;
  EXPECT_NE(fi.salida.find("La invitación caducó.\n"), std::string::npos);
}

// Un equipo que ya está en la red canjea otro código, con la llave nueva que
// prepara para unirse o (copiada a mano) con la que ya es miembro: quien
// invita lo rechaza antes de emitir nada, con un motivo para cada caso.
// Ningún certificado huérfano con el nombre nuevo, el suyo sigue igual y el
// único uso queda libre para el siguiente equipo.
TEST_P(Invitaciones, QuienYaEstaEnLaRedNoRecibeOtroCertificadoNiGastaUnUso) {
  {
    auto inv = invitar({});
    const auto u = unirse(uno, codigo_de(*inv), "portatil");
    ASSERT_EQ(u.estado, 0) << u.errores;
    ASSERT_EQ(fin_de(*inv).estado, 0);
  }
  const auto antes = admin.estado().codificar();
  const auto guardado_por_uno = uno.estado().codificar();
  auto inv = invitar({});
  const auto codigo = codigo_de(*inv);
  const std::string ya_guarda =
      "ese equipo ya guarda esta red en su carpeta de datos («tavro redes» en él): no necesita otra invitación";
  const std::string ya_es = "ese equipo ya está en la red como «portatil» (";
  for (const bool con_su_llave : {false, true}) {
    SCOPED_TRACE(con_su_llave);
    if (con_su_llave) {
      std::filesystem::remove(uno.datos() / "llave");
      std::filesystem::copy_file(uno.red("casa") / "llave", uno.datos() / "llave");
    }
    const auto otra_vez = unirse(uno, codigo, "otro");
    EXPECT_EQ(otra_vez.estado, 1);
    const auto error = prueba::error_de(otra_vez);
    if (con_su_llave) {
      EXPECT_EQ(error.rfind("invitación rechazada: " + ya_es, 0), 0u) << otra_vez.errores;
      EXPECT_NE(error.find("): no necesita otra invitación"), std::string::npos) << otra_vez.errores;
    } else {
      EXPECT_EQ(error, "invitación rechazada: " + ya_guarda) << otra_vez.errores;
    }
    EXPECT_EQ(admin.estado().codificar(), antes);
    EXPECT_EQ(uno.estado().codificar(), guardado_por_uno);
  }
  // El único uso sigue libre: otro equipo entra con el mismo código.
  const auto d = unirse(dos, codigo, "tele");
  EXPECT_EQ(d.estado, 0) << d.errores;
  const auto fi = fin_de(*inv);
  EXPECT_EQ(fi.estado, 0) << fi.errores;
  EXPECT_NE(fi.salida.find("✗ No se pudo dar de alta a «otro»: " + ya_guarda + "\n"), std::string::npos) << fi.salida;
  EXPECT_NE(fi.salida.find("✗ No se pudo dar de alta a «otro»: " + ya_es), std::string::npos) << fi.salida;
  EXPECT_NE(fi.salida.find("✓ «tele» se unió"), std::string::npos) << fi.salida;
  std::set<std::string> nombres;
  const auto despues = admin.estado();
  for (const auto& [k, m] : despues.miembros()) nombres.insert(m.nombre);
  EXPECT_EQ(nombres, (std::set<std::string>{"pc", "portatil", "tele"}));
  EXPECT_EQ(admin.auditoria().find("«otro»"), std::string::npos);
}

// Lo que se rechaza antes de lanzar nada: ninguna invitación se abre y
// ningún equipo guarda una red.
TEST(InvitarYUnirse, NegativasAntesDelProcesoDeRed) {
  CarpetaTemporal c;
  Equipo admin(c / "admin"), nuevo(c / "nuevo");
  ASSERT_EQ(admin.tavro({"red", "crear", "casa", "--equipo", "pc"}).estado, 0);
  const std::string id_valido(52, 'y');
  const struct {
    const Equipo* equipo;
    std::vector<std::string> palabras;
    std::string error;
  } casos[] = {
      {&admin, {"invitar", "sobra"}, "sobran argumentos"},
      {&admin, {"invitar", "--nombre", "-portatil"}, "nombre inválido: usa a-z, 0-9 y guiones"},
      {&admin, {"invitar", "--nombre", "pc"}, "el nombre «pc» ya está en uso"},
      {&admin, {"invitar", "--usos", "0"}, "los usos deben estar entre 1 y 100"},
      {&admin, {"invitar", "--usos", "101"}, "los usos deben estar entre 1 y 100"},
      {&admin, {"invitar", "--usos", "2", "--nombre", "portatil"}, "con --nombre la invitación es de un solo uso"},
      {&admin, {"invitar", "--caduca", "5s"}, "la duración debe estar entre 10 s y 24 h"},
      {&nuevo, {"unirse"}, "falta el código de invitación"},
      {&nuevo, {"unirse", "a", "b"}, "sobran argumentos"},
      {&nuevo, {"unirse", "no-es-un-codigo"}, "código inválido (falta el id del admin)"},
      {&nuevo, {"unirse", id_valido, "--nombre", "Portatil"}, "nombre inválido: usa a-z, 0-9 y guiones"},
      {&nuevo, {"unirse", id_valido, "--nombre", "portatil", "--pista", "10.0.0.1"}, "--pista debe ser IP:PUERTO"},
  };
  for (const auto& caso : casos) {
    const auto r = caso.equipo->tavro(caso.palabras);
    EXPECT_EQ(r.estado, 1) << caso.palabras[1];
    EXPECT_EQ(prueba::error_de(r), caso.error);
    EXPECT_EQ(r.salida.find("Invitación a la red"), std::string::npos);
  }
  EXPECT_EQ(admin.auditoria().find("invitación creada"), std::string::npos);
  EXPECT_FALSE(std::filesystem::exists(nuevo.datos() / "activa"));
}

INSTANTIATE_TEST_SUITE_P(, Invitaciones, ::testing::Values(false, true),
                         [](const auto& i) { return i.param ? std::string("EnDosEspaciosConVeth") : std::string("EnLoopback"); });

}  // namespace
}  // namespace tavro::ordenes
