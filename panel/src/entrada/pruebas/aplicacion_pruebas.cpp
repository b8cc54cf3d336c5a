// La aplicación entera en el simulador del conjunto de herramientas, sin
// ventana: el estado del arranque llega (el servicio no está), cada 3 s se
// vuelve a pedir, el esquema oscuro cambia el tema y Escape llega a la
// actualización solo si ningún control lo tomó.
#include <gtest/gtest.h>

#include <filesystem>

#include "panel/aplicacion_panel.hpp"
#include "telar/simulador.hpp"
#include "telar/texto/fuentes_sistema.hpp"

namespace panel {
namespace {

telar::escritura::Motor& motor_texto() {
  static telar::escritura::Motor m(telar::escritura::fuentes_del_sistema());
  return m;
}

ClienteServicio sin_servicio() {
  const auto socket = std::filesystem::temp_directory_path() / "panel-sin-servicio-no-existe.sock";
  return {"tavro", std::nullopt, socket.string()};
}

template <class M>
std::size_t cuantos(const telar::Simulador& s) {
  std::size_t n = 0;
  for (const auto& m : s.mensajes())
    if (const auto* p = std::any_cast<MensajePanel>(&m); p && p->si<M>()) ++n;
  return n;
}

TEST(AplicacionPanel, SuscripcionFija) {
  const telar::Suscripcion s = suscripcion();
  ASSERT_EQ(s.temporizadores.size(), 1u);
  EXPECT_EQ(s.temporizadores[0].cada, std::chrono::milliseconds(3000));
  EXPECT_TRUE(std::any_cast<MensajePanel>(s.temporizadores[0].mensaje).si<MensajePanel::Refrescar>());
  EXPECT_EQ(std::any_cast<MensajePanel>(s.esquema(telar::EsquemaColor::Oscuro)).si<MensajePanel::TemaDelSistema>()->modo, 2);
  EXPECT_EQ(std::any_cast<MensajePanel>(s.esquema(telar::EsquemaColor::Claro)).si<MensajePanel::TemaDelSistema>()->modo, 1);
  auto esc = s.teclas(telar::Tecla::Escape, {});
  ASSERT_TRUE(esc);
  EXPECT_TRUE(std::any_cast<MensajePanel>(*esc).si<MensajePanel::TeclaEscape>());
  EXPECT_FALSE(s.teclas(telar::Tecla::Intro, {}));
}

TEST(AplicacionPanel, ArrancaPideElEstadoYRefresca) {
  auto motor = MotorTareas::crear();
  ASSERT_TRUE(motor.ok());
  AplicacionPanel app(Panel(sin_servicio()), *motor.valor());
  {
    telar::Simulador s(app, motor_texto(), {1040, 660});
    ASSERT_TRUE(s.esperar_tareas(std::chrono::seconds(30)));
    ASSERT_TRUE(app.estado().estado.error());
    EXPECT_EQ(*app.estado().estado.error(), "El servicio de Tavro no está en marcha.");
    EXPECT_TRUE(s.por_texto("El servicio de Tavro no está en marcha."));
    EXPECT_EQ(cuantos<MensajePanel::Refrescar>(s), 0u);
    s.avanzar(std::chrono::milliseconds(2999));
    EXPECT_EQ(cuantos<MensajePanel::Refrescar>(s), 0u);
    s.avanzar(std::chrono::milliseconds(1));
    EXPECT_EQ(cuantos<MensajePanel::Refrescar>(s), 1u);
    ASSERT_TRUE(s.esperar_tareas(std::chrono::seconds(30)));
    EXPECT_EQ(cuantos<MensajePanel::Estado>(s), 2u);
    s.avanzar(std::chrono::seconds(3));
    EXPECT_EQ(cuantos<MensajePanel::Refrescar>(s), 2u);
    ASSERT_TRUE(s.esperar_tareas(std::chrono::seconds(30)));

    // El esquema del sistema: el tema cambia sin volver a arrancar.
    EXPECT_EQ(app.tema().nombre, "Tavro");
    s.interfaz().fijar_esquema(telar::EsquemaColor::Oscuro);
    EXPECT_TRUE(app.estado().oscuro);
    EXPECT_EQ(app.tema().nombre, "Tavro oscuro");

    // Escape sin nadie que lo tome llega como mensaje; soltarlo, no.
    s.tecla(telar::Tecla::Escape);
    EXPECT_EQ(cuantos<MensajePanel::TeclaEscape>(s), 1u);
  }
}

}  // namespace
}  // namespace panel

