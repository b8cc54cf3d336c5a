#pragma once
// Los casos de las capturas de referencia: un nombre, el estado del panel y
// lo que se hace antes de capturar (desplazar, pasar el ratón).

#include "estados.hpp"

namespace panel::prueba {

struct CasoDeCaptura {
  std::string nombre;
  std::function<Panel()> crear;
  std::function<void(Ventana&)> preparar;
  bool escala_doble = false;
};

inline Panel en_seccion(Panel p, Seccion s) {
  p.seccion = s;
  return p;
}

inline std::vector<CasoDeCaptura> casos_de_captura() {
  std::vector<CasoDeCaptura> v;
  v.push_back({"miembro-cargando", sin_respuesta, {}});
  v.push_back({"miembro-sin-red", [] {
                 Panel p = con_error();
                 p.red_nueva_dominio = "casa";
                 return p;
               }, {}});
  v.push_back({"miembro", [] {
                 Panel p = miembro();
                 p.redes = Respuesta<std::vector<proto::RedEquipo>>::bien(redes_de_prueba());
                 return p;
               }, {}});
  v.push_back({"miembro-gestionado", miembro_gestionado, {}});
  v.push_back({"redes", [] {
                 Panel p = en_seccion(delegado(), Seccion::Redes);
                 p.redes = Respuesta<std::vector<proto::RedEquipo>>::bien(redes_de_prueba());
                 p.palabras_restaurar = TextoSecreto("una dos tres cuatro cinco seis siete ocho nueve diez once doce");
                 return p;
               }, {}});
  v.push_back({"esta-red", [] {
                 Panel p = en_seccion(principal(), Seccion::EstaRed);
                 p.dominio_nuevo = "casa.internal";
                 p.aviso = Aviso{true, "Respaldo listo."};
                 return p;
               }, {}, true});
  v.push_back({"esta-red-ordenes", [] {
                 Panel p = en_seccion(principal(), Seccion::EstaRed);
                 p.ver_ordenes = true;
                 return p;
               },
               [](Ventana& w) {
                 for (int i = 0; i < 20; ++i) w.sim.rueda({600, 400}, -3);
                 w.sim.mover({230, 640});
               }});
  v.push_back({"esta-red-respaldo", [] {
                 Panel p = en_seccion(principal(), Seccion::EstaRed);
                 RespaldoEnPantalla r;
                 r.palabras = respaldo_de_prueba();
                 r.comprobacion[0] = TextoSecreto(" Tigre ");
                 p.respaldo = std::move(r);
                 return p;
               },
               [](Ventana& w) {
                 for (int i = 0; i < 4; ++i) w.sim.rueda({600, 400}, -3);
                 w.sim.mover({230, 640});
               }});
  v.push_back({"auditoria", [] {
                 Panel p = en_seccion(principal(), Seccion::Auditoria);
                 p.auditoria = Respuesta<std::vector<proto::EntradaAuditoria>>::bien(auditoria_de(30));
                 p.aviso = Aviso{false, "tavro no pudo leer la auditoría: permiso denegado."};
                 return p;
               }, {}});
  v.push_back({"registro", [] {
                 Panel p = en_seccion(delegado(), Seccion::Registro);
                 p.registro = Respuesta<proto::ListaRegistro>::bien(registro_de(12, 250));
                 return p;
               }, {}});
  v.push_back({"confirmacion", [] {
                 Panel p = en_seccion(delegado(), Seccion::Redes);
                 p.pendiente = OperacionPendiente{Operacion::CrearRed{"oficina", "oficina.internal"}, {}, {}, {}};
                 p.pendiente->frase_nueva = TextoSecreto("corta");
                 return p;
               }, {}});
  return v;
}

}  // namespace panel::prueba
