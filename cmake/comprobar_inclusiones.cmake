# Las inclusiones de un módulo (o de sus pruebas) solo nombran cabeceras de
# lo que declara. Lo lanza la compilación antes de compilar el módulo
# (tavro_modulo), así que una inclusión de un módulo no declarado, también la
# que compilaría porque un módulo declarado lo expone a su vez, hace fallar la
# compilación con el nombre del archivo y de lo que falta.
#
#   cmake -DMODULO=nombre -DPERMITIDOS=a,b -DPROPIETARIOS=archivo
#         -DARCHIVOS=x.cpp,y.hpp -DSELLO=archivo -P comprobar_inclusiones.cmake
#
# PROPIETARIOS tiene una línea «prefijo=objetivo» por cada carpeta de
# inclusión conocida: la de cada módulo de src/ («tunel/red=tunel/red») y las
# de las bibliotecas de debajo («kit=tavro-kit»). Una inclusión es del
# prefijo más largo con el que empieza; lo que no empieza por ninguno (la
# biblioteca estándar, Asio, fmt, las cabeceras del sistema) no se mira.

cmake_minimum_required(VERSION 3.25)

foreach(v MODULO PERMITIDOS PROPIETARIOS ARCHIVOS SELLO)
  if(NOT DEFINED ${v})
    message(FATAL_ERROR "comprobar_inclusiones: falta ${v}")
  endif()
endforeach()
string(REPLACE "," ";" permitidos "${PERMITIDOS}")
string(REPLACE "," ";" archivos "${ARCHIVOS}")

file(STRINGS ${PROPIETARIOS} lineas)
foreach(l IN LISTS lineas)
  string(FIND "${l}" "=" igual)
  string(SUBSTRING "${l}" 0 ${igual} prefijo)
  math(EXPR desde "${igual} + 1")
  string(SUBSTRING "${l}" ${desde} -1 objetivo)
  set(dueno_${prefijo} ${objetivo})
endforeach()

set(faltas)
foreach(archivo IN LISTS archivos)
  file(STRINGS ${archivo} inclusiones REGEX "^[ \t]*#[ \t]*include[ \t]*[\"<]")
  foreach(i IN LISTS inclusiones)
    if(NOT i MATCHES "^[ \t]*#[ \t]*include[ \t]*[\"<]([^\">]+)[\">]")
      continue()
    endif()
    set(ruta ${CMAKE_MATCH_1})
    # Las carpetas de la ruta, de la más corta a la más larga, sin el archivo.
    string(REPLACE "/" ";" partes "${ruta}")
    list(POP_BACK partes)
    set(carpeta "")
    set(mejor "")
    foreach(parte IN LISTS partes)
      if(carpeta STREQUAL "")
        set(carpeta ${parte})
      else()
        string(APPEND carpeta "/${parte}")
      endif()
      if(DEFINED dueno_${carpeta})
        set(mejor ${carpeta})
      endif()
    endforeach()
    if(mejor STREQUAL "")
      continue()
    endif()
    set(dueno ${dueno_${mejor}})
    if(NOT dueno IN_LIST permitidos)
      list(APPEND faltas "  ${archivo}: \"${ruta}\" es de ${dueno}, que ${MODULO} no declara")
    endif()
  endforeach()
endforeach()

if(faltas)
  list(JOIN faltas "\n" texto)
  message(FATAL_ERROR "inclusión de un módulo no declarado en ${MODULO}:\n${texto}\n"
    "Nómbralo en su tavro_modulo (DEPENDE si lo usan sus cabeceras, PRIVADO si solo sus fuentes, PRUEBAS si solo sus pruebas).")
endif()
file(WRITE ${SELLO} "")