namespace panel {
namespace {

TEST(AplicacionPanel, UnLoteEmpiezaCadaLecturaAParte) {
  auto motor = MotorTareas::crear();
  ASSERT_TRUE(motor.ok());
  using Tipo = telar::Tarea::Parte::Tipo;
  const telar::Tarea t = a_tarea(Encargo::lote(Encargo(Encargo::Estado{}), Encargo(Encargo::Redes{}),
                                               Encargo(Encargo::Registro{std::nullopt, false})),
                                 sin_servicio(), *motor.valor());
  // Tres emisoras sueltas, no un trabajo en serie: corren a la vez.
  ASSERT_EQ(t.partes().size(), 3u);
  for (const auto& p : t.partes()) EXPECT_EQ(p.tipo, Tipo::Emisora);
  const telar::Tarea r = a_tarea(Encargo::Redimensionar{480, 560}, sin_servicio(), *motor.valor());
  ASSERT_EQ(r.partes().size(), 1u);
  EXPECT_EQ(r.partes()[0].tipo, Tipo::Redimensionar);
  EXPECT_EQ(r.partes()[0].tamano, (telar::Tamano{480, 560}));
  const telar::Tarea f = a_tarea(Encargo::Enfocar{"frase"}, sin_servicio(), *motor.valor());
  EXPECT_EQ(f.partes().at(0).tipo, Tipo::Enfocar);
  EXPECT_EQ(f.partes().at(0).texto, "frase");
}

TEST(AplicacionPanel, LosSucesosDeUnaEjecucionCanceladaNoLlegan) {
  auto motor = MotorTareas::crear();
  ASSERT_TRUE(motor.ok());
  AplicacionPanel app(Panel(sin_servicio()), *motor.valor());
  auto enviar = [&](MensajePanel m) { return app.actualizar(telar::Mensaje(std::move(m))); };
  (void)enviar(MensajePanel::Pedir{Operacion::Invitar{}});
  (void)enviar(MensajePanel::Frase{TextoSecreto("f")});
  // La tarea de la invitación no se lanza: no hay interfaz que la corra.
  const telar::Tarea t = enviar(MensajePanel::Confirmar{});
  ASSERT_EQ(t.partes().size(), 1u);
  ASSERT_TRUE(app.estado().invitacion);
  const auto primera = app.estado().invitacion->tarea.enlace();

  proto::SalidaPanel codigo;
  codigo.salida.poner<proto::TipoSalida::Codigo>("uno");
  auto suceso = [&](std::shared_ptr<EnlaceFlujo> e, proto::SalidaPanel s) {
    return telar::Mensaje(EventoDeFlujo{std::move(e), MensajePanel::EventoInvitacion{{tavro::EventoElevado::Salida{std::move(s)}}}});
  };
  (void)app.actualizar(suceso(primera, codigo));
  EXPECT_EQ(app.estado().invitacion->codigo, "uno");

  // Una segunda invitación cancela la primera: lo que aún llegue de ella se tira.
  (void)enviar(MensajePanel::Pedir{Operacion::Invitar{}});
  (void)enviar(MensajePanel::Frase{TextoSecreto("f")});
  (void)enviar(MensajePanel::Confirmar{});
  EXPECT_TRUE(primera->cancelado());
  codigo.salida.poner<proto::TipoSalida::Codigo>("viejo");
  (void)app.actualizar(suceso(primera, codigo));
  EXPECT_FALSE(app.estado().invitacion->codigo);
  codigo.salida.poner<proto::TipoSalida::Codigo>("nuevo");
  (void)app.actualizar(suceso(app.estado().invitacion->tarea.enlace(), codigo));
  EXPECT_EQ(app.estado().invitacion->codigo, "nuevo");
}

}  // namespace
}  // namespace panel
