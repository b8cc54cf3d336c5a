// El proceso de red en Windows: creado suspendido, con una lista de atributos
// (sus tres handles heredables y nada más, las mitigaciones, la política de
// procesos hijos y el AppContainer en modo LPAC), dentro de un Job con sus
// límites, y solo entonces reanudado: nada de su código corre fuera del Job.

#include <windows.h>

#include <algorithm>
#include <vector>

#include "tavro_windows/errores.hpp"
#include "tavro_windows/procesos.hpp"
#include "tavro_windows/texto.hpp"
#include "windows/sandbox/entorno.hpp"
#include "windows/sandbox/mecanismos.hpp"
#include "windows/sandbox/proceso_win.hpp"

namespace tavro::sandbox {

namespace {

Error ultimo_error() { return windows::error_win32(static_cast<std::int64_t>(::GetLastError())); }
Error fallo(Error causa) { return Error::mensaje("no se pudo lanzar el proceso de red").sobre(std::move(causa)); }

HANDLE h(const windows::Handle& x) { return static_cast<HANDLE>(x.win()); }

}  // namespace

Resultado<TuberiaDeRegistro> crear_tuberia_de_registro() {
  HANDLE lectura = nullptr, escritura = nullptr;
  if (!::CreatePipe(&lectura, &escritura, nullptr, 0))
    return Error::mensaje("no se pudo crear la tubería del registro").sobre(ultimo_error());
  return TuberiaDeRegistro{windows::Handle(lectura), windows::Handle(escritura)};
}

Hecho Trabajo::terminar(std::uint32_t codigo) {
  if (!::TerminateJobObject(h(handle_), codigo)) return ultimo_error();
  return {};
}

// Cerrar el Job acaba con lo que tenga dentro (JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE).
void Trabajo::cerrar() noexcept { handle_.cerrar(); }

Resultado<windows::Handle> crear_trabajo_limitado() {
  windows::Handle trabajo(::CreateJobObjectW(nullptr, nullptr));
  if (!trabajo.valido()) return ultimo_error();
  JOBOBJECT_EXTENDED_LIMIT_INFORMATION limites{};
  limites.BasicLimitInformation.LimitFlags = LIMITES_DEL_TRABAJO;
  limites.BasicLimitInformation.ActiveProcessLimit = 1;
  if (!::SetInformationJobObject(h(trabajo), JobObjectExtendedLimitInformation, &limites, sizeof limites))
    return ultimo_error();
  JOBOBJECT_BASIC_UI_RESTRICTIONS interfaz{RESTRICCIONES_DE_INTERFAZ};
  if (!::SetInformationJobObject(h(trabajo), JobObjectBasicUIRestrictions, &interfaz, sizeof interfaz))
    return ultimo_error();
  return trabajo;
}

Resultado<ProcesoAislado> crear_en_trabajo(const CreacionEnTrabajo& c) {
  auto trabajo = crear_trabajo_limitado();
  if (!trabajo.ok()) return fallo(std::move(trabajo).error());

  // Copias heredables de los tres extremos; la lista, sin repetidos.
  std::vector<windows::Handle> copias;
  auto heredable = [&](const windows::Handle* x) -> Resultado<HANDLE> {
    if (x == nullptr) return static_cast<HANDLE>(nullptr);
    TAVRO_PROBAR(windows::Handle copia, windows::duplicar_handle(*x, true));
    copias.push_back(std::move(copia));
    return h(copias.back());
  };
  copias.reserve(3);
  auto entrada = heredable(c.extremos.entrada);
  if (!entrada.ok()) return fallo(std::move(entrada).error());
  auto salida = heredable(c.extremos.salida);
  if (!salida.ok()) return fallo(std::move(salida).error());
  auto error = heredable(c.extremos.error);
  if (!error.ok()) return fallo(std::move(error).error());
  std::vector<HANDLE> lista;
  for (const auto& x : copias)
    if (std::find(lista.begin(), lista.end(), h(x)) == lista.end()) lista.push_back(h(x));

  std::vector<SID_AND_ATTRIBUTES> capacidades;
  SECURITY_CAPABILITIES seguridad{};
  if (c.contenedor) {
    for (const auto& s : c.contenedor->capacidades) capacidades.push_back({s.puntero(), SE_GROUP_ENABLED});
    seguridad.AppContainerSid = c.contenedor->paquete.puntero();
    seguridad.Capabilities = capacidades.empty() ? nullptr : capacidades.data();
    seguridad.CapabilityCount = static_cast<DWORD>(capacidades.size());
  }
  DWORD64 mitigaciones = MITIGACIONES;
  DWORD hijos = PROCESS_CREATION_CHILD_PROCESS_RESTRICTED;
  DWORD paquetes = PROCESS_CREATION_ALL_APPLICATION_PACKAGES_OPT_OUT;

  const std::uint32_t cuantos = (lista.empty() ? 0 : 1) + (c.politicas ? 2 : 0) + (c.contenedor ? 2 : 0);
  auto atributos = windows::ListaAtributos::iniciar(cuantos);
  if (!atributos.ok()) return fallo(std::move(atributos).error());
  auto* l = static_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(atributos->puntero());
  auto poner = [&](DWORD_PTR atributo, void* valor, SIZE_T largo) -> Hecho {
    if (!::UpdateProcThreadAttribute(l, 0, atributo, valor, largo, nullptr, nullptr)) return ultimo_error();
    return {};
  };
  Hecho puesto;
  if (puesto.ok() && !lista.empty())
    puesto = poner(PROC_THREAD_ATTRIBUTE_HANDLE_LIST, lista.data(), lista.size() * sizeof(HANDLE));
  if (puesto.ok() && c.politicas) puesto = poner(PROC_THREAD_ATTRIBUTE_MITIGATION_POLICY, &mitigaciones, sizeof mitigaciones);
  if (puesto.ok() && c.politicas) puesto = poner(PROC_THREAD_ATTRIBUTE_CHILD_PROCESS_POLICY, &hijos, sizeof hijos);
  if (puesto.ok() && c.contenedor) puesto = poner(PROC_THREAD_ATTRIBUTE_SECURITY_CAPABILITIES, &seguridad, sizeof seguridad);
  if (puesto.ok() && c.contenedor)
    puesto = poner(PROC_THREAD_ATTRIBUTE_ALL_APPLICATION_PACKAGES_POLICY, &paquetes, sizeof paquetes);
  if (!puesto.ok()) return fallo(std::move(puesto).error());

  STARTUPINFOEXW inicio{};
  inicio.StartupInfo.cb = sizeof inicio;
  inicio.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
  inicio.StartupInfo.hStdInput = *entrada;
  inicio.StartupInfo.hStdOutput = *salida;
  inicio.StartupInfo.hStdError = *error;
  inicio.lpAttributeList = l;

  std::u16string aplicacion = windows::a_utf16(c.ejecutable);
  std::u16string linea = windows::a_utf16(c.linea);
  std::u16string entorno = c.entorno;
  PROCESS_INFORMATION pi{};
  const BOOL hereda = lista.empty() ? FALSE : TRUE;
  auto* app = reinterpret_cast<const wchar_t*>(aplicacion.c_str());
  auto* cmd = reinterpret_cast<wchar_t*>(linea.data());
  const BOOL creado =
      c.token ? ::CreateProcessAsUserW(static_cast<HANDLE>(c.token->handle()), app, cmd, nullptr, nullptr, hereda,
                                       BANDERAS_DE_CREACION, entorno.data(), nullptr, &inicio.StartupInfo, &pi)
              : ::CreateProcessW(app, cmd, nullptr, nullptr, hereda, BANDERAS_DE_CREACION, entorno.data(), nullptr,
                                 &inicio.StartupInfo, &pi);
  if (!creado) return fallo(ultimo_error());
  windows::Handle proceso(pi.hProcess);
  windows::Handle hilo(pi.hThread);

  // Suspendido todavía: si no entra en el Job, no llega a correr.
  if (!::AssignProcessToJobObject(h(*trabajo), h(proceso))) {
    Error e = ultimo_error();
    ::TerminateProcess(h(proceso), 1);
    return fallo(std::move(e));
  }
  if (::ResumeThread(h(hilo)) == static_cast<DWORD>(-1)) {
    Error e = ultimo_error();
    // Y si tampoco se puede terminar el Job, cerrarlo al salir lo termina.
    ::TerminateJobObject(h(*trabajo), 1);
    return fallo(std::move(e));
  }
  return ProcesoAislado{std::move(proceso), Trabajo(std::move(trabajo).valor()), pi.dwProcessId};
}

Resultado<ProcesoAislado> crear_proceso_aislado(const CuentaDelProcesoDeRed& cuenta, const Contenedor& contenedor,
                                                const std::string& ejecutable, const ExtremosDelHijo& extremos,
                                                const Variables& variables) {
  CreacionEnTrabajo c;
  c.token = cuenta.token ? &*cuenta.token : nullptr;
  c.ejecutable = ejecutable;
  c.linea = windows::citar_argumento(ejecutable) + " __red";
  c.extremos = extremos;
  c.entorno = bloque_de_entorno(variables);
  c.politicas = true;
  c.contenedor = &contenedor;
  return crear_en_trabajo(c);
}

Resultado<windows::Handle> copia_para_esperar(const windows::Handle& proceso) {
  return windows::duplicar_handle(proceso, false);
}

void hilo_de_espera(windows::Handle proceso, EmisorDeSalida salida) {
  ::WaitForSingleObject(h(proceso), INFINITE);
  DWORD codigo = 0;
  const BOOL leido = ::GetExitCodeProcess(h(proceso), &codigo);
  const DWORD e = ::GetLastError();
  proceso.cerrar();
  if (leido) salida.publicar(SalidaDelProceso{codigo, std::nullopt, {}, false});
  else salida.publicar(windows::error_win32(e));
  salida.soltar();
}

}  // namespace tavro::sandbox
