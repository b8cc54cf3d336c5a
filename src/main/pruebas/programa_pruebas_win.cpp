// Pruebas del programa ya compilado en Windows: se lanza tavro.exe como lo
// haría una consola, con sus salidas en tuberías, y se mira lo que escribe y
// su estado de salida.

#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "ordenes/ayuda.hpp"
#include "tavro_pruebas/carpeta_temporal.hpp"
#include "tavro_windows/handle.hpp"
#include "tavro_windows/procesos.hpp"
#include "tavro_windows/texto.hpp"

namespace {

using tavro::windows::Handle;

struct Ejecucion {
  DWORD estado = 0;
  std::string salida;
  std::string errores;
};

// Adónde va la salida estándar del programa.
enum class Salida {
  tuberia,       // una tubería que se lee hasta el final
  cerrada,       // una tubería cuyo lector ya se cerró
  solo_lectura,  // un archivo abierto sin permiso de escritura
};

struct Tuberia {
  Handle lectura;
  Handle escritura;  // la hereda el hijo
};

Tuberia tuberia() {
  // TRUE makes both ends inheritable. The SetHandleInformation call then takes the read end back,
  // so the child inherits only the end it writes to.
  SECURITY_ATTRIBUTES sa{sizeof sa, nullptr, TRUE};
  HANDLE l = nullptr;
  HANDLE e = nullptr;
  if (!::CreatePipe(&l, &e, &sa, 0)) return {};
  ::SetHandleInformation(l, HANDLE_FLAG_INHERIT, 0);
  return {Handle(static_cast<void*>(l)), Handle(static_cast<void*>(e))};
}

// Once the last write end is closed, ReadFile on a pipe fails instead of returning zero bytes, so
// a failed read counts as the end and whatever had arrived is returned.
std::string leer_hasta_el_final(const Handle& h) {
  std::string r;
  char b[4096];
  DWORD leidos = 0;
  while (::ReadFile(h.win(), b, sizeof b, &leidos, nullptr) && leidos > 0) r.append(b, leidos);
  return r;
}

// Launches the program with its outputs redirected, drains them and waits for it to exit. In the
// cerrada and solo_lectura modes nothing is read from standard output, so salida stays empty.
Ejecucion ejecutar(const std::vector<std::string>& argumentos, Salida modo = Salida::tuberia) {
  const std::string programa = TAVRO_EJECUTABLE;
  std::string linea = tavro::windows::citar_argumento(programa);
  for (const auto& a : argumentos) linea += " " + tavro::windows::citar_argumento(a);

  Tuberia errores = tuberia();
  Tuberia salida;
  tavro::pruebas::CarpetaTemporal tmp;
  if (modo == Salida::solo_lectura) {
    const auto ruta = tmp.ruta() / "salida";
    SECURITY_ATTRIBUTES sa{sizeof sa, nullptr, TRUE};
    // The handle is inheritable but opened with GENERIC_READ alone, so the child receives a real
    // standard output whose writes are denied.
    salida.escritura = Handle(static_cast<void*>(
        ::CreateFileW(ruta.c_str(), GENERIC_READ, 0, &sa, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr)));
  } else {
    salida = tuberia();
    // The reader goes away before the child exists, so its first write already finds the pipe
    // broken and there is no race with its start.
    if (modo == Salida::cerrada) salida.lectura.cerrar();
  }
  // The state starts as 4294967295, so a return before the launch cannot pass for an exit with 0.
  Ejecucion r{static_cast<DWORD>(-1), {}, {}};
  if (!errores.escritura.valido() || !salida.escritura.valido()) {
    ADD_FAILURE() << "no se pudieron preparar las salidas del programa: " << ::GetLastError();
    return r;
  }

  STARTUPINFOW si{};
  si.cb = sizeof si;
  si.dwFlags = STARTF_USESTDHANDLES;
  si.hStdInput = ::GetStdHandle(STD_INPUT_HANDLE);
  si.hStdOutput = salida.escritura.win();
  si.hStdError = errores.escritura.win();
  // CreateProcessW may modify the command line in place, so it needs a mutable buffer of our own
  // and not a constant string.
  std::u16string ancha = tavro::windows::a_utf16(linea);
  PROCESS_INFORMATION pi{};
  // With no application name, Windows takes the program from the first argument of the line, hence
  // its quoting. Handle inheritance must be on for the redirected outputs to reach the child.
  if (!::CreateProcessW(nullptr, reinterpret_cast<wchar_t*>(ancha.data()), nullptr, nullptr, TRUE, 0, nullptr,
                        nullptr, &si, &pi)) {
    ADD_FAILURE() << "no se pudo lanzar " << programa << ": " << ::GetLastError();
    return r;
  }
  Handle proceso(static_cast<void*>(pi.hProcess));
  Handle hilo(static_cast<void*>(pi.hThread));
  // Solo el hijo escribe: si el padre no suelta sus copias, las lecturas no
  // ven nunca el final.
  salida.escritura.cerrar();
  errores.escritura.cerrar();
  // Both pipes are drained at once. Reading them in turn could deadlock: the child would block on
  // a full error pipe while the parent waited for the end of standard output.
  std::thread lector([&] { r.errores = leer_hasta_el_final(errores.lectura); });
  if (modo == Salida::tuberia) r.salida = leer_hasta_el_final(salida.lectura);
  // The thread writes into r by reference, so it must finish before r is returned.
  lector.join();
  ::WaitForSingleObject(proceso.win(), INFINITE);
  ::GetExitCodeProcess(proceso.win(), &r.estado);
  return r;
}

TEST(Programa, VersionEnSusTresFormasConLosBytesDeLinux) {
  for (const char* forma : {"version", "--version", "-V"}) {
    const auto r = ejecutar({forma});
    EXPECT_EQ(r.estado, 0u) << forma;
    EXPECT_EQ(r.salida, "tavro 0.1.0\n") << forma;
    EXPECT_EQ(r.errores, "") << forma;
  }
}

TEST(Programa, LaAyudaSaleTalCual) {
  const auto r = ejecutar({"ayuda"});
  EXPECT_EQ(r.estado, 0u);
  EXPECT_EQ(r.salida, tavro::ordenes::texto_de_ayuda());
  EXPECT_EQ(r.errores, "");
}

TEST(Programa, OrdenFallidaSaleConUnoYDiceError) {
  const auto r = ejecutar({"no-existe"});
  EXPECT_EQ(r.estado, 1u);
  EXPECT_EQ(r.salida, "");
  // Searching backwards from position 0 can only match at the start, so this is a prefix test.
  EXPECT_EQ(r.errores.rfind("error: ", 0), 0u) << r.errores;
  EXPECT_EQ(r.errores.back(), '\n');
  // A carriage return here would mean that the line ending had been translated to CR LF on its way
  // out.
  EXPECT_EQ(r.errores.find('\r'), std::string::npos) << r.errores;
}

TEST(Programa, SalidaCerradaDa141SinDecirNada) {
  const auto r = ejecutar({"version"}, Salida::cerrada);
  EXPECT_EQ(r.estado, 141u);
  EXPECT_EQ(r.errores, "");
}

TEST(Programa, OtroFalloDeEscrituraDa74) {
  const auto r = ejecutar({"version"}, Salida::solo_lectura);
  EXPECT_EQ(r.estado, 74u);
  EXPECT_EQ(r.errores.rfind("error: no se pudo escribir la salida: ", 0), 0u) << r.errores;
}

}  // namespace
