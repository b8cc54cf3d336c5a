/*
 * Exercises the framing layer, in which a four-byte length, highest byte first, precedes each
 * body. The tests build bytes by hand or through an in-memory writer, read them back with
 * leer_trama and check either the body or the kind of error. One writer takes a single byte per
 * call, so the loop that resumes partial writes is covered too. The last test runs the
 * asynchronous reader through a small coroutine type and a reader that is always ready.
 */
#include <gtest/gtest.h>

#include <coroutine>
#include <exception>
#include <optional>

#include "ayuda.hpp"
#include "proto/mensajes.hpp"
#include "proto/trama_asincrona.hpp"

namespace proto {
namespace {

using prueba::hex;
using prueba::operator+;
using prueba::repetir;

// Builds the header by hand, apart from the code under test: 303 is 0x12f and gives 00 00 01 2f.
Bytes cabecera(std::uint32_t n) {
  return {static_cast<std::uint8_t>(n >> 24), static_cast<std::uint8_t>(n >> 16),
          static_cast<std::uint8_t>(n >> 8), static_cast<std::uint8_t>(n)};
}

TEST(Trama, ElTopeSeAceptaYUnByteMasNo) {
  constexpr std::uint64_t TOPE = 16;
  const Bytes justa = cabecera(16) + repetir(0xaa, 16);
  LectorMemoria lector(justa);
  auto r = leer_trama(lector, TOPE);
  ASSERT_TRUE(r.ok());
  EXPECT_EQ(*r, repetir(0xaa, 16));

  const Bytes larga = cabecera(17) + repetir(0xaa, 17);
  LectorMemoria otro(larga);
  auto f = leer_trama(otro, TOPE);
  ASSERT_FALSE(f.ok());
  // ASSERT ends the test here on failure, because the next line dereferences the pointer.
  ASSERT_NE(f.error().trama_grande(), nullptr);
  // The first number is the length announced by the header, the second the limit it broke.
  EXPECT_EQ(*f.error().trama_grande()->trama_grande(), (ErrorTrama::TramaGrande{17, 16}));
  // Ni un byte del cuerpo se leyó.
  EXPECT_EQ(otro.consumidos(), 4u);
}

TEST(Trama, TramaGrandeDelCanalInterno) {
  // Just the header is supplied: the length alone is enough for the refusal.
  const Bytes datos = cabecera(20000000);
  LectorMemoria lector(datos);
  auto f = leer_trama(lector, TOPE_CANAL_INTERNO);
  ASSERT_FALSE(f.ok());
  ASSERT_NE(f.error().trama_grande(), nullptr);
  const ErrorTrama& e = *f.error().trama_grande();
  EXPECT_EQ(e.texto(), "trama demasiado grande (20000000 bytes; el tope es 16777216)");
  EXPECT_EQ(e.depuracion(), "TramaGrande { largo: 20000000, max: 16777216 }");
  EXPECT_EQ(f.error().a_error().texto(), e.texto());
  // The first call used up the header, so the reader is replaced by a fresh one over the same
  // bytes; the assignment yields lector itself.
  auto envuelto = leer_trama(lector = LectorMemoria(datos), TOPE_CANAL_INTERNO);
  EXPECT_EQ(std::move(envuelto).contexto("canal interno").error().texto(),
            "canal interno: trama demasiado grande (20000000 bytes; el tope es 16777216)");
}

TEST(Trama, VariasTramasEnLecturasDeUnByte) {
  Aviso valor;
  valor.aviso.poner<TipoAviso::Valor>(true);
  Orden lote;
  // The elements keep their default values, so the comparison after decoding also shows that empty
  // list elements are not dropped.
  lote.orden.poner<TipoOrden::Lote>().declaraciones.resize(3);
  EscritorMemoria escritor;
  ASSERT_TRUE(escribir_trama(escritor, valor).ok());
  // A default message has an empty body, so this frame is a header announcing 0.
  ASSERT_TRUE(escribir_trama(escritor, Politica{}).ok());
  ASSERT_TRUE(escribir_trama(escritor, lote, true).ok());
  LectorMemoria lector(escritor.datos, 1);
  auto a = leer_trama(lector, TOPE_CANAL_INTERNO);
  auto b = leer_trama(lector, TOPE_CANAL_INTERNO);
  auto c = leer_trama(lector, TOPE_CANAL_INTERNO, true);
  ASSERT_TRUE(a.ok() && b.ok() && c.ok());
  // 0x28 is field 5 as a varint (5 << 3 | 0) and 01 is true.
  EXPECT_EQ(*a, hex("28 01"));
  EXPECT_TRUE(b->empty());
  auto orden = Orden::decodificar(*c);
  ASSERT_TRUE(orden.ok());
  EXPECT_EQ(*orden, lote);
  // Tras la última trama, el flujo se cierra limpio.
  auto fin = leer_trama(lector, TOPE_CANAL_INTERNO);
  ASSERT_FALSE(fin.ok());
  EXPECT_TRUE(fin.error().fin_del_flujo());
  // No byte of a new header had arrived, which tells this close from a frame cut halfway.
  EXPECT_TRUE(fin.error().antes_de_empezar());
}

TEST(Trama, FinDelFlujoAMitadDeCabeceraOCuerpo) {
  // The first input ends after two of the four header bytes; the second announces five body bytes
  // and brings two.
  for (const Bytes& datos : {hex("00 00"), cabecera(5) + hex("01 02")}) {
    LectorMemoria lector(datos);
    auto f = leer_trama(lector, 100);
    ASSERT_FALSE(f.ok());
    EXPECT_TRUE(f.error().fin_del_flujo());
    EXPECT_FALSE(f.error().antes_de_empezar());
  }
}

TEST(Trama, ElErrorDelFlujoPasaTalCual) {
  // Fails on the first call without touching the destination.
  struct Roto final : Lector {
    tavro::Resultado<std::size_t> leer(std::span<std::uint8_t>) override {
      return tavro::Error::mensaje("tubería rota");
    }
  } roto;
  auto f = leer_trama(roto, 100);
  ASSERT_FALSE(f.ok());
  ASSERT_NE(f.error().del_flujo(), nullptr);
  EXPECT_EQ(f.error().a_error().texto(), "tubería rota");
}

TEST(Trama, EscriturasParcialesSeRepiten) {
  // Accepts one byte per call and reports it, so the caller must come back with the rest. It reads
  // d[0] unchecked and needs a span that is not empty.
  struct DeAUno final : Escritor {
    tavro::Resultado<std::size_t> escribir(std::span<const std::uint8_t> d) override {
      datos.push_back(d[0]);
      return std::size_t{1};
    }
    Bytes datos;
  } escritor;
  RespuestaApi r;
  r.red = std::string(300, 'x');
  ASSERT_TRUE(escribir_trama(escritor, r).ok());
  EXPECT_EQ(escritor.datos, codificar_trama(r));
  // The body takes 303 bytes: one for the key, two for the length 300 as a varint and 300 of text.
  EXPECT_EQ(Bytes(escritor.datos.begin(), escritor.datos.begin() + 4), cabecera(303));
}

TEST(Trama, UnCuerpoQueNoCabeEn32BitsSeAnunciaComoElMaximo) {
  std::uint8_t cab[4];
  // One more than four bytes can hold: keeping just the low 32 bits would announce an empty body.
  poner_cabecera(cab, static_cast<std::size_t>(0x100000000ull));
  EXPECT_EQ(Bytes(cab, cab + 4), hex("ff ff ff ff"));
  // The largest length that fits gives the same bytes with no clamping.
  poner_cabecera(cab, 0xFFFFFFFFu);
  EXPECT_EQ(Bytes(cab, cab + 4), hex("ff ff ff ff"));
}

// Una corrutina mínima que corre entera al llamarse, para probar la lectura
// asíncrona sin un motor de E/S.
template <class T>
struct Inmediata {
  struct promise_type {
    std::optional<T> valor;
    Inmediata get_return_object() { return Inmediata{std::coroutine_handle<promise_type>::from_promise(*this)}; }
    // Not suspending here is what makes the body run inside the call.
    std::suspend_never initial_suspend() noexcept { return {}; }
    // Suspending at the end keeps the frame, and valor with it, alive for tomar; otherwise the
    // frame would destroy itself and mango would dangle.
    std::suspend_always final_suspend() noexcept { return {}; }
    void return_value(T v) { valor.emplace(std::move(v)); }
    // There is nowhere to keep an exception for tomar, so one ends the process.
    void unhandled_exception() { std::terminate(); }
  };
  explicit Inmediata(std::coroutine_handle<promise_type> m) : mango(m) {}
  // Empties the source handle so that a single object destroys the frame.
  Inmediata(Inmediata&& o) noexcept : mango(std::exchange(o.mango, {})) {}
  ~Inmediata() {
    if (mango) mango.destroy();
  }
  // Needs a finished coroutine, as valor is not checked, and moves the value out, so it serves for
  // one call.
  T tomar() { return std::move(*mango.promise().valor); }
  std::coroutine_handle<promise_type> mango;
};

// Gives the in-memory reader an awaitable form: leer just notes the destination, and the read
// takes place in await_resume.
struct LectorEsperable {
  struct Espera {
    LectorMemoria* lector;
    std::span<std::uint8_t> destino;
    // Being ready means co_await goes on without suspending, so await_suspend has nothing to do.
    bool await_ready() const noexcept { return true; }
    void await_suspend(std::coroutine_handle<>) const noexcept {}
    tavro::Resultado<std::size_t> await_resume() const { return lector->leer(destino); }
  };
  Espera leer(std::span<std::uint8_t> destino) { return {&lector, destino}; }
  LectorMemoria lector;
};

TEST(Trama, LecturaAsincronaConLaMismaLogica) {
  // A whole frame of two bytes, then a header announcing nine, one above the limit of 8.
  const Bytes datos = cabecera(2) + hex("08 01") + cabecera(9);
  LectorEsperable lector{LectorMemoria(datos, 3)};
  auto a = leer_trama_asincrona<Inmediata<LeidoTrama>>(lector, 8).tomar();
  ASSERT_TRUE(a.ok());
  EXPECT_EQ(*a, hex("08 01"));
  auto b = leer_trama_asincrona<Inmediata<LeidoTrama>>(lector, 8).tomar();
  ASSERT_FALSE(b.ok());
  ASSERT_NE(b.error().trama_grande(), nullptr);
  EXPECT_EQ(b.error().trama_grande()->texto(), "trama demasiado grande (9 bytes; el tope es 8)");
}

}  // namespace
}  // namespace proto
