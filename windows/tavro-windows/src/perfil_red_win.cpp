// El vigilante del perfil de red sobre el Network List Manager (COM).

#include <windows.h>
#include <ocidl.h>
#include <netlistmgr.h>

#include <atomic>
#include <cstring>

#include "com_win.hpp"
#include "tavro_windows/perfil_red.hpp"

namespace tavro::windows {

namespace {

using com::fallo;
using com::Ptr;

constexpr CLSID CLSID_GESTOR_DE_REDES = {0xDCB00C01, 0x570F, 0x4A9B, {0x8D, 0x69, 0x19, 0x9F, 0xDB, 0xA5, 0x72, 0x3B}};


// The category belongs to the network, not to the connection, so both category methods first fetch
// the INetwork. Setting it therefore affects other connections to the same network.
class ConexionCom final : public ConexionDeRed {
 public:
  explicit ConexionCom(Ptr<INetworkConnection> c) : c_(std::move(c)) {}
  Resultado<GuidAdaptador> adaptador() override {
    GUID g{};
    TAVRO_HR(c_->GetAdapterId(&g));
    GuidAdaptador r;
    // Copies the GUID in its memory layout, with the first three fields little-endian on Windows.
    // The adapter id it is compared with must use the same byte order.
    std::memcpy(r.bytes.data(), &g, sizeof g);
    return r;
  }
  Resultado<std::uint32_t> categoria() override {
    Ptr<INetwork> red;
    TAVRO_HR(c_->GetNetwork(red.dir()));
    NLM_NETWORK_CATEGORY c{};
    TAVRO_HR(red->GetCategory(&c));
    return static_cast<std::uint32_t>(c);
  }
  Hecho poner_categoria(std::uint32_t categoria) override {
    Ptr<INetwork> red;
    TAVRO_HR(c_->GetNetwork(red.dir()));
    TAVRO_HR(red->SetCategory(static_cast<NLM_NETWORK_CATEGORY>(categoria)));
    return {};
  }

 private:
  Ptr<INetworkConnection> c_;
};

class ConexionesCom final : public ConexionesDeRed {
 public:
  explicit ConexionesCom(Ptr<IEnumNetworkConnections> e) : e_(std::move(e)) {}
  // Asks for one element at a time. S_FALSE is a success code meaning fewer elements than
  // requested, so FAILED does not catch it and it is tested separately; it becomes the null
  // pointer that ends the walk.
  Resultado<std::unique_ptr<ConexionDeRed>> siguiente() override {
    Ptr<INetworkConnection> c;
    ULONG traidas = 0;
    const HRESULT hr = e_->Next(1, c.dir(), &traidas);
    if (FAILED(hr)) return fallo(hr);
    if (hr == S_FALSE || traidas == 0) return std::unique_ptr<ConexionDeRed>();
    return std::unique_ptr<ConexionDeRed>(std::make_unique<ConexionCom>(std::move(c)));
  }

 private:
  Ptr<IEnumNetworkConnections> e_;
};

class GestorCom final : public GestorDeRedes {
 public:
  explicit GestorCom(Ptr<INetworkListManager> g) : g_(std::move(g)) {}
  Resultado<std::unique_ptr<ConexionesDeRed>> conexiones() override {
    Ptr<IEnumNetworkConnections> e;
    TAVRO_HR(g_->GetNetworkConnections(e.dir()));
    return std::unique_ptr<ConexionesDeRed>(std::make_unique<ConexionesCom>(std::move(e)));
  }
  // Lends the pointer without adding a reference, so it is valid only while this manager lives.
  INetworkListManager* com() const { return g_.get(); }

 private:
  Ptr<INetworkListManager> g_;
};

// El objeto COM que recibe INetworkEvents; vive lo que COM lo retenga y se
// borra solo desde Release (las interfaces de COM no tienen destructor virtual).
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wnon-virtual-dtor"
class ReceptorCom final : public INetworkEvents {
 public:
  explicit ReceptorCom(std::shared_ptr<ReceptorEventosRed> r) : r_(std::move(r)) {}

