# Los módulos de src/ en la compilación cruzada solo para Windows.
#
# Cada módulo se declara igual que en Linux (`tavro_modulo`) y compila entero
# cuando todo lo que nombra existe en esta compilación: las bibliotecas de
# debajo, las dependencias cruzadas (libsodium, Argon2, OpenSSL, ngtcp2),
# nexo y los módulos que también compilan enteros. Entonces se compila como
# en Linux, parte portable y motor Win32, y sus pruebas corren bajo Wine. Un
# módulo nuevo entra así sin más; lo que solo existe en Linux (libmnl,
# nftables, seccomp) lo nombra solo la compilación de Linux.
#
# Si algo no existe, el módulo compila solo sus `*_win.cpp` hasta el objeto
# (sin enlazar), para que un motor Win32 no se pudra en silencio, y la
# configuración lo avisa con lo que falta. El programa no puede quedarse así:
# tavro.exe es el producto.

# Módulos enteros cuyas pruebas aún suponen Linux: se compilan, pero sus
# pruebas no se ejecutan bajo Wine. Hoy no queda ninguno.
set(TAVRO_PRUEBAS_WIN32_PENDIENTES)

# Lo que nombra el módulo y no existe como objetivo.
function(tavro_faltan_en_windows salida)
  set(faltan)
  foreach(d IN LISTS ARGN)
    if(NOT TARGET ${d})
      list(APPEND faltan ${d})
    endif()
  endforeach()
  set(${salida} ${faltan} PARENT_SCOPE)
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
