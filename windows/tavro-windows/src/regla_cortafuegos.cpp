#include "tavro_windows/regla_cortafuegos.hpp"

#include "tavro_windows/cuentas.hpp"
#include "tavro_windows/hilo.hpp"

namespace tavro::windows {

namespace {

constexpr const char* HILO = "tavro-cortafuegos";
constexpr const char* PANICO = "el hilo del cortafuegos terminó con un pánico";

// El apartamento de COM se deja al salir del ámbito, en todos los caminos.
struct Apartamento {
  AlmacenDeReglas& a;
  ~Apartamento() { a.salir(); }
};

// Se conserva una regla de entrada, que permite, UDP, activa y del mismo
// paquete; los perfiles, puertos o la descripción dan igual.
Resultado<bool> sirve(const ReglaCortafuegos& r, const Sid& paquete) {
  if (r.direccion != DIRECCION_ENTRADA || r.accion != ACCION_PERMITIR || r.protocolo != PROTOCOLO_UDP || !r.activa)
    return false;
  if (r.paquete.empty()) return false;
  TAVRO_PROBAR(const Sid suyo, Sid::de_texto(r.paquete));
  return suyo == paquete;
}

}  // namespace

Hecho asegurar_regla_cortafuegos(AlmacenDeReglas& almacen, std::string_view nombre, std::string_view paquete,
                                 std::string_view descripcion) {
  TAVRO_COMPROBAR(almacen.entrar());
  Apartamento apartamento{almacen};
  TAVRO_PROBAR(const Sid sid, Sid::de_texto(paquete));
  TAVRO_PROBAR(auto reglas, almacen.reglas());
  TAVRO_PROBAR(const auto actual, reglas->buscar(nombre));
  if (actual) {
    // Un paquete que no es un SID deja la regla como está y falla.
    TAVRO_PROBAR(const bool vale, sirve(*actual, sid));
    if (vale) return {};
    TAVRO_COMPROBAR(reglas->quitar(nombre));
  }
  ReglaCortafuegos nueva;
  nueva.nombre = nombre;
  nueva.descripcion = descripcion;
  nueva.agrupacion = "Tavro";
  nueva.paquete = paquete;
  return reglas->anadir(nueva);
}

Hecho quitar_regla_cortafuegos(AlmacenDeReglas& almacen, std::string_view nombre) {
  TAVRO_COMPROBAR(almacen.entrar());
  Apartamento apartamento{almacen};
  TAVRO_PROBAR(auto reglas, almacen.reglas());
  return reglas->quitar(nombre);
}

Hecho hilo_cortafuegos(AlmacenDeReglas& almacen, std::string nombre, std::string paquete, std::string descripcion) {
  return en_hilo(HILO, [&] { return asegurar_regla_cortafuegos(almacen, nombre, paquete, descripcion); }, PANICO);
}

Hecho hilo_cortafuegos_quitar(AlmacenDeReglas& almacen, std::string nombre) {
  return en_hilo(HILO, [&] { return quitar_regla_cortafuegos(almacen, nombre); }, PANICO);
}

}  // namespace tavro::windows
