// El esquema de color en Windows: el valor AppsUseLightTheme (DWORD) de la
// clave de personalización del usuario. El seguidor espera en un hilo propio
// al aviso de cambio de la clave (RegNotifyChangeKeyValue) o a que lo paren.
#include <windows.h>

#include <atomic>
#include <string>
#include <thread>

#include "telar/esquema_sistema.hpp"
#include "telar/registro.hpp"

namespace telar {

namespace {

constexpr const wchar_t* kClave = L"Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize";
constexpr const wchar_t* kValor = L"AppsUseLightTheme";

// Una máquina sin la clave (o sin el aviso) no es un error que repetir: una
// línea por proceso.
void avisar_una_vez(const std::string& linea) {
  static std::atomic<bool> dicho{false};
  if (!dicho.exchange(true)) registrar(linea);
}

std::string texto_de(LSTATUS e) { return "error " + std::to_string(static_cast<unsigned long>(e)); }

// 0 es oscuro; cualquier otro valor, otro tipo o su falta, claro.
EsquemaColor leer_de(HKEY clave, const wchar_t* subclave) {
  DWORD v = 1;
  DWORD tam = sizeof v;
  const LSTATUS e = RegGetValueW(clave, subclave, kValor, RRF_RT_REG_DWORD, nullptr, &v, &tam);
  if (e != ERROR_SUCCESS) return EsquemaColor::Claro;
  return v == 0 ? EsquemaColor::Oscuro : EsquemaColor::Claro;
}

class Asa {
 public:
  explicit Asa(HANDLE h = nullptr) : h_(h) {}
  ~Asa() {
    if (h_) CloseHandle(h_);
  }
  Asa(const Asa&) = delete;
  Asa& operator=(const Asa&) = delete;
  HANDLE get() const { return h_; }

 private:
  HANDLE h_;
};

class Clave {
 public:
  Clave() = default;
  ~Clave() {
    if (k_) RegCloseKey(k_);
  }
  Clave(const Clave&) = delete;
  Clave& operator=(const Clave&) = delete;
  HKEY* operator&() { return &k_; }
  HKEY get() const { return k_; }

 private:
  HKEY k_ = nullptr;
};

class SeguidorRegistro final : public SeguidorEsquema {
 public:
  explicit SeguidorRegistro(std::function<void(EsquemaColor)> al_cambiar)
      : parar_(CreateEventW(nullptr, TRUE, FALSE, nullptr)) {
    if (!parar_.get()) {
      registrar("no se pudo seguir el esquema de color: " + texto_de(static_cast<LSTATUS>(GetLastError())));
      al_cambiar(leer_de(HKEY_CURRENT_USER, kClave));
      return;
    }
    hilo_ = std::thread([this, f = std::move(al_cambiar)] { correr(f); });
  }
  ~SeguidorRegistro() override {
    if (!hilo_.joinable()) return;
    SetEvent(parar_.get());
    hilo_.join();
  }
  SeguidorRegistro(const SeguidorRegistro&) = delete;
  SeguidorRegistro& operator=(const SeguidorRegistro&) = delete;

 private:
  void correr(const std::function<void(EsquemaColor)>& f) {
    Clave k;
    LSTATUS e = RegOpenKeyExW(HKEY_CURRENT_USER, kClave, 0, KEY_QUERY_VALUE | KEY_NOTIFY, &k);
    if (e != ERROR_SUCCESS) {
      avisar_una_vez("sin la clave de personalización (" + texto_de(e) + "): el esquema de color queda claro");
      f(EsquemaColor::Claro);
      return;
    }
    Asa cambio(CreateEventW(nullptr, FALSE, FALSE, nullptr));
    bool primero = true;
    while (true) {
      // El aviso se pide antes de leer: un cambio entre la lectura y la
      // espera deja el suceso puesto y no se pierde.
      e = cambio.get() ? RegNotifyChangeKeyValue(k.get(), FALSE, REG_NOTIFY_CHANGE_LAST_SET, cambio.get(), TRUE)
                       : static_cast<LSTATUS>(GetLastError());
      const bool avisa = e == ERROR_SUCCESS;
      if (!avisa) avisar_una_vez("no se puede seguir la clave de personalización (" + texto_de(e) + ")");
      const EsquemaColor ahora = leer_de(k.get(), nullptr);
      if (primero || ahora != ultimo_) f(ahora);
      primero = false;
      ultimo_ = ahora;
      HANDLE esperas[2] = {parar_.get(), cambio.get()};
      const DWORD r = WaitForMultipleObjects(avisa ? 2 : 1, esperas, FALSE, INFINITE);
      if (r != WAIT_OBJECT_0 + 1) return;
    }
  }

  Asa parar_;
  EsquemaColor ultimo_ = EsquemaColor::Claro;
  std::thread hilo_;
};

}  // namespace

EsquemaColor leer_esquema_sistema(const OrigenEsquema&) { return leer_de(HKEY_CURRENT_USER, kClave); }

std::unique_ptr<SeguidorEsquema> seguir_esquema_sistema(std::function<void(EsquemaColor)> al_cambiar,
                                                        const OrigenEsquema&) {
  return std::make_unique<SeguidorRegistro>(std::move(al_cambiar));
}

}  // namespace telar
