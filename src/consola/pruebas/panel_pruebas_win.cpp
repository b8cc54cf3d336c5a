// El modo del panel en Windows, contra tuberías con nombre de verdad: las
// tres del panel pasan a ser los manejadores estándar (SetStdHandle), y con
// la salida reservada el texto va a NUL y solo las tramas llegan al panel.

#include <windows.h>

#include <gtest/gtest.h>

#include "consola/panel.hpp"
#include "consola/salida.hpp"
#include "proto/trama.hpp"
#include "tavro_windows/texto.hpp"

namespace tavro::consola {
namespace {

// Creates the only instance of the pipe in byte mode. The 64 KiB buffers let the test's short
// writes finish before anybody reads them, which matters because one thread plays both sides.
HANDLE servidor(const std::string& id, char sufijo) {
  const auto nombre = windows::a_utf16("\\\\.\\pipe\\tavro-panel-" + id + "-" + sufijo);
  return ::CreateNamedPipeW(reinterpret_cast<const wchar_t*>(nombre.c_str()), PIPE_ACCESS_DUPLEX,
                            PIPE_TYPE_BYTE | PIPE_READMODE_BYTE | PIPE_WAIT, 1, 65536, 65536, 0, nullptr);
}

// Lo que haya en la tubería, sin bloquear.
std::string lo_que_llego(HANDLE h) {
  std::string r;
  for (;;) {
    DWORD hay = 0;
    // Peeking first gives the number of bytes already there, and asking ReadFile for just that
    // many keeps it from waiting. An empty or broken pipe ends the loop.
    if (!::PeekNamedPipe(h, nullptr, 0, nullptr, &hay, nullptr) || hay == 0) return r;
    std::string trozo(hay, '\0');
    DWORD leidos = 0;
    if (!::ReadFile(h, trozo.data(), hay, &leidos, nullptr)) return r;
    r.append(trozo.data(), leidos);
  }
}

// Plays the panel's side with three pipes: index 0 is the program's input, 1 its output and 2 its
// errors. A client can open a pipe as soon as it has been created, so no thread has to wait for
// connections.
struct PanelDePrueba {
  std::string id;
  HANDLE tuberias[3];
  explicit PanelDePrueba(std::string i) : id(std::move(i)) {
    const char sufijos[] = {'e', 's', 'r'};
    for (int k = 0; k < 3; ++k) tuberias[k] = servidor(id, sufijos[k]);
  }
  ~PanelDePrueba() {
    for (HANDLE h : tuberias)
      if (h != INVALID_HANDLE_VALUE) ::CloseHandle(h);
  }
};

TEST(ModoPanel, LasTuberiasSonLosEstandaresYLaSalidaQuedaParaLasTramas) {
  // The connection is process-wide state that nothing here clears, so this test needs a process in
  // which no panel has connected yet.
  ASSERT_FALSE(panel_conectado());
  // These are the plain handle values, not duplicates: they are put back later and must not be
  // closed here.
  const HANDLE guardados[3] = {::GetStdHandle(STD_INPUT_HANDLE), ::GetStdHandle(STD_OUTPUT_HANDLE),
                               ::GetStdHandle(STD_ERROR_HANDLE)};
  PanelDePrueba panel("0123456789abcdef0123456789abcdef");
  for (HANDLE h : panel.tuberias) ASSERT_NE(h, INVALID_HANDLE_VALUE);
  const auto conectado = conectar_tuberias_del_panel("--tuberias=" + panel.id);
  HANDLE salida_del_panel = nullptr, nulo = nullptr;
  Hecho apartada, segunda;
  if (conectado.ok()) {
    // Taken before the reservation puts the null device in this place, so that both handles can be
    // compared by type at the end.
    salida_del_panel = ::GetStdHandle(STD_OUTPUT_HANDLE);
    escribir_salida("texto antes de reservar\n");
    apartada = apartar_salida_estandar();
    nulo = ::GetStdHandle(STD_OUTPUT_HANDLE);
    escribir_salida("texto para nadie\n");
    proto::SalidaPanel trama;
    trama.salida.poner<proto::TipoSalida::Huella>("una huella");
    escribir_salida_panel(trama);
    escribir_error("error: al panel\n");
    PanelDePrueba otro("fedcba9876543210fedcba9876543210");
    // The new pipes do open, but the connection is refused because one is already stored; the
    // handles just opened are closed on the way out.
    segunda = conectar_tuberias_del_panel("--tuberias=" + otro.id);
  }
  ::SetStdHandle(STD_INPUT_HANDLE, guardados[0]);
  ::SetStdHandle(STD_OUTPUT_HANDLE, guardados[1]);
  ::SetStdHandle(STD_ERROR_HANDLE, guardados[2]);
  // Fatal checks wait until the standard handles are back, because an ASSERT returns at once and
  // would skip the restoring calls.
  ASSERT_TRUE(conectado.ok()) << conectado.error().texto();
  ASSERT_TRUE(apartada.ok()) << apartada.error().texto();
  // The file type tells the two stages apart: a pipe after connecting, a character device after
  // the reservation.
  EXPECT_EQ(::GetFileType(salida_del_panel), static_cast<DWORD>(FILE_TYPE_PIPE));
  EXPECT_EQ(::GetFileType(nulo), static_cast<DWORD>(FILE_TYPE_CHAR));  // NUL
  proto::SalidaPanel esperada;
  esperada.salida.poner<proto::TipoSalida::Huella>("una huella");
  const auto bytes = proto::codificar_trama(esperada);
  // The frame follows the earlier text directly, and "texto para nadie" is missing because it was
  // written to NUL.
  EXPECT_EQ(lo_que_llego(panel.tuberias[1]), "texto antes de reservar\n" + std::string(bytes.begin(), bytes.end()));
  EXPECT_EQ(lo_que_llego(panel.tuberias[2]), "error: al panel\n");
  ASSERT_FALSE(segunda.ok());
  EXPECT_EQ(segunda.error().texto(), "no se pudo conectar con el panel: el panel ya está conectado");
}

TEST(ModoPanel, IdentificadoresMalos) {
  // The first is one character short; the second has the right length but uppercase letters, which
  // the identifier check rejects.
  for (const std::string& malo : {"--tuberias=" + std::string(31, 'a'), "--tuberias=" + std::string(32, 'A')}) {
    const auto r = conectar_tuberias_del_panel(malo);
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error().texto(), "no se pudo conectar con el panel: identificador de tuberías del panel inválido");
  }
}

TEST(ModoPanel, UnPanelQueNoEstaNoSeConecta) {
  // Thirty-two "c" form a valid identifier, so the failure comes from opening a pipe that nobody
  // created.
  const auto r = conectar_tuberias_del_panel("--tuberias=" + std::string(32, 'c'));
  ASSERT_FALSE(r.ok());
  // Only the start of the text is compared, as the rest comes from the failed opening; the
  // category must survive the added context.
  EXPECT_EQ(r.error().texto().rfind("no se pudo conectar con el panel: ", 0), 0u);
  EXPECT_TRUE(r.error().tiene_categoria(Categoria::no_encontrado));
}

}  // namespace
}  // namespace tavro::consola
