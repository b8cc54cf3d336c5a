# Los módulos de src/ en la compilación cruzada solo para Windows.
#
# Muchos módulos necesitan bibliotecas que aquí solo existen para Linux
# (libsodium, Argon2, OpenSSL y ngtcp2 a través de nexo). Cada módulo se
# declara igual que en Linux (`tavro_modulo`), y de eso sale uno de dos
# niveles:
#
# 1. Entero: cuando todo lo que nombra existe en esta compilación (las
#    bibliotecas de debajo y módulos que también compilan enteros), el módulo
#    se compila como en Linux, parte portable y motor Win32, y sus pruebas se
#    ejecutan bajo Wine. Así entran hoy registro, consola y auditoria, y
#    entrará cada módulo en cuanto sus dependencias lo permitan.
# 2. Solo motores: si no, sus `*_win.cpp` se compilan hasta el objeto (sin
#    enlazar), con las cabeceras de lo que nombra: un motor Win32 no puede
#    pudrirse en silencio aunque su módulo no enlace todavía para Windows.

# Módulos enteros cuyas pruebas aún suponen Linux: se compilan, pero sus
# pruebas no se ejecutan bajo Wine. pasarela, nombres y politica esperan los
# textos de error de Linux y los dueños de archivo que Wine no guarda.
set(TAVRO_PRUEBAS_WIN32_PENDIENTES pasarela nombres politica)

# Verdadero si todo lo que nombra el módulo existe como objetivo.
function(tavro_modulo_entero_en_windows salida)
  set(entero TRUE)
  foreach(d IN LISTS ARGN)
    if(NOT TARGET ${d})
      set(entero FALSE)
    endif()
  endforeach()
  set(${salida} ${entero} PARENT_SCOPE)
endfunction()

# Los `*_win.cpp` de un módulo que no compila entero, hasta el objeto. Ven
# las cabeceras del módulo y de lo que nombra: de los objetivos que existen,
# lo que exponen; de los módulos que tampoco compilan enteros, su carpeta y,
# en cadena, lo que nombran sus cabeceras.
function(tavro_motores_windows nombre fuentes)
  set(motores ${fuentes})
  list(FILTER motores INCLUDE REGEX "_win\\.cpp$")
  if(NOT motores)
    return()
  endif()
  string(REPLACE "/" "-" id ${nombre})
  set(objetivo tavro-${id}-motores-win)
  add_library(${objetivo} OBJECT ${motores})
  get_property(incluye GLOBAL PROPERTY TAVRO_MODULO_${nombre}_INCLUYE)
  target_include_directories(${objetivo} PRIVATE ${incluye})
  target_link_libraries(${objetivo} PRIVATE tavro_opciones)
  set(pendientes ${ARGN})
  set(vistos)
  while(pendientes)
    list(POP_FRONT pendientes d)
    if(d IN_LIST vistos)
      continue()
    endif()
    list(APPEND vistos ${d})
    if(TARGET ${d})
      target_link_libraries(${objetivo} PRIVATE ${d})
      continue()
    endif()
    get_property(modulo GLOBAL PROPERTY TAVRO_OBJETIVO_${d}_MODULO)
    if(modulo)
      get_property(suyo GLOBAL PROPERTY TAVRO_MODULO_${modulo}_INCLUYE)
      get_property(suyas GLOBAL PROPERTY TAVRO_MODULO_${modulo}_DEPENDE)
      target_include_directories(${objetivo} PRIVATE ${suyo})
      list(APPEND pendientes ${suyas})
    endif()
    # Cualquier otro (libsodium, nexo…) no existe aquí: un motor que incluya
    # sus cabeceras no compila, y así se ve.
  endwhile()
endfunction()
