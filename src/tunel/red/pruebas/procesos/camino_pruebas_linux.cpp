// El camino de los datos entre procesos de red de verdad: aislados, cada uno
// en su espacio de red y unidos por un puente. Lo que se escribe en la
// tubería de paquetes de uno sale por la de otro solo si los dos se
// saludaron bien y el paquete va de las direcciones de uno a las del otro.

#include "espacios.hpp"

#include <algorithm>
#include <chrono>
#include <cstdlib>

#include "kit/plazo.hpp"
#include "nexo/endpoint.hpp"
#include "tavro/textos_fijos.hpp"
#include "tunel/red/pruebas/paquetes.hpp"

namespace tavro::red::espacios {
namespace {

using identidad::TipoDeclaracion;
using identidad::prueba::firmar;
using identidad::prueba::ip;
using red::prueba::paquete_v4;
using red::prueba::paquete_v6;

// El número que sigue a `clave` en una línea del registro; 0 si no está.
std::size_t numero_tras(const std::string& linea, const std::string& clave) {
  const auto i = linea.find(clave);
  if (i == std::string::npos) return 0;
  return std::strtoul(linea.c_str() + i + clave.size(), nullptr, 10);
}

class CaminoDeDatos : public EnEspacios {
 protected:
  void SetUp() override {
    EnEspacios::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    a = &nuevo(10, "pc", ip(10, 8, 0, 1));
    b = &nuevo(11, "tele", ip(10, 8, 0, 2));
  }
  // Los dos, con b como pasarela de un recurso (10.8.0.50).
  std::vector<proto::Firmado> base() const {
    auto recurso = red.recurso(7, b->llaves, ip(10, 8, 0, 50));
    return {certificado(*a), certificado(*b), firmar(TipoDeclaracion::recurso, recurso, red.raiz)};
  }
  void lanzar_los_dos(Programa programa = Programa::tavro) {
    lanzar(*a, estado(base()), programa);
    lanzar(*b, estado(base()), programa);
  }
  Miembro *a = nullptr, *b = nullptr;
};

// Un paquete por familia y por tamaño, en los dos sentidos: los grandes no
// caben en un datagrama de QUIC y van por un stream cada uno.
TEST_F(CaminoDeDatos, PaquetesIpv6EIpv4EnLosDosSentidosYLosGrandesPorStream) {
  lanzar_los_dos();
  struct Caso {
    const char* nombre;
    bool v6;
    std::size_t largo;
    bool por_stream;
  };
  const std::vector<Caso> casos{
      {"IPv6 pequeño", true, 120, false},   {"IPv4 pequeño", false, 90, false},
      {"IPv6 de 1280", true, 1280, false},  {"IPv6 de 6000", true, 6000, true},
      {"IPv4 de 4000", false, 4000, true},  {"IPv6 de 65535", true, 65535, true},
  };
  ASSERT_TRUE(enlazados(*a, *b)) << "el primer paquete de a no llegó a b";
  for (const auto& caso : casos) {
    for (auto [de, a_] : {std::pair{a, b}, std::pair{b, a}}) {
      SCOPED_TRACE(std::string(caso.nombre) + " de " + de->nombre + " a " + a_->nombre);
      const auto p = caso.v6 ? paquete_v6(ipv6_de(*de), ipv6_de(*a_), caso.largo, 17,
                                          static_cast<std::uint8_t>(caso.largo))
                             : paquete_v4(ipv4_de(*de), ipv4_de(*a_), caso.largo);
      escribir(*de, p);
      ASSERT_TRUE(llega(*a_, p)) << "no llegó";
    }
  }
  // El que envía por stream lo dice (una vez cada 10 s por enlace) con el id
  // del otro, el tamaño del paquete y el del datagrama en ese momento.
  struct AvisoGrande {
    std::size_t tam = 0, max = 0;
  };
  const auto avisos = [&](const Miembro* par) {
    std::vector<AvisoGrande> r;
    for (const auto& l : lineas("paquete mayor que el datagrama: va por stream", par))
      r.push_back({numero_tras(l, " tam="), numero_tras(l, " max=")});
    return r;
  };
  const auto primer_grande = std::find_if(casos.begin(), casos.end(), [](const Caso& c) { return c.por_stream; });
  for (auto [de, par] : {std::pair{a, b}, std::pair{b, a}}) {
    SCOPED_TRACE(std::string("de ") + de->nombre + " a " + par->nombre);
    const auto conectado = lineas("conectado equipo=", par);
    ASSERT_FALSE(conectado.empty());
    EXPECT_NE(conectado.front().find(" datagrama_max="), std::string::npos) << conectado.front();
    ASSERT_TRUE(esperar([&] { return !avisos(par).empty(); }, 30s)) << de->nombre << " no mandó nada por stream";
    const auto primero = avisos(par).front();
    EXPECT_GT(primero.tam, primero.max) << "fue por stream uno que cabía en el datagrama";
    // El datagrama empieza en lo que cabe sin conocer el camino y crece
    // cuando termina el descubrimiento de su MTU, que puede acabar después de
    // «conectado» y aun de los primeros paquetes: entonces el de 1280 también
    // fue por stream. Los grandes siguientes vuelven a decirlo, pasado el
    // silencio del aviso, con el datagrama de entonces; se mandan hasta verlo
    // crecido.
    std::size_t max = primero.max;
    const auto fin = std::chrono::steady_clock::now() + 60s;
    for (std::uint8_t i = 0; max < 1280 && std::chrono::steady_clock::now() < fin; ++i) {
      const auto vistos = avisos(par).size();
      const auto p = paquete_v6(ipv6_de(*de), ipv6_de(*par), 6000, 17, static_cast<std::uint8_t>(0x80 + i % 64));
      escribir(*de, p);
      ASSERT_TRUE(llega(*par, p)) << "no llegó uno de 6000 tras el aviso";
      if (esperar([&] { return avisos(par).size() > vistos; }, 1s)) max = avisos(par).back().max;
    }
    ASSERT_GE(max, 1280u) << "el datagrama de " << de->nombre << " no creció en 60 s";
    for (const auto& caso : casos) EXPECT_EQ(caso.largo > max, caso.por_stream) << caso.nombre << " con " << max;
    // Con el camino ya descubierto al primer aviso, el primero por stream fue
    // el primero que no cabía: los pequeños y el de 1280 fueron en datagramas.
    if (primero.max >= 1280) {
      EXPECT_EQ(primero.tam, primer_grande->largo) << "con " << primero.max;
    }
  }
  // El saludo fue post-cuántico en los dos lados.
  EXPECT_FALSE(lineas("X25519MLKEM768").empty());
}

// Mil paquetes falsos escritos en crudo en la tubería de a: con el origen de
// otro, con el origen del propio b, o hacia una dirección que no es de b
// aunque b sea su pasarela. Ninguno sale por la tubería de b; lo que sí sale
// son los buenos que van detrás.
TEST_F(CaminoDeDatos, MilPaquetesFalsificadosNoLleganALaOtraTuberia) {
  lanzar_los_dos();
  ASSERT_TRUE(enlazados(*a, *b));
  struct Falso {
    const char* nombre;
    std::function<Bytes(std::uint16_t)> hacer;
  };
  const auto ajena_v6 = [&](std::uint16_t i) {
    auto d = ipv6_de(*a);
    d.bytes[14] = static_cast<std::uint8_t>(i >> 8) ^ 0x5a;
    d.bytes[15] = static_cast<std::uint8_t>(i);
    return d;
  };
  const std::vector<Falso> falsos{
      {"origen ajeno IPv6", [&](std::uint16_t i) { return paquete_v6(ajena_v6(i), ipv6_de(*b), 100); }},
      {"origen ajeno IPv4", [&](std::uint16_t i) {
         return paquete_v4(DireccionIp::v4(10, 8, 0, static_cast<std::uint8_t>(100 + i % 100)), ipv4_de(*b), 80);
       }},
      {"origen del propio b", [&](std::uint16_t) { return paquete_v6(ipv6_de(*b), ipv6_de(*b), 100); }},
      {"destino que no es de b", [&](std::uint16_t) { return paquete_v4(ipv4_de(*a), DireccionIp::v4(10, 8, 0, 50), 80); }},
  };
  const std::string descartado = "paquete descartado (origen o destino no permitidos)";
  const auto recibidos_antes = b->recibidos.size();
  // En lotes de 50, cada uno de una escritura: uno de 1000 de golpe llenaría
  // la cola del enlace de a, que tira lo que no cabe, y b vería menos.
  for (std::uint16_t lote = 0; lote < 20; ++lote) {
    std::vector<Bytes> crudos;
    for (std::uint16_t i = lote * 50; i < (lote + 1) * 50; ++i) crudos.push_back(falsos[i % falsos.size()].hacer(i));
    escribir_lote(*a, crudos);
    // Sin exigirlo: un datagrama perdido por el camino no es un fallo.
    (void)esperar([&] { return lineas(descartado).size() >= (lote + 1) * 50u; }, 2s);
  }
  std::vector<Bytes> buenos;
  for (std::uint8_t i = 0; i < 3; ++i) {
    buenos.push_back(paquete_v6(ipv6_de(*a), ipv6_de(*b), 200, 17, static_cast<std::uint8_t>(0xe0 + i)));
    escribir(*a, buenos.back());
  }
  for (const auto& p : buenos) ASSERT_TRUE(llega(*b, p));
  for (std::size_t i = recibidos_antes; i < b->recibidos.size(); ++i) {
    const auto& r = b->recibidos[i];
    EXPECT_NE(std::find(buenos.begin(), buenos.end(), r), buenos.end())
        << "salió por b un paquete que no es de los buenos (" << r.size() << " bytes)";
  }
  // Los tiró el filtro de b, al recibirlos: a los envió todos, porque su
  // destino es de b (o b es su pasarela).
  EXPECT_FALSE(lineas(descartado).empty());
  std::printf("[ figura ] descartados por el filtro de b: %zu de 1000\n", lineas(descartado).size());
}

// Los dos escriben a la vez el primer paquete hacia el otro: los dos llaman,
// los dos aceptan, y cada lado se queda con la misma de las dos conexiones.
TEST_F(CaminoDeDatos, LlamadasSimultaneasDejanUnaConexion) {
  // Sin plano de control, que llamaría al vecino al arrancar, y con la
  // retirada de la duplicada en medio segundo (el programa espera 10 s).
  const auto pa = paquete_v6(ipv6_de(*a), ipv6_de(*b), 300, 17, 0x11);
  const auto pb = paquete_v6(ipv6_de(*b), ipv6_de(*a), 300, 17, 0x22);
  // Las dos escrituras seguidas, sin esperar entre ellas: cada uno llama al
  // otro antes de que le llegue la llamada del otro. Casi siempre; si una
  // llamada acabó antes de empezar la otra, se arranca otra vez.
  std::size_t duplicadas = 0;
  for (int intento = 0; intento < 10 && duplicadas == 0; ++intento) {
    if (intento > 0) {
      parar(*a);
      parar(*b);
    }
    lanzar_los_dos(Programa::solo_datos);
    // Los dos ya atienden (contestan a su monitor) antes de escribir nada.
    ASSERT_TRUE(situacion(*a) && situacion(*b));
    rt_->bloquear([](Miembro* a, Miembro* b, Bytes pa, Bytes pb) -> kit::Tarea<void> {
      Bytes ca{static_cast<std::uint8_t>(pa.size() >> 8), static_cast<std::uint8_t>(pa.size())};
      ca.insert(ca.end(), pa.begin(), pa.end());
      Bytes cb{static_cast<std::uint8_t>(pb.size() >> 8), static_cast<std::uint8_t>(pb.size())};
      cb.insert(cb.end(), pb.begin(), pb.end());
      (void)co_await a->tuberia->escribir_todo(ca);
      (void)co_await b->tuberia->escribir_todo(cb);
    }(a, b, pa, pb));
    ASSERT_TRUE(llega(*b, pa));
    ASSERT_TRUE(llega(*a, pb));
    duplicadas = lineas("conexión duplicada: se cierra").size();
    std::printf("[ figura ] intento %d: líneas de conexión duplicada: %zu\n", intento + 1, duplicadas);
  }
  if (duplicadas == 0) GTEST_SKIP() << "en diez intentos, una llamada acabó siempre antes de que empezara la otra";
  // La que sobra se cierra con «duplicada», y los dos lados lo ven.
  const auto cerradas = [&](const Miembro* par) {
    std::size_t n = 0;
    for (const auto& l : lineas("conexión cerrada", par)) n += l.find("duplicada") != std::string::npos;
    return n;
  };
  ASSERT_TRUE(esperar([&] { return cerradas(a) >= 1 && cerradas(b) >= 1; }, 20s))
      << "la conexión que sobra no se cerró en los dos lados";
  const auto conectados = lineas("conectado").size();
  // La que queda es la misma en los dos: sigue llevando paquetes sin llamar otra vez.
  for (std::uint8_t i = 0; i < 5; ++i) {
    const auto x = paquete_v6(ipv6_de(*a), ipv6_de(*b), 200, 17, static_cast<std::uint8_t>(0x30 + i));
    const auto y = paquete_v6(ipv6_de(*b), ipv6_de(*a), 200, 17, static_cast<std::uint8_t>(0x40 + i));
    escribir(*a, x);
    escribir(*b, y);
    ASSERT_TRUE(llega(*b, x));
    ASSERT_TRUE(llega(*a, y));
  }
  EXPECT_EQ(lineas("conectado").size(), conectados) << "hizo falta otra llamada";
  for (auto [de, par] : {std::pair{a, b}, std::pair{b, a}}) {
    const auto s = situacion(*de);
    ASSERT_TRUE(s.has_value());
    ASSERT_EQ(s->vistas.size(), 1u);
    EXPECT_TRUE(s->vistas[0].conectado) << de->nombre << " no ve a " << par->nombre;
  }
}

// Un enlace que nadie usa termina: quien llamó cierra con «sin uso» tras el
// periodo de inactividad (aquí 3 s, sin plano de control que lo retenga), y
// un paquete después vuelve a llamar.
TEST_F(CaminoDeDatos, ElEnlaceSinUsoTerminaYVuelveALlamar) {
  lanzar_los_dos(Programa::solo_datos);
  ASSERT_TRUE(enlazados(*a, *b));
  ASSERT_TRUE(esperar([&] { return !lineas("sin uso: la tarea termina", b).empty(); }, 30s))
      << "el enlace de a hacia b no terminó por inactividad";
  ASSERT_TRUE(esperar([&] {
    const auto s = situacion(*a);
    return s && s->vistas.size() == 1 && !s->vistas[0].conectado;
  }, 15s)) << "a sigue viendo a b conectado";
  ASSERT_TRUE(esperar([&] {
    const auto s = situacion(*b);
    return s && s->vistas.size() == 1 && !s->vistas[0].conectado;
  }, 15s)) << "b sigue viendo a a conectado: el cierre no le llegó";
  const auto p = paquete_v6(ipv6_de(*a), ipv6_de(*b), 150, 17, 0x77);
  escribir(*a, p);
  EXPECT_TRUE(llega(*b, p)) << "el primer paquete tras el fin del enlace se perdió";
}

// La despedida: el monitor de a revoca b; a lo saca de su tabla, le manda su
// revocación y cierra con «fuera de la red». b la guarda y la avisa a su
// monitor, así que b sabe que ya no es miembro.
TEST_F(CaminoDeDatos, LaDespedidaLlevaLaRevocacionAlQueSale) {
  lanzar_los_dos();
  ASSERT_TRUE(enlazados(*a, *b));
  proto::Orden o;
  o.orden.poner<proto::TipoOrden::Lote>().declaraciones = {revocacion(b->llaves, red.raiz)};
  ordenar(*a, o);
  ASSERT_TRUE(esperar([&] { return b->almacen->revocados().count(b->id()) > 0; }, 30s))
      << "la revocación no llegó al almacén de b";
  EXPECT_TRUE(esperar([&] { return !lineas("equipo fuera de la tabla: conexiones cerradas", b).empty(); }, 10s));
  const auto p = paquete_v6(ipv6_de(*a), ipv6_de(*b), 150, 17, 0x55);
  escribir(*a, p);
  EXPECT_FALSE(llega(*b, p, 3s)) << "a sigue enviando a un equipo revocado";
}

// Los dos saludos con procesos de verdad: el que no es de la red, el revocado
// y el que trae declaraciones que el otro no tenía.
TEST_F(CaminoDeDatos, UnEquipoDeOtraRedNoPasaDelSaludo) {
  lanzar(*b, estado(base()));
  // Otra red, con su propia raíz, en la que el extraño y b son miembros.
  identidad::prueba::RedDePrueba otra{identidad::prueba::llaves(50),
                                      identidad::EstadoRed::nuevo(identidad::prueba::llaves(50).publica).id_red()};
  std::swap(red, otra);
  auto& extrano = nuevo(12, "raro", ip(10, 8, 0, 3));
  const auto suyo = estado({certificado(extrano), certificado(*b)});
  std::swap(red, otra);
  lanzar(extrano, suyo, Programa::tavro, std::vector<const Miembro*>{b});
  const auto p = paquete_v6(DireccionIp::v6(otra.vacio().ipv6_de_equipo(extrano.id())),
                            DireccionIp::v6(otra.vacio().ipv6_de_equipo(b->id())), 100);
  escribir(extrano, p);
  ASSERT_TRUE(esperar([&] { return !lineas("conexión rechazada", &extrano).empty(); }, 30s))
      << "b no rechazó al extraño";
  std::printf("[ registro ] %s\n", lineas("conexión rechazada", &extrano).front().c_str());
  EXPECT_FALSE(llega(*b, p, 2s));
  EXPECT_FALSE(b->almacen->miembro_vigente(extrano.id(), ahora())) << "b guardó algo del extraño";
}

TEST_F(CaminoDeDatos, UnEquipoRevocadoNoPasaDelSaludo) {
  // a sabe que b está revocado; b no lo sabe y llama.
  auto del_a = base();
  del_a.push_back(revocacion(b->llaves, red.raiz));
  lanzar(*a, estado(del_a));
  lanzar(*b, estado(base()));
  const auto p = paquete_v6(ipv6_de(*b), ipv6_de(*a), 100);
  escribir(*b, p);
  ASSERT_TRUE(esperar([&] { return !lineas("conexión rechazada", b).empty(); }, 30s)) << "a no rechazó a b";
  std::printf("[ registro ] %s\n", lineas("conexión rechazada", b).front().c_str());
  EXPECT_FALSE(llega(*a, p, 2s));
}

// b no tiene el certificado de a: solo el saludo de a se lo trae. b lo
// comprueba en su copia de prueba, acepta, y el certificado pasa a su
// almacén y de ahí al monitor.
TEST_F(CaminoDeDatos, ElSaludoConDeclaracionesNuevasLasGuarda) {
  lanzar(*a, estado(base()));
  lanzar(*b, estado({certificado(*b)}));
  ASSERT_FALSE(b->almacen->miembro_vigente(a->id(), ahora()));
  ASSERT_TRUE(enlazados(*a, *b)) << "b no aceptó a a";
  EXPECT_TRUE(esperar([&] { return b->almacen->miembro_vigente(a->id(), ahora()) != nullptr; }, 15s))
      << "el certificado de a no llegó al monitor de b";
  // Y con él, b ya sabe enviar a a.
  const auto p = paquete_v6(ipv6_de(*b), ipv6_de(*a), 100, 17, 0x99);
  escribir(*b, p);
  EXPECT_TRUE(llega(*a, p));
}

// Un extremo que solo ofrece X25519: el proceso de red lo cierra con el
// código 1 y su texto, antes de ningún saludo.
TEST_F(CaminoDeDatos, SoloX25519SeCierraConElCodigoUno) {
  lanzar(*a, estado(base()));
  auto& x = nuevo(13, "viejo", ip(10, 8, 0, 4));
  nexo::Ajustes aj;
  aj.semilla = Secreto(x.llaves.semilla);
  aj.alpn = std::string(textos::ALPN_DATOS);
  aj.relay = nexo::ModoRelay::ninguno();
  aj.solo_x25519 = true;
  std::optional<Resultado<nexo::Endpoint>> ep;
  {
    // Su socket se abre en el espacio de x y se queda allí.
    DentroDe dentro(*x.espacio);
    ASSERT_TRUE(dentro.ok());
    ep.emplace(nexo::Endpoint::abrir(rt_->ejecutor(), std::move(aj)));
  }
  ASSERT_TRUE(ep->ok()) << ep->error().texto();
  // En dos pasos: GCC 12 no sabe armar la lista entre llaves dentro de la corrutina.
  std::vector<nexo::Direccion> hacia_a{nexo::Direccion(asio::ip::make_address(a->subyacente), PUERTO)};
  auto cierre = rt_->bloquear(kit::con_plazo(30s, [](nexo::Endpoint& e, identidad::Bytes32 id,
                                                     std::vector<nexo::Direccion> pistas) -> kit::Tarea<nexo::MotivoCierre> {
    auto c = co_await e.conectar(id, std::move(pistas));
    if (!c) {
      nexo::MotivoCierre m;
      m.motivo = c.error().texto();
      co_return m;
    }
    auto cerrada = co_await c->cerrada();
    co_return cerrada.cancelada() ? nexo::MotivoCierre{} : *cerrada;
  }(**ep, a->id(), hacia_a)));
  ASSERT_TRUE(cierre.has_value()) << "la conexión no se cerró";
  EXPECT_EQ(cierre->tipo, nexo::MotivoCierre::Tipo::aplicacion_remota) << cierre->texto();
  EXPECT_EQ(cierre->codigo, 1u) << cierre->texto();
  EXPECT_EQ(cierre->motivo, "post-cuantico obligatorio");
  EXPECT_TRUE(esperar([&] { return !lineas("sin intercambio post-cuántico: rechazada", &x).empty(); }, 10s));
}

}  // namespace
}  // namespace tavro::red::espacios
