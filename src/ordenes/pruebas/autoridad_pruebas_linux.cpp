// Quién puede cambiar qué, de punta a punta: un administrador delegado solo
// dentro de sus etiquetas y de sus acciones, y los códigos que recibe el
// panel (7 red gestionada, 3 sin llave para firmar, 1 frase equivocada, 2 sin
// autoridad).

#include <gtest/gtest.h>

#include "equipo_de_prueba_linux.hpp"
#include "identidad/firma.hpp"
#include "identidad/id_equipo.hpp"

namespace tavro::ordenes {
namespace {

using prueba::codigo_del_panel;
using prueba::Equipo;
using prueba::error_de;
using pruebas::CarpetaTemporal;

std::string id_de_semilla(std::uint8_t n) {
  std::array<std::uint8_t, 32> s{};
  s.fill(0x44);
  s[0] = n;
  return identidad::id_completo(identidad::publica_de_semilla(s));
}

class Autoridad : public ::testing::Test {
 protected:
  CarpetaTemporal c;
  Equipo a{c / "a"};
  std::filesystem::path ana = c / "ana.llave", beto = c / "beto.llave";

  void SetUp() override {
    a.bien({"red", "crear", "casa", "--equipo", "pc", "--ipv4", "10.8.0.0/24"});
    std::string id = a.bien({"admin", "llave", ana.string()});
    id.pop_back();
    a.bien({"admin", "delegar", id, "--nombre", "ana", "--etiquetas", "oficina", "--acciones", "miembros,revocar"});
    id = a.bien({"admin", "llave", beto.string()});
    id.pop_back();
    a.bien({"admin", "delegar", id, "--nombre", "beto", "--etiquetas", "oficina"});
    const auto salida = (c / "x.tavro").string();
    a.bien({"red", "emitir", id_de_semilla(1), "--nombre", "oficina1", "--etiquetas", "oficina", "--salida", salida});
    a.bien({"red", "emitir", id_de_semilla(2), "--nombre", "servidor1", "--etiquetas", "servidores", "--salida",
            salida});
  }
  // La orden firmada por `llave`, en modo panel.
  pruebas::Ejecucion firmada(std::vector<std::string> palabras, const std::filesystem::path& llave) const {
    palabras.push_back("--firmante");
    palabras.push_back(llave.string());
    return a.panel(palabras);
  }
};

TEST_F(Autoridad, UnDelegadoSoloDentroDeSusEtiquetasYAcciones) {
  const auto salida = (c / "y.tavro").string();
  // ana emite y revoca dentro de «oficina»…
  auto r = firmada({"red", "emitir", id_de_semilla(3), "--nombre", "oficina2", "--etiquetas", "oficina", "--salida",
                    salida},
                   ana);
  EXPECT_EQ(r.estado, 0) << r.errores;
  const auto e = a.estado();
  const auto* cert = e.miembro_vigente(*identidad::analizar_id_equipo(id_de_semilla(3)), identidad::ahora_unix());
  ASSERT_NE(cert, nullptr);
  EXPECT_EQ(e.admins().count(cert->emisor), 1u);
  r = firmada({"revocar", "oficina1", "--si"}, ana);
  EXPECT_EQ(r.estado, 0) << r.errores;
  EXPECT_NE(a.auditoria().find("revocado al equipo «oficina1» (" + id_de_semilla(1).substr(0, 10) + ") llave=" +
                               id_de_semilla(1) + " por admin «ana»\n"),
            std::string::npos);

  // …pero no fuera de ella, ni sin etiquetas.
  const auto antes = a.estado().codificar();
  r = firmada({"red", "emitir", id_de_semilla(4), "--nombre", "servidor2", "--etiquetas", "servidores", "--salida",
               salida},
              ana);
  EXPECT_EQ(error_de(r), "el certificado no es válido: etiquetas fuera del alcance del emisor");
  EXPECT_EQ(codigo_del_panel(r), 2);
  r = firmada({"red", "emitir", id_de_semilla(4), "--nombre", "suelto", "--salida", salida}, ana);
  EXPECT_EQ(error_de(r), "el certificado no es válido: etiquetas fuera del alcance del emisor");
  r = firmada({"revocar", "servidor1", "--si"}, ana);
  EXPECT_EQ(error_de(r), "la revocación no es válida (¿tienes permiso sobre ese equipo?): sin permiso para revocar " +
                             id_de_semilla(2).substr(0, 10));
  EXPECT_EQ(codigo_del_panel(r), 2);
  // Cambiar de etiquetas a un equipo de su alcance para sacarlo de él tampoco.
  r = firmada({"admin", "etiquetas", "oficina2", "servidores"}, ana);
  EXPECT_EQ(error_de(r), "el certificado no es válido: etiquetas fuera del alcance del emisor");
  // beto puede emitir en «oficina», pero no revocar.
  r = firmada({"revocar", "oficina2", "--si"}, beto);
  EXPECT_EQ(error_de(r), "la revocación no es válida (¿tienes permiso sobre ese equipo?): sin permiso para revocar " +
                             id_de_semilla(3).substr(0, 10));
  // Ninguno firma la política ni el dominio.
  r = a.panel({"red", "politica", "abierta", "--raiz", ana.string()});
  EXPECT_EQ(error_de(r), "la política solo la firma la llave raíz de esta red");
  r = a.panel({"red", "dominio", "otra.internal", "--raiz", beto.string()});
  EXPECT_EQ(error_de(r), "el dominio solo lo cambia la llave raíz de esta red");
  EXPECT_EQ(a.estado().codificar(), antes);

  // Revocado ana, su llave ya no firma nada (código 2 antes de firmar).
  a.bien({"revocar", "--admin", "ana", "--si"});
  r = firmada({"revocar", "pc", "--si"}, ana);
  EXPECT_EQ(error_de(r), "la llave " + ana.string() + " no es la raíz de esta red ni un administrador vigente");
  EXPECT_EQ(codigo_del_panel(r), 2);
}

TEST_F(Autoridad, CodigosDelPanel) {
  // 1: frase equivocada.
  auto r = a.panel({"red", "emitir", id_de_semilla(5), "--nombre", "x"}, "no es la frase de la llave");
  EXPECT_EQ(error_de(r), "frase incorrecta o archivo dañado");
  EXPECT_EQ(codigo_del_panel(r), 1);
  // 3: sin llave para firmar, antes de pedir la frase.
  std::filesystem::remove(a.red("casa") / "raiz.llave");
  r = a.panel({"red", "emitir", id_de_semilla(5), "--nombre", "x"}, "");
  EXPECT_EQ(error_de(r), "este equipo no tiene la llave para firmar (" + (a.red("casa") / "raiz.llave").string() +
                             " no existe)");
  EXPECT_EQ(codigo_del_panel(r), 3);
}

TEST(RedGestionada, UnMiembroSinAutoridadNoSaleNiCambiaNiCreaCodigo7) {
  CarpetaTemporal c;
  Equipo a(c / "a"), b(c / "b");
  a.bien({"red", "crear", "casa", "--equipo", "pc", "--ipv4", "no"});
  std::string id = b.bien({"llave"});
  id.pop_back();
  a.bien({"red", "politica", "gestionada", "si"});
  a.bien({"red", "emitir", id, "--nombre", "portatil", "--salida", (c / "p.tavro").string()});
  // Una red propia antes; al importar, la gestionada pasa a ser la activa.
  b.bien({"red", "crear", "otra", "--equipo", "b", "--ipv4", "no"});
  b.bien({"red", "importar", (c / "p.tavro").string()});
  const std::string texto =
      "la red «casa» la gestiona su administrador: este equipo no puede salir de ella, cambiar de red, unirse a otra "
      "ni crear una (si debe dejarla, que el administrador lo revoque)";
  for (const auto& palabras : std::vector<std::vector<std::string>>{
           {"salir", "--si"}, {"cambiar", "otra"}, {"red", "crear", "tercera", "--ipv4", "no"}}) {
    const auto r = b.panel(palabras);
    EXPECT_EQ(error_de(r), texto) << palabras[0];
    EXPECT_EQ(codigo_del_panel(r), 7) << palabras[0];
  }
  EXPECT_EQ(pruebas::leer_todo(b.datos() / "activa"), "casa");
  // La raíz sí puede.
  a.bien({"red", "crear", "otra", "--equipo", "pc", "--ipv4", "no"});
}

}  // namespace
}  // namespace tavro::ordenes
