// Archivos protegidos con el motor Win32, contra el sistema de archivos y los
// descriptores de verdad. Corre también bajo Wine, que no guarda los
// descriptores que se piden sino que los deriva del dueño y el modo de Unix:
// las negativas por permisos abiertos a Todos se prueban igual; lo que mira
// el descriptor aplicado se omite allí.
#include <windows.h>
#include <aclapi.h>
#include <sddl.h>

#include <gtest/gtest.h>

#include <filesystem>

#include "tavro_pruebas/sin_elevar.hpp"
#include "tavro_pruebas/wine.hpp"
#include "tavro_windows/archivos.hpp"
#include "tavro_windows/seguridad.hpp"
#include "tavro_windows/texto.hpp"

namespace tavro::windows {
namespace {

namespace fs = std::filesystem;

std::string utf8(const std::wstring& w) { return de_utf16({reinterpret_cast<const char16_t*>(w.data()), w.size()}); }
std::wstring ancha(const std::string& u) {
  const std::u16string a = a_utf16(u);
  return std::wstring(a.begin(), a.end());
}
std::string texto(const Secreto& s) { return std::string(reinterpret_cast<const char*>(s.data()), s.size()); }

// Dueño y DACL de una ruta, leídos del sistema.
struct Seguridad {
  Sid dueno;
  LecturaDacl dacl;
  bool protegida = false;
};

class ArchivosWin : public ::testing::Test {
 protected:
  void SetUp() override {
    wchar_t tmp[MAX_PATH + 1];
    ASSERT_GT(::GetTempPathW(MAX_PATH + 1, tmp), 0u);
    raiz_ = fs::path(tmp) / ancha("tavro-archivos-" + std::to_string(::GetCurrentProcessId()) + "-" +
                                  ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::error_code e;
    fs::remove_all(raiz_, e);
    ASSERT_TRUE(fs::create_directories(raiz_));
  }
  void TearDown() override {
    std::error_code e;
    fs::remove_all(raiz_, e);
  }
  std::string ruta(const std::string& nombre) const { return utf8((raiz_ / ancha(nombre)).wstring()); }

  // Un archivo nuevo con el descriptor privado, creado por la biblioteca.
  std::string privado(const std::string& nombre, const std::string& contenido) {
    auto d = descriptor_privado(false);
    EXPECT_TRUE(d.ok());
    const std::string r = ruta(nombre);
    auto h = abrir_sin_enlaces(r, ESCRITURA_DE_ARCHIVO, Disposicion::crear_nuevo, &*d, 0);
    EXPECT_TRUE(h.ok()) << h.error().texto();
    if (!h.ok()) return r;
    DWORD n = 0;
    EXPECT_TRUE(::WriteFile(static_cast<HANDLE>(h->win()), contenido.data(), static_cast<DWORD>(contenido.size()),
                            &n, nullptr));
    return r;
  }

  // Añade una entrada SDDL a la DACL propia (protegida) de la ruta: SYSTEM y
  // la cuenta que corre, más `extra`.
  void abrir_a(const std::string& r, const std::wstring& extra) {
    auto token = token_del_proceso();
    ASSERT_TRUE(token.ok());
    auto usuario = usuario_del_token(*token);
    ASSERT_TRUE(usuario.ok());
    const std::wstring sddl = L"D:P(A;;FA;;;SY)(A;;FA;;;" + ancha(*usuario->a_texto()) + L")" + extra;
    PSECURITY_DESCRIPTOR sd = nullptr;
    ASSERT_TRUE(::ConvertStringSecurityDescriptorToSecurityDescriptorW(sddl.c_str(), SDDL_REVISION_1, &sd, nullptr));
    BOOL hay = FALSE, defecto = FALSE;
    PACL dacl = nullptr;
    ::GetSecurityDescriptorDacl(sd, &hay, &dacl, &defecto);
    std::wstring w = ancha(r);
    const DWORD e = ::SetNamedSecurityInfoW(w.data(), SE_FILE_OBJECT,
                                            DACL_SECURITY_INFORMATION | PROTECTED_DACL_SECURITY_INFORMATION, nullptr,
                                            nullptr, dacl, nullptr);
    ::LocalFree(sd);
    ASSERT_EQ(e, static_cast<DWORD>(ERROR_SUCCESS)) << r;
  }

  static Seguridad seguridad_de(const std::string& r) {
    Seguridad s;
    PSID dueno = nullptr;
    PACL dacl = nullptr;
    PSECURITY_DESCRIPTOR sd = nullptr;
    std::wstring w = ancha(r);
    const DWORD e = ::GetNamedSecurityInfoW(w.data(), SE_FILE_OBJECT,
                                            OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION, &dueno, nullptr,
                                            &dacl, nullptr, &sd);
    EXPECT_EQ(e, static_cast<DWORD>(ERROR_SUCCESS)) << r;
    if (e != ERROR_SUCCESS) return s;
    SECURITY_DESCRIPTOR_CONTROL control = 0;
    DWORD revision = 0;
    ::GetSecurityDescriptorControl(sd, &control, &revision);
    s.protegida = (control & SE_DACL_PROTECTED) != 0;
    s.dueno = Sid::copiar(dueno, ::GetLengthSid(dueno)).valor();
    EXPECT_NE(dacl, nullptr) << r;
    if (dacl != nullptr) s.dacl = leer_dacl({reinterpret_cast<const std::uint8_t*>(dacl), dacl->AclSize}).valor();
    ::LocalFree(sd);
    return s;
  }

  fs::path raiz_;
};

TEST_F(ArchivosWin, LeeUnArchivoPrivado) {
  TAVRO_SIN_ELEVAR();
  for (const std::string contenido : {"secreto", ""}) {
    const std::string r = privado("llave" + std::to_string(contenido.size()), contenido);
    auto datos = leer_protegido(r);
    ASSERT_TRUE(datos.ok()) << datos.error().texto();
    EXPECT_EQ(texto(*datos), contenido);
  }
  // Una carpeta en lugar del archivo no se lee.
  EXPECT_FALSE(leer_protegido(utf8(raiz_.wstring())).ok());
}

TEST_F(ArchivosWin, RechazaLoQueTodosPuedenAbrir) {
  TAVRO_SIN_ELEVAR();
  // Cualquier acceso admitido a Todos basta para rechazar: leer, escribir o todo.
  const wchar_t* entradas[] = {L"(A;;FR;;;WD)", L"(A;;FW;;;WD)", L"(A;;FA;;;WD)"};
  int i = 0;
  for (const wchar_t* entrada : entradas) {
    const std::string r = privado("abierto" + std::to_string(i++), "x");
    abrir_a(r, entrada);
    auto datos = leer_protegido(r);
    ASSERT_FALSE(datos.ok()) << r;
    EXPECT_EQ(datos.error().texto(), "no se pudo abrir " + r + ": " + r + " es accesible por otra cuenta (S-1-1-0)");
    EXPECT_EQ(datos.error().categoria(), Categoria::permiso_denegado);
  }
}

TEST_F(ArchivosWin, ArchivoNormalAbiertoATodos) {
  TAVRO_SIN_ELEVAR();
  // Sin revisión de cuentas: lo que Todos pueden leer se lee, hasta el tope.
  const std::string r = privado("publico", "abc");
  abrir_a(r, L"(A;;FR;;;WD)");
  auto datos = leer_archivo_normal(r, 3);
  ASSERT_TRUE(datos.ok()) << datos.error().texto();
  EXPECT_EQ(texto(*datos), "abc");
  auto grande = leer_archivo_normal(r, 2);
  ASSERT_FALSE(grande.ok());
  EXPECT_EQ(grande.error().texto(), r + " es demasiado grande");
  // Una carpeta en lugar del archivo no se lee.
  const std::string carpeta = utf8(raiz_.wstring());
  auto rechazo = leer_archivo_normal(carpeta, 3);
  ASSERT_FALSE(rechazo.ok());
  EXPECT_EQ(rechazo.error().texto().rfind("no se pudo abrir " + carpeta + ": ", 0), 0u) << rechazo.error().texto();
}

TEST_F(ArchivosWin, LimiteDeTamano) {
  TAVRO_SIN_ELEVAR();
  auto con_tamano = [&](const std::string& nombre, std::size_t tam) {
    const std::string r = privado(nombre, "");
    auto h = abrir_sin_enlaces(r, ESCRITURA_DE_ARCHIVO, Disposicion::abrir_existente, nullptr, 0);
    EXPECT_TRUE(h.ok());
    LARGE_INTEGER pos{};
    pos.QuadPart = static_cast<LONGLONG>(tam);
    EXPECT_TRUE(::SetFilePointerEx(static_cast<HANDLE>(h->win()), pos, nullptr, FILE_BEGIN));
    EXPECT_TRUE(::SetEndOfFile(static_cast<HANDLE>(h->win())));
    return r;
  };
  const std::string justo = con_tamano("justo", MAXIMO_PROTEGIDO);
  auto datos = leer_protegido(justo);
  ASSERT_TRUE(datos.ok()) << datos.error().texto();
  EXPECT_EQ(datos->size(), MAXIMO_PROTEGIDO);
  const std::string grande = con_tamano("grande", MAXIMO_PROTEGIDO + 1);
  auto rechazo = leer_protegido(grande);
  ASSERT_FALSE(rechazo.ok());
  EXPECT_EQ(rechazo.error().texto(), grande + " es demasiado grande");
}

TEST_F(ArchivosWin, AbrirSinEnlacesNoPisaUnoExistente) {
  const std::string r = privado("nuevo", "ab");
  auto d = descriptor_privado(false);
  ASSERT_TRUE(d.ok());
  auto otra = abrir_sin_enlaces(r, ESCRITURA_DE_ARCHIVO, Disposicion::crear_nuevo, &*d, 0);
  ASSERT_FALSE(otra.ok());
  EXPECT_EQ(otra.error().codigo_de_sistema(), ERROR_FILE_EXISTS);
  // Abrir el que existe sí, y conserva lo escrito.
  auto h = abrir_sin_enlaces(r, LECTURA_DE_ARCHIVO, Disposicion::abrir_existente, nullptr, COMPARTIR_LECTURA);
  ASSERT_TRUE(h.ok()) << h.error().texto();
  char bufer[8] = {};
  DWORD n = 0;
  ASSERT_TRUE(::ReadFile(static_cast<HANDLE>(h->win()), bufer, sizeof bufer, &n, nullptr));
  EXPECT_EQ(std::string(bufer, n), "ab");
  // Lo que no existe no se abre como existente.
  EXPECT_EQ(abrir_sin_enlaces(ruta("no-existe"), LECTURA_DE_ARCHIVO, Disposicion::abrir_existente, nullptr, 0)
                .error()
                .codigo_de_sistema(),
            ERROR_FILE_NOT_FOUND);
}

TEST_F(ArchivosWin, CarpetasPrivadasDeFueraAAdentro) {
  const std::string existente = ruta("existe");
  ASSERT_TRUE(fs::create_directory(ancha(existente)));
  ASSERT_TRUE(crear_carpetas_privadas(existente).ok());
  const std::string honda = existente + "\\a\\b\\c";
  auto hecho = crear_carpetas_privadas(honda);
  ASSERT_TRUE(hecho.ok()) << hecho.error().texto();
  for (const auto& r : {existente + "\\a", existente + "\\a\\b", honda}) EXPECT_TRUE(fs::is_directory(ancha(r))) << r;
  // Otra vez no hace nada y no falla.
  EXPECT_TRUE(crear_carpetas_privadas(honda).ok());
  // Un archivo en medio del camino es un error del sistema.
  const std::string archivo = privado("archivo", "x");
  auto mal = crear_carpetas_privadas(archivo + "\\dentro");
  ASSERT_FALSE(mal.ok());
  EXPECT_NE(mal.error().codigo_de_sistema(), 0);
  EXPECT_FALSE(fs::exists(ancha(archivo + "\\dentro")));
}

TEST_F(ArchivosWin, PrepararCarpetaDeDatos) {
  const std::string nueva = ruta("datos");
  auto hecho = preparar_carpeta_de_datos(nueva);
  ASSERT_TRUE(hecho.ok()) << hecho.error().texto();
  EXPECT_TRUE(fs::is_directory(ancha(nueva)));
  // Una existente se repara sin error.
  EXPECT_TRUE(preparar_carpeta_de_datos(nueva).ok());
  const std::string archivo = privado("archivo", "x");
  auto mal = preparar_carpeta_de_datos(archivo);
  ASSERT_FALSE(mal.ok());
  EXPECT_EQ(mal.error().texto(), archivo + " no es una carpeta normal");
}

TEST_F(ArchivosWin, LosDescriptoresAplicados) {
  TAVRO_OMITIR_BAJO_WINE(tavro::pruebas::Facilidad::descriptores_de_archivo);
  auto confianza = cuentas_de_confianza();
  ASSERT_TRUE(confianza.ok());
  auto de_confianza = [&](const Sid& s) {
    for (const auto& c : *confianza)
      if (c == s) return true;
    return false;
  };
  // Carpetas privadas y archivo privado: solo las cuentas de confianza, sin herencia de fuera.
  const std::string honda = ruta("a\\b");
  ASSERT_TRUE(crear_carpetas_privadas(honda).ok());
  for (const auto& r : {ruta("a"), honda, privado("llave", "x")}) {
    const Seguridad s = seguridad_de(r);
    EXPECT_TRUE(s.protegida) << r;
    EXPECT_FALSE(s.dacl.admitidos.empty()) << r;
    for (const auto& p : s.dacl.admitidos) EXPECT_TRUE(de_confianza(p.sid)) << r << ": " << p.sid.texto_o_vacio();
  }
  // La carpeta de datos: de Administradores, que la leen los usuarios autenticados.
  const std::string datos = ruta("datos");
  ASSERT_TRUE(preparar_carpeta_de_datos(datos).ok());
  const Seguridad s = seguridad_de(datos);
  EXPECT_EQ(s.dueno.texto_o_vacio(), SID_ADMINISTRADORES);
  EXPECT_TRUE(s.protegida);
  bool autenticados = false;
  for (const auto& p : s.dacl.admitidos) autenticados = autenticados || p.sid.texto_o_vacio() == SID_USUARIOS_AUTENTICADOS;
  EXPECT_TRUE(autenticados);
}

}  // namespace
}  // namespace tavro::windows