  // Every pointer handed out carries its own reference, which the receiver must release. An
  // unknown interface sets the output to null and adds none.
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** objeto) override {
    if (!objeto) return E_POINTER;
    if (IsEqualIID(iid, __uuidof(IUnknown)) || IsEqualIID(iid, __uuidof(INetworkEvents))) {
      *objeto = static_cast<INetworkEvents*>(this);
      AddRef();
      return S_OK;
    }
    *objeto = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++cuenta_; }
  ULONG STDMETHODCALLTYPE Release() override {
    // The new count is kept in a local because cuenta_ no longer exists after delete this.
    const ULONG n = --cuenta_;
    if (n == 0) delete this;
    return n;
  }
  HRESULT STDMETHODCALLTYPE NetworkAdded(GUID) override { return avisar(); }
  // A deleted network leaves nothing to reclassify, so no attempt is made.
  HRESULT STDMETHODCALLTYPE NetworkDeleted(GUID) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE NetworkConnectivityChanged(GUID, NLM_CONNECTIVITY) override { return avisar(); }
  HRESULT STDMETHODCALLTYPE NetworkPropertyChanged(GUID, NLM_NETWORK_PROPERTY_CHANGE) override { return avisar(); }

 private:
  // Runs on the thread COM uses for the call. It returns S_OK even when the attempt fails, because
  // al_cambiar already reports errors through its callback.
  HRESULT avisar() {
    r_->al_cambiar();
    return S_OK;
  }
  // Starts at 1 for the creator, which must give up that reference with Release.
  std::atomic<ULONG> cuenta_{1};
  std::shared_ptr<ReceptorEventosRed> r_;
};
#pragma GCC diagnostic pop

class SuscripcionCom final : public SuscripcionRedes {
 public:
  SuscripcionCom(Ptr<IConnectionPointContainer> c, Ptr<IConnectionPoint> p, DWORD galleta)
      : contenedor_(std::move(c)), punto_(std::move(p)), galleta_(galleta) {}
  // The destructor body runs before the members are released, so the connection point is still
  // alive for Unadvise. The whole object must be gone before the thread leaves COM.
  ~SuscripcionCom() override { punto_->Unadvise(galleta_); }

 private:
  Ptr<IConnectionPointContainer> contenedor_;
  Ptr<IConnectionPoint> punto_;
  DWORD galleta_;
};

class ListaCom final : public ListaDeRedes {
 public:
  Hecho entrar() override { return com::entrar_mta(); }
  // CoUninitialize must balance a successful entrar on the same thread, after the COM pointers
  // obtained there are released.
  void salir() override { ::CoUninitialize(); }

  Resultado<std::unique_ptr<GestorDeRedes>> nuevo_gestor() override {
    Ptr<INetworkListManager> g;
    TAVRO_HR(::CoCreateInstance(CLSID_GESTOR_DE_REDES, nullptr, CLSCTX_ALL, __uuidof(INetworkListManager),
                                g.dir_void()));
    return std::unique_ptr<GestorDeRedes>(std::make_unique<GestorCom>(std::move(g)));
  }

  Resultado<std::unique_ptr<SuscripcionRedes>> suscribir(GestorDeRedes& gestor,
                                                         std::shared_ptr<ReceptorEventosRed> receptor) override {
    // The cast is unchecked: gestor must come from this class's nuevo_gestor, not from another
    // ListaDeRedes.
    auto* g = static_cast<GestorCom&>(gestor).com();
    Ptr<IConnectionPointContainer> contenedor;
    TAVRO_HR(g->QueryInterface(__uuidof(IConnectionPointContainer), contenedor.dir_void()));
    Ptr<IConnectionPoint> punto;
    TAVRO_HR(contenedor->FindConnectionPoint(__uuidof(INetworkEvents), punto.dir()));
    // The count goes from 1 to 2 if Advise keeps the object, and Release brings it back to 1,
    // leaving COM as owner. If Advise refuses it, Release reaches 0 and deletes it, so both
    // outcomes need the same line.
    auto* objeto = new ReceptorCom(std::move(receptor));
    DWORD galleta = 0;
    // The result is saved so that the local reference is released before an early return on
    // failure.
    const HRESULT hr = punto->Advise(objeto, &galleta);
    objeto->Release();  // COM lo retiene si Advise lo aceptó
    if (FAILED(hr)) return fallo(hr);
    return std::unique_ptr<SuscripcionRedes>(
        std::make_unique<SuscripcionCom>(std::move(contenedor), std::move(punto), galleta));
  }
};

}  // namespace

// Created on first use and kept until the program exits, so watcher threads can hold the
// reference.
ListaDeRedes& lista_de_redes_del_sistema() {
  static ListaCom l;
  return l;
}

}  // namespace tavro::windows
