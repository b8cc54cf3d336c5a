#pragma once
// Nuestra envoltura de la biblioteca de Wintun, cargada al crear la interfaz
// desde la ruta que da el monitor (wintun.dll junto al ejecutable): solo las
// funciones que usamos, declaradas aquí según sus firmas de C documentadas.

#include <winsock2.h>
#include <windows.h>
#include <ifdef.h>

#include <memory>
#include <string>

#include "tavro/resultado.hpp"

namespace tavro::interfaz::wintun {

// Los dos objetos de Wintun son opacos: solo se pasan de una llamada a otra.
struct AdaptadorOpaco;
struct SesionOpaca;
using Adaptador = AdaptadorOpaco*;
using Sesion = SesionOpaca*;

// El anillo de cada sentido de la sesión: el tamaño habitual de Wintun
// (entre 128 KiB y 64 MiB, potencia de dos).
inline constexpr DWORD CAPACIDAD_DEL_ANILLO = 0x400000;

struct Biblioteca {
  using CrearAdaptador = Adaptador(WINAPI*)(LPCWSTR nombre, LPCWSTR tipo_de_tunel, const GUID* guid_pedido);
  using AbrirAdaptador = Adaptador(WINAPI*)(LPCWSTR nombre);
  using CerrarAdaptador = void(WINAPI*)(Adaptador adaptador);
  using LuidDelAdaptador = void(WINAPI*)(Adaptador adaptador, NET_LUID* luid);
  using EmpezarSesion = Sesion(WINAPI*)(Adaptador adaptador, DWORD capacidad);
  using TerminarSesion = void(WINAPI*)(Sesion sesion);
  using EventoDeLectura = HANDLE(WINAPI*)(Sesion sesion);
  using RecibirPaquete = BYTE*(WINAPI*)(Sesion sesion, DWORD* largo);
  using SoltarPaqueteRecibido = void(WINAPI*)(Sesion sesion, const BYTE* paquete);
  using ReservarPaquete = BYTE*(WINAPI*)(Sesion sesion, DWORD largo);
  using EnviarPaquete = void(WINAPI*)(Sesion sesion, const BYTE* paquete);

  HMODULE modulo = nullptr;
  CrearAdaptador crear_adaptador = nullptr;
  AbrirAdaptador abrir_adaptador = nullptr;
  CerrarAdaptador cerrar_adaptador = nullptr;
  LuidDelAdaptador luid_del_adaptador = nullptr;
  EmpezarSesion empezar_sesion = nullptr;
  TerminarSesion terminar_sesion = nullptr;
  EventoDeLectura evento_de_lectura = nullptr;
  RecibirPaquete recibir_paquete = nullptr;
  SoltarPaqueteRecibido soltar_paquete_recibido = nullptr;
  ReservarPaquete reservar_paquete = nullptr;
  EnviarPaquete enviar_paquete = nullptr;

  Biblioteca() = default;
  Biblioteca(const Biblioteca&) = delete;
  Biblioteca& operator=(const Biblioteca&) = delete;
  ~Biblioteca();
};

// Carga la biblioteca desde esa ruta completa (una relativa se rechaza: no se
// busca en otras carpetas) y toma sus funciones. El error nombra wintun.dll y
// la ruta donde se buscó.
Resultado<std::shared_ptr<Biblioteca>> cargar(const std::string& ruta);

}  // namespace tavro::interfaz::wintun
