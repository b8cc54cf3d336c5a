# Pruebas de la compilación cruzada bajo Wine.
#
# Cada ejecutable de pruebas es un solo caso de CTest que corre entero bajo
# wine64: arrancar un proceso de Wine cuesta, y gtest_discover_tests bajo el
# emulador lanzaría uno para listar y otro por caso. Los casos de un mismo
# ejecutable van en serie dentro de su proceso; los ejecutables, en paralelo.
# El detalle por caso (y los motivos de las omisiones) lo deja el `main` de
# apoyo-pruebas en TAVRO_RESULTADOS_WINE, y scripts/resumen-pruebas lo suma.
#
# El emulador es un guion generado aquí que fija un WINEPREFIX privado dentro
# de la carpeta de compilación, sin depuración, sin mono ni gecko (ni sus
# preguntas) y sin pantalla: CI corre como root y sin X.

if(NOT CMAKE_CROSSCOMPILING)
  return()  # compilación nativa en Windows: las pruebas corren tal cual
endif()
if(NOT TAVRO_WINE OR NOT TAVRO_WINESERVER)
  message(FATAL_ERROR "las pruebas de Windows necesitan wine64 (paquete wine64): ejecuta scripts/preparar")
endif()

set(TAVRO_CARPETA_WINE ${CMAKE_BINARY_DIR}/wine)
set(TAVRO_WINEPREFIX ${TAVRO_CARPETA_WINE}/prefijo)
set(TAVRO_RESULTADOS_WINE ${TAVRO_CARPETA_WINE}/resultados)
set(TAVRO_WINE_PROGRAMA ${TAVRO_WINE})
configure_file(${CMAKE_SOURCE_DIR}/cmake/plantillas/wine.sh.in ${TAVRO_CARPETA_WINE}/ejecutar
  @ONLY FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
set(TAVRO_WINE_PROGRAMA ${TAVRO_WINESERVER})
configure_file(${CMAKE_SOURCE_DIR}/cmake/plantillas/wine.sh.in ${TAVRO_CARPETA_WINE}/servidor
  @ONLY FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
set(CMAKE_CROSSCOMPILING_EMULATOR ${TAVRO_CARPETA_WINE}/ejecutar)

# Wine ve la raíz de Linux como la unidad Z: (así la deja wineboot): una ruta
# de la compilación que una prueba abre o lanza lleva esa unidad delante.
set(TAVRO_UNIDAD_WINE "Z:")
set(TAVRO_RESULTADOS_WINE_WIN "${TAVRO_UNIDAD_WINE}${TAVRO_RESULTADOS_WINE}")

# Registra un ejecutable de pruebas de Windows en CTest.
function(tavro_prueba_wine nombre)
  add_test(NAME ${nombre} COMMAND ${nombre})
  set_tests_properties(${nombre} PROPERTIES
    TIMEOUT 300
    LABELS wine
    ENVIRONMENT "TAVRO_BAJO_WINE=1;TAVRO_RESULTADOS_PRUEBAS=${TAVRO_RESULTADOS_WINE_WIN}")
endfunction()
