/*
 * Checks how a chain of error links is joined to text, categorised, compared and turned into an
 * exit status, and how a failed result travels through the TAVRO_PROBAR and TAVRO_COMPROBAR
 * macros. Errors are built with the factory functions and then wrapped by contexto or sobre, so
 * the expectations depend on link order, outermost first. The small functions near the end exist
 * to give the propagation test a call path two levels deep.
 */
#include <gtest/gtest.h>

#include "tavro/error.hpp"
#include "tavro/resultado.hpp"

namespace tavro {
namespace {

// A single system link with the permission category, which estado_de_salida maps to 6 when no link
// decides first and the caller is not an administrator. The 5 plays no part in that choice.
Error acceso_denegado() { return Error::sistema("Acceso denegado.", Categoria::permiso_denegado, 5); }

// One table row: the error and the administrator flag go in, codigo is the status expected back,
// and nombre labels the row in a failure message.
struct CasoCodigo {
  const char* nombre;
  Error error;
  bool administrador;
  std::uint32_t codigo;
};

// contexto adds plain message links that decide nothing, so wrapping once or twice must not change
// the status. The same denied access gives 6 or 0 depending only on the administrator flag.
TEST(EstadoDeSalida, TablaDeCadenas) {
  const CasoCodigo casos[] = {
      {"con_codigo_dentro_de_contexto", Error::con_codigo("no hay ningún equipo", 4).contexto("revocar"), false, 4},
      {"no_autorizado_fuera_de_con_codigo",
       Error::con_codigo("frase incorrecta o archivo dañado", 1).contexto("x").contexto("y"), false, 1},
      {"sin_codigo", Error::mensaje("algo falló").contexto("fuera"), false, 0},
      {"acceso_denegado_sin_elevar", acceso_denegado().contexto("no se pudo leer x"), false, 6},
      {"acceso_denegado_elevado", acceso_denegado().contexto("no se pudo leer x"), true, 0},
      {"acceso_denegado_profundo", acceso_denegado().contexto("a").contexto("b"), false, 6},
      {"otra_categoria_del_sistema", Error::sistema("No existe", Categoria::no_encontrado, 2), false, 0},
  };
  for (const auto& c : casos) EXPECT_EQ(estado_de_salida(c.error, c.administrador), c.codigo) << c.nombre;
}

TEST(EstadoDeSalida, ElEslabonMasExternoDecide) {
  // NoAutorizado fuera de un ConCodigo de código 1: decide el de fuera.
  Error fuera = Error::no_autorizado("firma inválida")
                    .sobre(Error::con_codigo("frase incorrecta o archivo dañado", 1).contexto("cargando"));
  // The chain is no_autorizado, "cargando", con_codigo 1; the scan stops at the first of them and
  // returns 2 without reaching the 1.
  EXPECT_EQ(estado_de_salida(fuera, false), 2u);
  EXPECT_EQ(fuera.texto(), "firma inválida: cargando: frase incorrecta o archivo dañado");
  // Y al revés: un ConCodigo fuera de un NoAutorizado da su propio código.
  Error dentro = Error::con_codigo("no hay red", 4).sobre(Error::no_autorizado("sin autoridad"));
  EXPECT_EQ(estado_de_salida(dentro, false), 4u);
  // Un código gana a un acceso denegado más interno aunque no se sea administrador.
  Error mezcla = Error::con_codigo("no hay red", 4).sobre(acceso_denegado());
  EXPECT_EQ(estado_de_salida(mezcla, false), 4u);
}

TEST(Error, CadenaUnidaPorDosPuntos) {
  // Each contexto goes in front of the previous links, so the last call supplies the first words
  // of the text and is what externo returns.
  Error e = Error::mensaje("sin permiso").contexto("no se pudo leer /x").contexto("cargar la red");
  EXPECT_EQ(e.texto(), "cargar la red: no se pudo leer /x: sin permiso");
  EXPECT_EQ(informe_de_error(e), "error: cargar la red: no se pudo leer /x: sin permiso");
  ASSERT_EQ(e.cadena().size(), 3u);
  EXPECT_EQ(e.externo().texto, "cargar la red");
}

TEST(Error, CategoriaDeLaCadena) {
  // The outer "abrir" link has no category, so the one asked for has to come from the link beneath
  // it.
  Error e = Error::de_errno(ENOENT).contexto("abrir");
  EXPECT_EQ(e.categoria(), Categoria::no_encontrado);
  EXPECT_TRUE(e.tiene_categoria(Categoria::no_encontrado));
  EXPECT_FALSE(e.tiene_categoria(Categoria::permiso_denegado));
  EXPECT_EQ(Error::de_errno(EACCES).categoria(), Categoria::permiso_denegado);
  EXPECT_EQ(Error::mensaje("x").categoria(), Categoria::ninguna);
}

TEST(Error, IgualdadPorEslabonesYNoPorTexto) {
  // Antes bastaba el mismo texto; ahora cuentan la clase, los códigos y la
  // categoría de cada eslabón.
  const Error base = Error::mensaje("socket closed", Categoria::cerrado);
  EXPECT_EQ(base, Error::mensaje("socket closed", Categoria::cerrado));
  EXPECT_EQ(base.contexto("x"), Error::mensaje("socket closed", Categoria::cerrado).contexto("x"));
  const struct {
    const char* nombre;
    Error otro;
  } distintos[] = {
      {"otra_categoria", Error::mensaje("socket closed", Categoria::otra)},
      {"sin_categoria", Error::mensaje("socket closed")},
      {"del_sistema", Error::sistema("socket closed", Categoria::cerrado, 32)},
      {"con_codigo", Error::con_codigo("socket closed", 4)},
      {"no_autorizado", Error::no_autorizado("socket closed")},
  };
  for (const auto& d : distintos) {
    // Equal text is checked first, so that the inequality below can only come from the other
    // fields of the link.
    EXPECT_EQ(d.otro.texto(), base.texto()) << d.nombre;
    EXPECT_NE(d.otro, base) << d.nombre;
  }
  // El mismo texto unido de otra forma tampoco es el mismo error.
  EXPECT_NE(Error::mensaje("a: b"), Error::mensaje("b").contexto("a"));
  EXPECT_NE(Error::con_codigo("x", 1), Error::con_codigo("x", 2));
}

Resultado<int> mitad(int x) {
  if (x % 2 != 0) return Error::mensaje("impar");
  return x / 2;
}

Resultado<int> cuarto(int x) {
  // Only the first call adds context, which lets the test tell from the text which of the two
  // halvings failed.
  TAVRO_PROBAR(int m, mitad(x).contexto("primera mitad"));
  TAVRO_PROBAR(int c, mitad(m));
  return c;
}

// Discards the halved value and passes on just success or the error.
Hecho par(int x) {
  TAVRO_COMPROBAR(mitad(x));
  return {};
}

TEST(Resultado, PropagaElErrorConSuContexto) {
  EXPECT_EQ(*cuarto(8), 2);
  // 6 halves to 3 and the second call fails, so the text is bare "impar"; 3 fails in the first
  // call and carries its context.
  auto r = cuarto(6);
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error().texto(), "impar");
  auto s = cuarto(3);
  ASSERT_FALSE(s.ok());
  EXPECT_EQ(s.error().texto(), "primera mitad: impar");
  EXPECT_TRUE(par(2).ok());
  EXPECT_EQ(par(1).error().texto(), "impar");
}

}  // namespace
}  // namespace tavro
