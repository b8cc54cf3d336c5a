#include "proceso_de_red/proceso_de_red.hpp"

#include "kit/runtime.hpp"
#include "proceso_de_red/registro_de_lindero.hpp"
#include "registro/capas.hpp"
#include "tavro_windows/aislamiento.hpp"
#include "tavro_windows/tuberia.hpp"
#include "windows/sandbox/mecanismos.hpp"

namespace tavro::proceso_de_red {

namespace {
constexpr std::size_t LARGO_DE_LLAVE = 32;
}  // namespace

Hecho ejecutar(const Papeles& papeles) {
  auto canal = windows::tomar_handle_estandar(windows::Estandar::salida);
  if (!canal.ok()) return Error::mensaje("sin canal con el monitor").sobre(std::move(canal).error());
  // Sin tubería en la entrada estándar no hay tubería de paquetes: solo el
  // papel de red la necesita, y él lo dirá.
  std::optional<windows::Handle> tuberia;
  if (auto entrada = windows::tomar_handle_estandar(windows::Estandar::entrada); entrada.ok())
    tuberia.emplace(std::move(entrada).valor());
  return ejecutar_con(papeles, std::move(canal).valor(), std::move(tuberia));
}

Hecho ejecutar_con(const Papeles& papeles, windows::Handle canal, std::optional<windows::Handle> tuberia_de_paquetes) {
  // La primera trama, bloqueante y antes de que exista el runtime; su búfer
  // queda en ceros en todo camino.
  proto::Inicio inicio;
  {
    canal::LectorDeHandle lector(canal);
    Secreto cuerpo;
    TAVRO_PROBAR(inicio, canal::leer_inicio(lector, cuerpo));
  }
  struct BorrarLlave {
    proto::Inicio& i;
    ~BorrarLlave() { proto::borrar_secretos(i); }
  } borrar{inicio};

  TAVRO_PROBAR(InicioValidado validado, validar_inicio(inicio));
  if (inicio.llave.size() != LARGO_DE_LLAVE) return Error::mensaje("llave del inicio inválida", Categoria::entrada_invalida);
  if (!inicio.rol.puesto()) return Error::mensaje("inicio sin rol", Categoria::entrada_invalida);

  // Antes de cualquier trabajo de red, en todos los papeles: un proceso de
  // red arrancado fuera del aislamiento se para aquí.
  auto cierre = sandbox::cerrar_aislamiento();
  TAVRO_COMPROBAR(windows::comprobar_aislamiento());
  TAVRO_COMPROBAR(std::move(cierre));
  TAVRO_INFO("tavro::sandbox", sandbox::descripcion_del_aislamiento());
  enchufar_registro_de_lindero();

  TAVRO_PROBAR(kit::Runtime runtime, kit::crear_runtime());

  const Papel* papel = nullptr;
  switch (inicio.rol.tipo()) {
    case proto::TipoRol::Red:
      if (!tuberia_de_paquetes) return Error::mensaje("inicio sin TUN", Categoria::entrada_invalida);
      if (!validado.estado) return Error::mensaje("inicio sin estado", Categoria::entrada_invalida);
      papel = &papeles.red;
      break;
    case proto::TipoRol::Invitar:
      papel = &papeles.invitar;
      tuberia_de_paquetes.reset();
      break;
    case proto::TipoRol::Unirse:
      papel = &papeles.unirse;
      tuberia_de_paquetes.reset();
      break;
    case proto::TipoRol::Ninguno:
      return Error::mensaje("inicio sin rol", Categoria::entrada_invalida);
  }
  if (!*papel) return Error::mensaje("este programa no trae ese papel del proceso de red", Categoria::otra);

  Arranque arranque{std::move(validado), {}, Secreto(inicio.llave), std::move(canal), std::move(tuberia_de_paquetes)};
  proto::borrar_secretos(inicio);
  arranque.inicio = std::move(inicio);
  return runtime.bloquear((*papel)(std::move(arranque)));
}

}  // namespace tavro::proceso_de_red
