// La regla del cortafuegos de Windows por COM (INetFwPolicy2, INetFwRules,
// INetFwRule3).

#include <windows.h>
#include <netfw.h>

#include "com_win.hpp"
#include "tavro_windows/regla_cortafuegos.hpp"

namespace tavro::windows {

namespace {

using com::Bstr;
using com::fallo;
using com::Ptr;

constexpr CLSID CLSID_POLITICA = {0xE2B3C97F, 0x6AE1, 0x41AC, {0x81, 0x7A, 0xF6, 0xF9, 0x21, 0x66, 0xD7, 0xDD}};
constexpr CLSID CLSID_REGLA = {0x2C5BC43E, 0x3369, 0x4C33, {0xAB, 0x0C, 0xBE, 0x94, 0x69, 0x67, 0x7A, 0xF4}};


// Works on the system's live rule collection through COM. It holds an INetFwRules pointer, so it
// must be destroyed before the thread leaves its COM apartment.
class ColeccionCom final : public ReglasDelCortafuegos {
 public:
  explicit ColeccionCom(Ptr<INetFwRules> reglas) : reglas_(std::move(reglas)) {}

  // Reads only the properties that decide whether a rule can be kept, plus its name. Description,
  // grouping and profiles keep the defaults of ReglaCortafuegos, so the result is not a full copy
  // to pass back to anadir.
  Resultado<std::optional<ReglaCortafuegos>> buscar(std::string_view nombre) override {
    Bstr n(nombre);
    Ptr<INetFwRule> regla;
    const HRESULT hr = reglas_->Item(n.get(), regla.dir());
    // A missing rule is a normal answer, an empty optional; other failures are returned as errors.
    if (hr == static_cast<HRESULT>(HRESULT_NO_EXISTE)) return std::optional<ReglaCortafuegos>();
    if (FAILED(hr)) return fallo(hr);
    Ptr<INetFwRule3> r3;
    // The package identifier is only reachable through INetFwRule3, while Item returns the older
    // interface.
    TAVRO_HR(regla->QueryInterface(__uuidof(INetFwRule3), r3.dir_void()));
    ReglaCortafuegos r;
    r.nombre = nombre;
    NET_FW_RULE_DIRECTION direccion{};
    NET_FW_ACTION accion{};
    LONG protocolo = 0;
    VARIANT_BOOL activa = VARIANT_FALSE;
    Bstr paquete;
    TAVRO_HR(r3->get_Direction(&direccion));
    TAVRO_HR(r3->get_Action(&accion));
    TAVRO_HR(r3->get_Protocol(&protocolo));
    TAVRO_HR(r3->get_Enabled(&activa));
    TAVRO_HR(r3->get_LocalAppPackageId(paquete.dir()));
    r.direccion = static_cast<std::int32_t>(direccion);
    r.accion = static_cast<std::int32_t>(accion);
    r.protocolo = protocolo;
    // VARIANT_TRUE is -1, not 1, so the value is compared with the constant.
    r.activa = activa == VARIANT_TRUE;
    r.paquete = paquete.texto();
    return std::optional<ReglaCortafuegos>(std::move(r));
  }

  Hecho quitar(std::string_view nombre) override {
    Bstr n(nombre);
    TAVRO_HR(reglas_->Remove(n.get()));
    return {};
  }

  // Fills a new rule object and hands it over at the end. Until Add runs the object is not part of
  // the firewall, so a failure in any setter leaves the rules as they were.
  Hecho anadir(const ReglaCortafuegos& r) override {
    Ptr<INetFwRule> regla;
    TAVRO_HR(::CoCreateInstance(CLSID_REGLA, nullptr, CLSCTX_INPROC_SERVER, __uuidof(INetFwRule), regla.dir_void()));
    Ptr<INetFwRule3> r3;
    TAVRO_HR(regla->QueryInterface(__uuidof(INetFwRule3), r3.dir_void()));
    Bstr nombre(r.nombre), descripcion(r.descripcion), agrupacion(r.agrupacion), paquete(r.paquete);
    TAVRO_HR(r3->put_Name(nombre.get()));
    TAVRO_HR(r3->put_Description(descripcion.get()));
    TAVRO_HR(r3->put_Grouping(agrupacion.get()));
    TAVRO_HR(r3->put_Direction(static_cast<NET_FW_RULE_DIRECTION>(r.direccion)));
    TAVRO_HR(r3->put_Action(static_cast<NET_FW_ACTION>(r.accion)));
    TAVRO_HR(r3->put_Protocol(r.protocolo));
    TAVRO_HR(r3->put_Profiles(r.perfiles));
    TAVRO_HR(r3->put_LocalAppPackageId(paquete.get()));
    TAVRO_HR(r3->put_Enabled(r.activa ? VARIANT_TRUE : VARIANT_FALSE));
    // Add takes the base interface; regla and r3 are two pointers to the same object, so it sees
    // everything set through r3.
    TAVRO_HR(reglas_->Add(regla.get()));
    return {};
  }

 private:
  Ptr<INetFwRules> reglas_;
};

// Ties the rules to the COM apartment of the calling thread: entrar must succeed before reglas is
// called, and salir must run once for each successful entrar, on the same thread.
class AlmacenCom final : public AlmacenDeReglas {
 public:
  Hecho entrar() override { return com::entrar_mta(); }
  // Called by Apartamento, which asegurar_regla_cortafuegos declares before the collection, so the
  // COM pointers are released first.
  void salir() override { ::CoUninitialize(); }
  Resultado<std::unique_ptr<ReglasDelCortafuegos>> reglas() override {
    Ptr<INetFwPolicy2> politica;
    TAVRO_HR(::CoCreateInstance(CLSID_POLITICA, nullptr, CLSCTX_INPROC_SERVER, __uuidof(INetFwPolicy2),
                                politica.dir_void()));
    Ptr<INetFwRules> reglas;
    TAVRO_HR(politica->get_Rules(reglas.dir()));
    // The collection keeps its own reference, so the policy object can be released on return.
    return std::unique_ptr<ReglasDelCortafuegos>(std::make_unique<ColeccionCom>(std::move(reglas)));
  }
};

}  // namespace

AlmacenDeReglas& almacen_de_reglas_del_sistema() {
  static AlmacenCom a;
  return a;
}

}  // namespace tavro::windows
