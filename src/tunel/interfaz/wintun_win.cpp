#include "tunel/interfaz/wintun_win.hpp"

#include <fmt/format.h>

#include "tavro_windows/errores.hpp"
#include "tavro_windows/texto.hpp"
#include "tunel/interfaz/interfaz.hpp"

namespace tavro::interfaz::wintun {

namespace {

// "C:\…", "C:/…" o "\\servidor\…": lo demás dejaría a Windows buscar la
// biblioteca por su cuenta, y cualquiera que escriba en otra carpeta
// elegiría qué código corre en el servicio.
bool es_absoluta(const std::string& ruta) {
  if (ruta.size() >= 3 && ruta[1] == ':' && (ruta[2] == '\\' || ruta[2] == '/')) {
    const char u = ruta[0];
    return (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z');
  }
  return ruta.size() >= 3 && ruta[0] == '\\' && ruta[1] == '\\';
}

template <class F>
bool tomar(HMODULE m, const char* nombre, F& destino) {
  // GetProcAddress da un FARPROC: la conversión al tipo de la firma es la
  // forma de llamar a una función cargada en tiempo de ejecución.
  destino = reinterpret_cast<F>(reinterpret_cast<void*>(::GetProcAddress(m, nombre)));
  return destino != nullptr;
}

}  // namespace

Biblioteca::~Biblioteca() {
  if (modulo != nullptr) ::FreeLibrary(modulo);
}

Resultado<std::shared_ptr<Biblioteca>> cargar(const std::string& ruta) {
  const auto donde = fmt::format("no se pudo cargar {} desde «{}»", BIBLIOTECA_WINTUN, ruta);
  if (!es_absoluta(ruta)) return Error::mensaje(donde + ": la ruta no es completa", Categoria::entrada_invalida);
  const auto ancha = windows::a_utf16(ruta);
  // Sus dependencias, solo de su carpeta y de System32.
  HMODULE m = ::LoadLibraryExW(reinterpret_cast<const wchar_t*>(ancha.c_str()), nullptr,
                               LOAD_LIBRARY_SEARCH_DLL_LOAD_DIR | LOAD_LIBRARY_SEARCH_SYSTEM32);
  if (m == nullptr)
    return Error::mensaje(donde + " (se descarga de wintun.net y va junto a tavro.exe)")
        .sobre(windows::error_win32(static_cast<std::int64_t>(::GetLastError())));
  auto b = std::make_shared<Biblioteca>();
  b->modulo = m;
  struct Funcion {
    const char* nombre;
    bool tomada;
  };
  const Funcion funciones[] = {
      {"WintunCreateAdapter", tomar(m, "WintunCreateAdapter", b->crear_adaptador)},
      {"WintunOpenAdapter", tomar(m, "WintunOpenAdapter", b->abrir_adaptador)},
      {"WintunCloseAdapter", tomar(m, "WintunCloseAdapter", b->cerrar_adaptador)},
      {"WintunGetAdapterLUID", tomar(m, "WintunGetAdapterLUID", b->luid_del_adaptador)},
      {"WintunStartSession", tomar(m, "WintunStartSession", b->empezar_sesion)},
      {"WintunEndSession", tomar(m, "WintunEndSession", b->terminar_sesion)},
      {"WintunGetReadWaitEvent", tomar(m, "WintunGetReadWaitEvent", b->evento_de_lectura)},
      {"WintunReceivePacket", tomar(m, "WintunReceivePacket", b->recibir_paquete)},
      {"WintunReleaseReceivePacket", tomar(m, "WintunReleaseReceivePacket", b->soltar_paquete_recibido)},
      {"WintunAllocateSendPacket", tomar(m, "WintunAllocateSendPacket", b->reservar_paquete)},
      {"WintunSendPacket", tomar(m, "WintunSendPacket", b->enviar_paquete)},
  };
  for (const auto& f : funciones)
    if (!f.tomada) return Error::mensaje(fmt::format("{} desde «{}» no tiene la función {}", BIBLIOTECA_WINTUN, ruta, f.nombre));
  return b;
}

}  // namespace tavro::interfaz::wintun
