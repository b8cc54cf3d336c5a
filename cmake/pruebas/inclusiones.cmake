# La regla de tavro_modulo sobre las inclusiones, de verdad: un proyecto
# pequeño con tres módulos en fila (hoja, medio con DEPENDE hoja, arriba con
# DEPENDE medio) sobre una biblioteca con sus cabeceras (abajo). Las cabeceras
# de hoja y de abajo llegan al compilador de arriba por el DEPENDE de medio,
# así que sin la comprobación esas inclusiones compilarían; con ella la
# compilación falla y dice qué archivo incluye qué.
#
#   cmake -DTAVRO_CMAKE=<cmake/> -DCARPETA=<trabajo> -DGENERADOR=Ninja
#         -DCOMPILADOR=<c++> -P inclusiones.cmake

cmake_minimum_required(VERSION 3.25)

foreach(v TAVRO_CMAKE CARPETA GENERADOR COMPILADOR)
  if(NOT DEFINED ${v})
    message(FATAL_ERROR "inclusiones: falta ${v}")
  endif()
endforeach()

# Escribe el proyecto con `inclusion` como la cabecera de más que incluye
# arriba/arriba.cpp (vacía: ninguna), lo configura y lo compila. Deja en
# `codigo` el resultado y en `salida` lo que dijeron la configuración y la
# compilación.
function(compilar caso inclusion)
  set(fuente ${CARPETA}/${caso}/fuente)
  set(compilacion ${CARPETA}/${caso}/compilacion)
  file(REMOVE_RECURSE ${CARPETA}/${caso})
  file(WRITE ${fuente}/CMakeLists.txt [=[
cmake_minimum_required(VERSION 3.25)
project(inclusiones LANGUAGES CXX)
set(TAVRO_PRUEBAS OFF)
list(APPEND CMAKE_MODULE_PATH ${TAVRO_CMAKE})
include(tavro)
add_library(abajo STATIC abajo/src/abajo.cpp)
target_include_directories(abajo PUBLIC abajo/include)
tavro_cabeceras(abajo abajo)
tavro_modulo(hoja CAPA 0 DEPENDE abajo)
tavro_modulo(medio CAPA 1 DEPENDE hoja)
tavro_modulo(arriba CAPA 2 DEPENDE medio)
]=])
  file(WRITE ${fuente}/abajo/include/abajo/abajo.hpp "#pragma once\nint abajo();\n")
  file(WRITE ${fuente}/abajo/src/abajo.cpp "#include \"abajo/abajo.hpp\"\nint abajo() { return 1; }\n")
  file(WRITE ${fuente}/hoja/hoja.hpp "#pragma once\n#include \"abajo/abajo.hpp\"\ninline int hoja() { return abajo() + 1; }\n")
  file(WRITE ${fuente}/hoja/hoja.cpp "#include \"hoja/hoja.hpp\"\nint usar_hoja() { return hoja(); }\n")
  file(WRITE ${fuente}/medio/medio.hpp "#pragma once\n#include \"hoja/hoja.hpp\"\ninline int medio() { return hoja() + 1; }\n")
  file(WRITE ${fuente}/medio/medio.cpp "#include \"medio/medio.hpp\"\nint usar_medio() { return medio(); }\n")
  set(mas "")
  if(NOT inclusion STREQUAL "")
    set(mas "#include \"${inclusion}\"\n")
  endif()
  file(WRITE ${fuente}/arriba/arriba.cpp "#include \"medio/medio.hpp\"\n${mas}int arriba() { return medio() + 1; }\n")

  execute_process(
    COMMAND ${CMAKE_COMMAND} -S ${fuente} -B ${compilacion} -G ${GENERADOR} -DCMAKE_CXX_COMPILER=${COMPILADOR}
            -DTAVRO_CMAKE=${TAVRO_CMAKE}
    RESULT_VARIABLE r OUTPUT_VARIABLE o ERROR_VARIABLE e)
  if(NOT r EQUAL 0)
    message(FATAL_ERROR "${caso}: el proyecto de prueba no configura:\n${o}${e}")
  endif()
  execute_process(COMMAND ${CMAKE_COMMAND} --build ${compilacion} RESULT_VARIABLE r OUTPUT_VARIABLE o ERROR_VARIABLE e)
  set(codigo ${r} PARENT_SCOPE)
  set(salida "${o}${e}" PARENT_SCOPE)
endfunction()

# Lo declarado compila: si no, los casos que fallan no probarían nada.
compilar(declarado "")
if(NOT codigo EQUAL 0)
  message(FATAL_ERROR "declarado: lo que arriba nombra no compila:\n${salida}")
endif()

# Lo que solo llega por el DEPENDE de un módulo declarado no se puede incluir.
set(casos
  "por_dependencia_publica|hoja/hoja.hpp|\"hoja/hoja.hpp\" es de hoja, que arriba no declara"
  "biblioteca_de_debajo|abajo/abajo.hpp|\"abajo/abajo.hpp\" es de abajo, que arriba no declara")
foreach(c IN LISTS casos)
  string(REPLACE "|" ";" c "${c}")
  list(GET c 0 caso)
  list(GET c 1 inclusion)
  list(GET c 2 esperado)
  compilar(${caso} ${inclusion})
  if(codigo EQUAL 0)
    message(FATAL_ERROR "${caso}: incluir ${inclusion} sin declararlo compiló:\n${salida}")
  endif()
  string(FIND "${salida}" "${esperado}" donde)
  if(donde EQUAL -1)
    message(FATAL_ERROR "${caso}: la compilación falló, pero no por la inclusión («${esperado}»):\n${salida}")
  endif()
endforeach()
message(STATUS "las inclusiones no declaradas no compilan")
