/*
 * Compares security descriptors byte by byte with ones assembled by hand, and then reads access
 * lists back. The small builders below produce the expected bytes without going through the code
 * under test. Reading turns a list into the accounts it admits plus the first entry type it cannot
 * judge, and revisar_protegido decides from that reading and the owner. The last test joins both
 * halves by reading back what descriptor_privado builds.
 */
#include <gtest/gtest.h>

#include "tavro_windows/descriptor.hpp"

namespace tavro::windows {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Takes the value without looking at the error, so it is only for literals known to be valid.
Sid sid(const char* texto) { return Sid::de_texto(texto).valor(); }
Bytes de(std::span<const std::uint8_t> s) { return Bytes(s.begin(), s.end()); }

const Bytes SISTEMA = {1, 1, 0, 0, 0, 0, 0, 5, 18, 0, 0, 0};
// The last four bytes are the subauthority in little-endian: 0x20 + 2 * 256 = 544.
const Bytes ADMINISTRADORES = {1, 2, 0, 0, 0, 0, 0, 5, 32, 0, 0, 0, 0x20, 2, 0, 0};
const Bytes AUTENTICADOS = {1, 1, 0, 0, 0, 0, 0, 5, 11, 0, 0, 0};

// A 20-byte descriptor header followed by the 8-byte header of the ACL, which starts at offset 20.
// tam_acl counts the ACL alone, its own header included, and not the descriptor before it.
Bytes cabecera(std::uint16_t tam_acl, std::uint16_t cuantas) {
  return {1, 0, 0x04, 0x90, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 20, 0, 0, 0,
          2, 0, static_cast<std::uint8_t>(tam_acl), static_cast<std::uint8_t>(tam_acl >> 8),
          static_cast<std::uint8_t>(cuantas), static_cast<std::uint8_t>(cuantas >> 8), 0, 0};
}
// Eight bytes of type, flags, size and mask come before the SID, with the numbers in
// little-endian. The size covers the whole entry: 20 bytes for a 12-byte SID.
Bytes entrada(std::uint8_t tipo, std::uint8_t banderas, std::uint32_t mascara, const Bytes& sid) {
  const auto tam = static_cast<std::uint16_t>(8 + sid.size());
  Bytes e = {tipo, banderas, static_cast<std::uint8_t>(tam), static_cast<std::uint8_t>(tam >> 8),
             static_cast<std::uint8_t>(mascara), static_cast<std::uint8_t>(mascara >> 8),
             static_cast<std::uint8_t>(mascara >> 16), static_cast<std::uint8_t>(mascara >> 24)};
  e.insert(e.end(), sid.begin(), sid.end());
  return e;
}
Bytes unir(std::initializer_list<Bytes> partes) {
  Bytes b;
  for (const auto& p : partes) b.insert(b.end(), p.begin(), p.end());
  return b;
}

TEST(Descriptor, BytesDeLaCarpetaDeDatos) {
  auto d = DescriptorSeguridad::con_permisos({{sid("S-1-5-18"), GENERICO_TODO},
                                              {sid("S-1-5-32-544"), GENERICO_TODO},
                                              {sid("S-1-5-11"), GENERICO_LECTURA_EJECUCION}},
                                             true);
  ASSERT_TRUE(d.ok());
  // 72 is the ACL header plus its entries: 8 + 20 + 24 + 20. Flags of 3 come from asking for
  // inheritance, and the order of the entries is that of the permissions given.
  const Bytes esperado = unir({cabecera(72, 3), entrada(0, 3, 0x10000000, SISTEMA),
                               entrada(0, 3, 0x10000000, ADMINISTRADORES), entrada(0, 3, 0xA0000000, AUTENTICADOS)});
  EXPECT_EQ(de(d->bytes()), esperado);
  EXPECT_EQ(reinterpret_cast<std::uintptr_t>(d->puntero()) % 8, 0u);
}

TEST(Descriptor, BytesDeArchivoPrivadoYDeTuberia) {
  // Archivo privado: FILE_ALL_ACCESS sin herencia.
  auto archivo = DescriptorSeguridad::con_permisos(
      {{sid("S-1-5-18"), ARCHIVO_TODO}, {sid("S-1-5-32-544"), ARCHIVO_TODO}}, false);
  ASSERT_TRUE(archivo.ok());
  EXPECT_EQ(de(archivo->bytes()), unir({cabecera(52, 2), entrada(0, 0, 0x1F01FF, SISTEMA),
                                        entrada(0, 0, 0x1F01FF, ADMINISTRADORES)}));
  // Una sola entrada de lectura y escritura (la de los pares privados).
  auto par = DescriptorSeguridad::con_permisos({{sid("S-1-5-18"), GENERICO_LECTURA_ESCRITURA}}, false);
  ASSERT_TRUE(par.ok());
  EXPECT_EQ(de(par->bytes()), unir({cabecera(28, 1), entrada(0, 0, 0xC0000000, SISTEMA)}));
  // Sin entradas: una DACL vacía, que no deja entrar a nadie.
  auto vacio = DescriptorSeguridad::con_permisos({}, false);
  ASSERT_TRUE(vacio.ok());
  // The list is present with zero entries, which is not the same as a null DACL: that one would
  // let everybody in.
  EXPECT_EQ(de(vacio->bytes()), cabecera(8, 0));
}

TEST(Descriptor, LimiteDeLaAcl) {
  // Entradas de 20 bytes: 3276 caben en 0xFFF7 bytes, 3277 no.
  std::vector<Permiso> permisos(3276, Permiso{sid("S-1-5-18"), GENERICO_TODO});
  auto cabe = DescriptorSeguridad::con_permisos(permisos, false);
  ASSERT_TRUE(cabe.ok());
  // AclSize is a 16-bit field in bytes 2 and 3. Here it holds 65528; one more entry would need
  // 65548, which wraps round to 12.
  EXPECT_EQ(cabe->dacl()[2] | cabe->dacl()[3] << 8, 8 + 3276 * 20);
  permisos.push_back(permisos.front());
  auto grande = DescriptorSeguridad::con_permisos(permisos, false);
  ASSERT_FALSE(grande.ok());
  EXPECT_EQ(grande.error().texto(), "ACL demasiado grande");
  EXPECT_EQ(grande.error().categoria(), Categoria::entrada_invalida);
}

// Builds only the list, without the descriptor header, because that is what leer_dacl takes. The
// count goes in a single byte, so it is good for fewer than 256 entries.
Bytes acl(std::initializer_list<Bytes> entradas) {
  Bytes cuerpo = unir(entradas);
  const auto tam = static_cast<std::uint16_t>(8 + cuerpo.size());
  Bytes b = {2, 0, static_cast<std::uint8_t>(tam), static_cast<std::uint8_t>(tam >> 8),
             static_cast<std::uint8_t>(entradas.size()), 0, 0, 0};
  b.insert(b.end(), cuerpo.begin(), cuerpo.end());
  return b;
}

const Bytes TODOS = {1, 1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0};
const Bytes USUARIOS = {1, 2, 0, 0, 0, 0, 0, 5, 32, 0, 0, 0, 0x21, 2, 0, 0};

TEST(LeerDacl, SaltaHerenciaEIgnoraDenegaciones) {
  // The second entry applies only to children, not to the object itself, and the third is a
  // denial. Leaving denials out cannot hide an account that has access, since a denial only takes
  // access away.
  const Bytes b = acl({entrada(0, 0, ARCHIVO_TODO, SISTEMA), entrada(0, SOLO_HERENCIA | 3, GENERICO_TODO, TODOS),
                       entrada(1, 0, GENERICO_TODO, USUARIOS), entrada(0, 0, ARCHIVO_TODO, ADMINISTRADORES)});
  auto l = leer_dacl(b);
  ASSERT_TRUE(l.ok()) << l.error().texto();
  ASSERT_EQ(l->admitidos.size(), 2u);
  EXPECT_EQ(l->admitidos[0].sid.texto_o_vacio(), "S-1-5-18");
  EXPECT_EQ(l->admitidos[0].mascara, ARCHIVO_TODO);
  EXPECT_EQ(l->admitidos[1].sid.texto_o_vacio(), "S-1-5-32-544");
  EXPECT_FALSE(l->tipo_extrano);
}

TEST(LeerDacl, TipoQueNoSeSabeComprobar) {
  // Un tipo 5 (de objeto) detiene el recorrido aunque detrás haya más.
  const Bytes b = acl({entrada(0, 0, ARCHIVO_TODO, SISTEMA), entrada(5, 0, GENERICO_TODO, TODOS),
                       entrada(0, 0, ARCHIVO_TODO, USUARIOS)});
  auto l = leer_dacl(b);
  ASSERT_TRUE(l.ok());
  EXPECT_EQ(l->tipo_extrano, std::optional<std::uint8_t>(5));
  // Only what came before the unknown entry is kept, so whoever uses the reading must look at
  // tipo_extrano before taking admitidos as complete.
  EXPECT_EQ(l->admitidos.size(), 1u);
}

TEST(LeerDacl, BytesQueNoCuadran) {
  struct Caso {
    const char* nombre;
    Bytes acl;
    const char* error;
  };
  Bytes corta = acl({entrada(0, 0, ARCHIVO_TODO, SISTEMA)});
  corta[2] = 5;  // AclSize de 5 bytes
  Bytes se_pasa = acl({entrada(0, 0, ARCHIVO_TODO, SISTEMA)});
  se_pasa[4] = 2;  // dice dos entradas y hay una
  Bytes entrada_larga = acl({entrada(0, 0, ARCHIVO_TODO, SISTEMA)});
  // Byte 10 is the low byte of the size of the first entry: 8 bytes of ACL header plus offset 2.
  entrada_larga[10] = 40;  // AceSize más allá de AclSize
  // An entry whose size agrees with its bytes, but whose 6 bytes cannot hold the 8 of header and
  // mask.
  Bytes permiso_corto = acl({Bytes{0, 0, 6, 0, 0, 0}});
  // The entry itself adds up; it is the SID that claims nine subauthorities, 8 + 36 bytes, and
  // brings only 8.
  Bytes sid_roto = acl({entrada(0, 0, ARCHIVO_TODO, Bytes{1, 9, 0, 0, 0, 0, 0, 5})});
  const Caso casos[] = {{"acl_corta", corta, "ACL mal formada"},
                        {"mas_entradas_que_bytes", se_pasa, "ACL mal formada"},
                        {"entrada_larga", entrada_larga, "ACL mal formada"},
                        {"permiso_corto", permiso_corto, "ACL mal formada"},
                        {"sid_roto", sid_roto, "SID mal formado"}};
  for (const auto& c : casos) {
    auto l = leer_dacl(c.acl);
    ASSERT_FALSE(l.ok()) << c.nombre;
    EXPECT_EQ(l.error().texto(), c.error) << c.nombre;
    EXPECT_EQ(l.error().categoria(), Categoria::datos_invalidos) << c.nombre;
  }
}

// The order is owner, null DACL, unknown type and then foreign accounts. Cases that break two
// rules at once pin it down, because the text tells which check answered first.
TEST(RevisarProtegido, OrdenDeLasComprobaciones) {
  const std::vector<Sid> confianza = {sid("S-1-5-18"), sid("S-1-5-32-544")};
  auto lectura = [](std::initializer_list<Bytes> e) { return leer_dacl(acl(e)).valor(); };
  const auto buena = lectura({entrada(0, 0, ARCHIVO_TODO, SISTEMA), entrada(0, 0, ARCHIVO_TODO, ADMINISTRADORES)});
  const auto ajena = lectura({entrada(0, 0, ARCHIVO_TODO, SISTEMA), entrada(0, 0, GENERICO_LECTURA, USUARIOS)});
  // Has both a foreign account and an unknown type; the type must win, since the list of accounts
  // is incomplete.
  const auto extrana = lectura({entrada(0, 0, GENERICO_LECTURA, USUARIOS), entrada(9, 0, 0, TODOS)});
  struct Caso {
    const char* nombre;
    Sid dueno;
    // Empty stands for a null DACL, which is refused, unlike a list that was read.
    std::optional<LecturaDacl> dacl;
    const char* error;  // nulo: se lee
  };
  const Caso casos[] = {
      {"de_confianza", sid("S-1-5-32-544"), buena, nullptr},
      {"otro_dueno_antes_que_nada", sid("S-1-5-21-9-9-9-1001"), std::nullopt,
       "k pertenece a otra cuenta (S-1-5-21-9-9-9-1001)"},
      {"dacl_nula", sid("S-1-5-18"), std::nullopt, "k no tiene permisos (DACL nula)"},
      {"tipo_extrano_antes_que_ajenos", sid("S-1-5-18"), extrana,
       "k tiene permisos de un tipo que no se puede comprobar (9)"},
      {"accesible_por_usuarios", sid("S-1-5-18"), ajena, "k es accesible por otra cuenta (S-1-5-32-545)"},
  };
  for (const auto& c : casos) {
    auto r = revisar_protegido("k", c.dueno, c.dacl, confianza);
    if (c.error == nullptr) {
      EXPECT_TRUE(r.ok()) << c.nombre << ": " << r.error().texto();
    } else {
      ASSERT_FALSE(r.ok()) << c.nombre;
      EXPECT_EQ(r.error().texto(), c.error) << c.nombre;
      EXPECT_EQ(r.error().categoria(), Categoria::permiso_denegado) << c.nombre;
    }
  }
}

TEST(Descriptor, PrivadoParaLasCuentasDeConfianza) {
  for (bool carpeta : {true, false}) {
    auto d = descriptor_privado(carpeta);
    ASSERT_TRUE(d.ok()) << d.error().texto();
    auto l = leer_dacl(d->dacl());
    ASSERT_TRUE(l.ok());
    ASSERT_EQ(l->admitidos.size(), 2u);
    EXPECT_EQ(l->admitidos[0].sid.texto_o_vacio(), "S-1-5-18");
    // A folder gets the generic right along with inheritance, and a file the specific one without
    // it.
    EXPECT_EQ(l->admitidos[0].mascara, carpeta ? GENERICO_TODO : ARCHIVO_TODO);
    EXPECT_EQ(d->dacl()[8 + 1], carpeta ? 3 : 0);  // banderas de herencia de la primera entrada
  }
}

}  // namespace
}  // namespace tavro::windows
