# El programa de consola (src/) en la compilación cruzada para Windows.
#
# Los módulos de src/ se están escribiendo y muchos necesitan bibliotecas que
# aquí solo existen para Linux (libsodium, Argon2, OpenSSL, ngtcp2 a través de
# nexo). Intentar compilarlos enteros para Windows rompería la compilación
# cruzada con cada módulo nuevo, así que hay dos niveles:
#
# 1. Todo `*_win.cpp` de src/ se compila siempre, solo hasta el objeto (sin
#    enlazar): basta con sus cabeceras, y un motor Win32 no puede pudrirse en
#    silencio aunque su módulo no enlace todavía para Windows.
# 2. Los módulos de TAVRO_MODULOS_WIN32 se compilan enteros (parte portable y
#    motor Win32) en `tavro-nucleo-win`, y sus pruebas se ejecutan bajo Wine.
#    Un módulo entra en la lista cuando su parte portable necesita solo la
#    biblioteca estándar, fmt (de solo cabeceras), Asio, BLAKE3 y las
#    bibliotecas de debajo (base, proto, tavro-windows, lindero, kit), y los módulos
#    que incluye están también en la lista. La lista es explícita a propósito:
#    un módulo nuevo no rompe la compilación cruzada por entrar solo. (main y
#    redes compilan hoy, pero van a necesitar identidad y nexo: solo sus
#    motores.)
set(TAVRO_MODULOS_WIN32 consola registro auditoria)
# Módulos de la lista cuyas pruebas aún suponen Linux: se compilan enteros,
# pero sus pruebas no se ejecutan bajo Wine. (registro ya no: los permisos
# POSIX se miran en una prueba *_linux.cpp, y el enlace simbólico y la cuenta
# de handles se saltan nombrando la facilidad cuando Wine no la tiene.)
set(TAVRO_PRUEBAS_WIN32_PENDIENTES)

set(_raiz ${CMAKE_SOURCE_DIR}/src)
set(_dependencias tavro-base tavro-proto tavro-windows lindero tavro_fmt tavro_asio tavro_blake3)
if(TARGET tavro-kit)
  list(APPEND _dependencias tavro-kit)
endif()

file(GLOB_RECURSE _motores CONFIGURE_DEPENDS ${_raiz}/*_win.cpp)
list(FILTER _motores EXCLUDE REGEX "/(pruebas|bancos|fuzz)/")

set(_enteros)
foreach(_m IN LISTS TAVRO_MODULOS_WIN32)
  if(NOT IS_DIRECTORY ${_raiz}/${_m})
    message(WARNING "TAVRO_MODULOS_WIN32 nombra ${_m}, que no está en src/")
    continue()
  endif()
  list(APPEND _enteros ${_raiz}/${_m})
  # Sus motores ya van en la biblioteca entera.
  set(_resto)
  foreach(_f IN LISTS _motores)
    string(FIND "${_f}" "${_raiz}/${_m}/" _pos)
    if(NOT _pos EQUAL 0)
      list(APPEND _resto ${_f})
    endif()
  endforeach()
  set(_motores ${_resto})
endforeach()

if(_enteros)
  tavro_fuentes(_fuentes ${_enteros})
  # El `main` del programa no va en la biblioteca: las pruebas traen el suyo.
  list(FILTER _fuentes EXCLUDE REGEX "/main/main\\.cpp$")
  add_library(tavro-nucleo-win STATIC ${_fuentes})
  target_include_directories(tavro-nucleo-win PUBLIC ${_raiz})
  target_link_libraries(tavro-nucleo-win PUBLIC ${_dependencias} PRIVATE tavro_opciones)
  foreach(_d IN LISTS _enteros)
    get_filename_component(_n ${_d} NAME)
    if(NOT _n IN_LIST TAVRO_PRUEBAS_WIN32_PENDIENTES)
      tavro_pruebas(pruebas-${_n} ${_d}/pruebas tavro-nucleo-win)
    endif()
  endforeach()
endif()

if(_motores)
  add_library(tavro-motores-win OBJECT ${_motores})
  target_include_directories(tavro-motores-win PRIVATE ${_raiz})
  target_link_libraries(tavro-motores-win PRIVATE ${_dependencias} tavro_opciones)
endif()
