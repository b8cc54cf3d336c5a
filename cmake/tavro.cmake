# Funciones comunes de la compilación de Tavro.

set(TAVRO_CMAKE ${CMAKE_CURRENT_LIST_DIR})

if(CMAKE_SYSTEM_NAME STREQUAL "Windows")
  set(TAVRO_WINDOWS ON)
  set(TAVRO_SUFIJO_OMITIDO "_linux")
else()
  set(TAVRO_WINDOWS OFF)
  set(TAVRO_SUFIJO_OMITIDO "_win")
endif()

add_library(tavro_opciones INTERFACE)
target_compile_options(tavro_opciones INTERFACE
  $<$<COMPILE_LANGUAGE:CXX>:-Wall -Wextra -Wpedantic -Wnon-virtual-dtor>
  $<$<COMPILE_LANGUAGE:C>:-Wall -Wextra>)
if(TAVRO_ERRORES_ESTRICTOS)
  target_compile_options(tavro_opciones INTERFACE -Werror)
endif()
if(TAVRO_SANITIZAR)
  target_compile_options(tavro_opciones INTERFACE -fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  target_link_options(tavro_opciones INTERFACE -fsanitize=address,undefined)
endif()
# Con TAVRO_FUZZ todo se instrumenta para libFuzzer; el enlace con el motor
# lo pide solo cada objetivo.
if(TAVRO_FUZZ)
  target_compile_options(tavro_opciones INTERFACE -fsanitize=fuzzer-no-link,address,undefined
    -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  target_link_options(tavro_opciones INTERFACE -fsanitize=address,undefined)
endif()
if(TAVRO_WINDOWS)
  target_compile_definitions(tavro_opciones INTERFACE UNICODE _UNICODE WIN32_LEAN_AND_MEAN NOMINMAX _WIN32_WINNT=0x0A00)
  target_link_options(tavro_opciones INTERFACE -static)
  # GCC 12 da falsos positivos de flujo (límites, solapes) dentro de
  # std::string y std::vector al optimizar; en la compilación cruzada no
  # dejan compilar código correcto. Los demás avisos siguen siendo errores.
  target_compile_options(tavro_opciones INTERFACE
    $<$<COMPILE_LANGUAGE:CXX>:-Wno-array-bounds -Wno-restrict -Wno-stringop-overflow -Wno-stringop-overread>)
endif()
if(TAVRO_WINDOWS AND TAVRO_PRUEBAS)
  include(wine)
endif()

# Fuentes de una carpeta para la plataforma de destino: se omiten las del
# otro sistema (`*_win.cpp` en Linux, `*_linux.cpp` en Windows) y los modelos
# en memoria (`*_modelo.cpp`), que solo enlazan las pruebas.
function(tavro_fuentes salida)
  _tavro_fuentes_de(todas ${ARGN})
  list(FILTER todas EXCLUDE REGEX "_modelo\\.cpp$")
  set(${salida} ${todas} PARENT_SCOPE)
endfunction()

# Los modelos en memoria (`*_modelo.cpp`) de una carpeta: van en una
# biblioteca aparte que solo enlazan las pruebas, así que el programa no
# tiene ningún símbolo de ellos.
function(tavro_modelos salida)
  _tavro_fuentes_de(todas ${ARGN})
  list(FILTER todas INCLUDE REGEX "_modelo\\.cpp$")
  set(${salida} ${todas} PARENT_SCOPE)
endfunction()

function(_tavro_fuentes_de salida)
  set(todas)
  foreach(carpeta IN LISTS ARGN)
    file(GLOB_RECURSE halladas CONFIGURE_DEPENDS ${carpeta}/*.cpp ${carpeta}/*.c)
    list(APPEND todas ${halladas})
  endforeach()
  list(FILTER todas EXCLUDE REGEX "${TAVRO_SUFIJO_OMITIDO}\\.cpp$")
  list(FILTER todas EXCLUDE REGEX "/(pruebas|bancos|fuzz)/")
  set(${salida} ${todas} PARENT_SCOPE)
endfunction()

# Un ejecutable de pruebas de GoogleTest con todos los .cpp de una carpeta
# `pruebas/` (sin los del otro sistema), registrado en CTest caso a caso; en
# la compilación cruzada, entero bajo Wine (cmake/wine.cmake). Tras los
# objetivos que enlaza, `EN_SERIE` y filtros de GoogleTest ("Suite.*"): los
# casos que miden cómo aguanta algo una carga (una lluvia de paquetes) y que,
# con otros catorce casos a la vez, medirían el reparto de la máquina. CTest
# los corre sin ningún otro al lado, y llevan la etiqueta «en-serie».
function(tavro_pruebas nombre carpeta)
  if(NOT TAVRO_PRUEBAS)
    return()
  endif()
  cmake_parse_arguments(PARSE_ARGV 2 arg "" "" "EN_SERIE")
  file(GLOB fuentes CONFIGURE_DEPENDS ${carpeta}/*.cpp)
  list(FILTER fuentes EXCLUDE REGEX "${TAVRO_SUFIJO_OMITIDO}\\.cpp$")
  if(NOT fuentes)
    return()
  endif()
  add_executable(${nombre} ${fuentes})
  target_link_libraries(${nombre} PRIVATE ${arg_UNPARSED_ARGUMENTS} tavro_gtest tavro_opciones)
  target_compile_definitions(${nombre} PRIVATE TAVRO_FUENTES="${CMAKE_SOURCE_DIR}")
  if(TAVRO_WINDOWS AND CMAKE_CROSSCOMPILING)
    tavro_prueba_wine(${nombre})
  elseif(arg_EN_SERIE)
    list(JOIN arg_EN_SERIE ":" en_serie)
    gtest_discover_tests(${nombre} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60
      TEST_FILTER "-${en_serie}" PROPERTIES TIMEOUT 300)
    gtest_discover_tests(${nombre} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60
      TEST_FILTER "${en_serie}" PROPERTIES TIMEOUT 300 RUN_SERIAL TRUE LABELS en-serie)
  else()
    gtest_discover_tests(${nombre} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60
      PROPERTIES TIMEOUT 300)
  endif()
endfunction()

# La carpeta de inclusión de una biblioteca de debajo de src/ (`kit` para
# "kit/x.hpp"): una inclusión que empieza por ella es de ese objetivo, y un
# módulo que la hace tiene que nombrarlo (tavro_modulo).
function(tavro_cabeceras objetivo prefijo)
  set_property(GLOBAL APPEND PROPERTY TAVRO_PROPIETARIOS "${prefijo}=${objetivo}")
endfunction()

# Un módulo de src/: una biblioteca con las fuentes de su carpeta (sin las
# del otro sistema) que nombra lo que usa y solo expone su propia carpeta.
# Sus cabeceras se incluyen como "modulo/x.hpp" desde una carpeta de la
# compilación que no tiene más que un enlace a la del módulo. Las de lo que
# otro módulo usa en sus cabeceras (su DEPENDE) llegan también a quien lo usa,
# porque el compilador las necesita; por eso, antes de compilar, la
# compilación mira las inclusiones de sus fuentes y de sus pruebas
# (cmake/comprobar_inclusiones.cmake) y falla si una es de un módulo o de una
# biblioteca (tavro_cabeceras) que el módulo no nombra.
#
#   tavro_modulo(redes CAPA 1 DEPENDE identidad tavro-base PRIVADO llave tavro_fmt)
#
# - CAPA: su fila en el orden de src/ (src/CMakeLists.txt). Un módulo solo
#   depende de módulos de su capa o de las de debajo, ya declarados: el grafo
#   no puede tener ciclos ni aristas hacia arriba.
# - DEPENDE: lo que usan sus cabeceras (lo ve también quien lo use).
#   PRIVADO: lo que solo usan sus fuentes. Un nombre de módulo ya declarado
#   es ese módulo; cualquier otro, un objetivo de CMake.
# - PRUEBAS: lo que además enlazan sus pruebas.
# - PROGRAMA: el módulo es ese ejecutable en vez de una biblioteca.
#
# Su objetivo es tavro-<módulo> (con "-" por "/"), y sus modelos en memoria,
# si los tiene, tavro-<módulo>-modelos; sus pruebas, los .cpp de su carpeta
# pruebas/, son el ejecutable pruebas-<módulo>, que ve lo mismo que el módulo
# y enlaza sus modelos. En la compilación cruzada solo para Windows el módulo
# compila entero si todo lo que nombra existe allí; si no, solo sus motores
# (cmake/src_windows.cmake).
function(tavro_modulo nombre)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "CAPA;PROGRAMA" "DEPENDE;PRIVADO;PRUEBAS")
  if(arg_UNPARSED_ARGUMENTS OR NOT DEFINED arg_CAPA)
    message(FATAL_ERROR "tavro_modulo(${nombre}): se espera CAPA n y luego DEPENDE, PRIVADO, PRUEBAS o PROGRAMA")
  endif()
  string(REPLACE "/" "-" id ${nombre})
  set(carpeta ${CMAKE_CURRENT_SOURCE_DIR}/${nombre})
  if(NOT IS_DIRECTORY ${carpeta})
    message(FATAL_ERROR "tavro_modulo(${nombre}): no existe ${carpeta}")
  endif()
  # Una carpeta de módulo no contiene otra: sus fuentes serían de los dos.
  get_property(declarados GLOBAL PROPERTY TAVRO_MODULOS)
  foreach(otro IN LISTS declarados)
    if("${nombre}/" MATCHES "^${otro}/" OR "${otro}/" MATCHES "^${nombre}/")
      message(FATAL_ERROR "tavro_modulo(${nombre}): su carpeta y la del módulo ${otro} se contienen")
    endif()
  endforeach()

  # Lo que nombra: los módulos, ya declarados y no de una capa más alta.
  foreach(tipo DEPENDE PRIVADO PRUEBAS)
    set(resueltos_${tipo})
    foreach(d IN LISTS arg_${tipo})
      get_property(capa GLOBAL PROPERTY TAVRO_MODULO_${d}_CAPA)
      if(NOT "${capa}" STREQUAL "")
        if(capa GREATER arg_CAPA)
          message(FATAL_ERROR "tavro_modulo(${nombre}): la capa ${arg_CAPA} no puede usar ${d}, de la capa ${capa}")
        endif()
        string(REPLACE "/" "-" d_id ${d})
        list(APPEND resueltos_${tipo} tavro-${d_id})
      else()
        list(APPEND resueltos_${tipo} ${d})
        set_property(GLOBAL APPEND PROPERTY TAVRO_MODULO_${nombre}_EXTERNOS ${d})
      endif()
    endforeach()
  endforeach()

  # La carpeta de inclusión: solo un enlace a la carpeta del módulo.
  set(incluye ${CMAKE_BINARY_DIR}/modulos/${id})
  set(enlace ${incluye}/${nombre})
  get_filename_component(padre ${enlace} DIRECTORY)
  file(MAKE_DIRECTORY ${padre})
  if(IS_SYMLINK ${enlace})
    file(READ_SYMLINK ${enlace} actual)
    if(NOT actual STREQUAL carpeta)
      file(REMOVE ${enlace})
    endif()
  endif()
  if(NOT IS_SYMLINK ${enlace})
    file(CREATE_LINK ${carpeta} ${enlace} SYMBOLIC)
  endif()

  if(NOT declarados)
    cmake_language(DEFER DIRECTORY ${CMAKE_SOURCE_DIR} CALL _tavro_comprobar_modulos)
  endif()
  set_property(GLOBAL APPEND PROPERTY TAVRO_MODULOS ${nombre})
  set_property(GLOBAL PROPERTY TAVRO_MODULO_${nombre}_CAPA ${arg_CAPA})
  set_property(GLOBAL PROPERTY TAVRO_MODULO_${nombre}_INCLUYE ${incluye})
  set_property(GLOBAL PROPERTY TAVRO_MODULO_${nombre}_DEPENDE ${resueltos_DEPENDE})
  set_property(GLOBAL PROPERTY TAVRO_OBJETIVO_tavro-${id}_MODULO ${nombre})

  set_property(GLOBAL APPEND PROPERTY TAVRO_PROPIETARIOS "${nombre}=${nombre}")

  tavro_fuentes(fuentes ${carpeta})
  if(TAVRO_SOLO_WINDOWS)
    tavro_faltan_en_windows(faltan ${resueltos_DEPENDE} ${resueltos_PRIVADO})
    if(faltan)
      string(REPLACE ";" ", " faltan "${faltan}")
      if(arg_PROGRAMA)
        message(FATAL_ERROR "${arg_PROGRAMA}.exe no se puede enlazar para Windows: al módulo ${nombre} le falta ${faltan}")
      endif()
      message(WARNING "el módulo ${nombre} no compila entero para Windows (falta ${faltan}): solo sus motores")
      tavro_motores_windows(${nombre} "${fuentes}" ${resueltos_DEPENDE} ${resueltos_PRIVADO})
      return()
    endif()
  endif()

  if(arg_PROGRAMA)
    add_executable(${arg_PROGRAMA} ${fuentes})
    set(objetivo ${arg_PROGRAMA})
    target_include_directories(${objetivo} PRIVATE ${incluye})
    target_link_libraries(${objetivo} PRIVATE ${resueltos_DEPENDE} ${resueltos_PRIVADO} tavro_opciones)
    set(para_pruebas ${resueltos_DEPENDE} ${resueltos_PRIVADO})
  else()
    set(objetivo tavro-${id})
    add_library(${objetivo} STATIC ${fuentes})
    target_include_directories(${objetivo} PUBLIC ${incluye})
    target_link_libraries(${objetivo} PUBLIC ${resueltos_DEPENDE} PRIVATE ${resueltos_PRIVADO} tavro_opciones)
    set(para_pruebas ${objetivo} ${resueltos_PRIVADO})
    tavro_modelos(modelos ${carpeta})
    if(modelos)
      add_library(${objetivo}-modelos STATIC ${modelos})
      target_link_libraries(${objetivo}-modelos PUBLIC ${objetivo} PRIVATE ${resueltos_PRIVADO} tavro_opciones)
      list(APPEND para_pruebas ${objetivo}-modelos)
    endif()
  endif()
  _tavro_vigilar_inclusiones(${nombre} ${objetivo} fuentes "${nombre};${arg_DEPENDE};${arg_PRIVADO}")
  if(TAVRO_SOLO_WINDOWS AND nombre IN_LIST TAVRO_PRUEBAS_WIN32_PENDIENTES)
    return()
  endif()
  tavro_pruebas(pruebas-${id} ${carpeta}/pruebas ${para_pruebas} ${resueltos_PRUEBAS})
  if(TARGET pruebas-${id})
    target_include_directories(pruebas-${id} PRIVATE ${incluye})
    _tavro_vigilar_inclusiones(${nombre} pruebas-${id} pruebas
      "${nombre};${arg_DEPENDE};${arg_PRIVADO};${arg_PRUEBAS}")
  endif()
endfunction()

# Antes de compilar `objetivo`, las inclusiones de los archivos del módulo
# (`fuentes`: los de su carpeta sin pruebas/, bancos/ ni fuzz/, de los dos
# sistemas; `pruebas`: los de su carpeta pruebas/) solo pueden ser de lo que
# `permitidos` nombra. Se vuelve a mirar cuando cambia uno de esos archivos o
# la lista de carpetas de inclusión.
function(_tavro_vigilar_inclusiones nombre objetivo alcance permitidos)
  set(carpeta ${CMAKE_CURRENT_SOURCE_DIR}/${nombre})
  if(alcance STREQUAL "fuentes")
    file(GLOB_RECURSE archivos CONFIGURE_DEPENDS
      ${carpeta}/*.cpp ${carpeta}/*.c ${carpeta}/*.hpp ${carpeta}/*.h)
    list(FILTER archivos EXCLUDE REGEX "^${carpeta}/(.*/)?(pruebas|bancos|fuzz)/")
  else()
    file(GLOB archivos CONFIGURE_DEPENDS
      ${carpeta}/pruebas/*.cpp ${carpeta}/pruebas/*.c ${carpeta}/pruebas/*.hpp ${carpeta}/pruebas/*.h)
  endif()
  if(NOT archivos)
    return()
  endif()
  string(REPLACE "/" "-" id ${nombre})
  set(sello ${CMAKE_BINARY_DIR}/modulos/${id}.${alcance}.inclusiones)
  set(propietarios ${CMAKE_BINARY_DIR}/modulos/propietarios.txt)
  list(REMOVE_ITEM permitidos "")
  list(JOIN permitidos "," permitidos)
  list(JOIN archivos "," lista)
  add_custom_command(OUTPUT ${sello}
    COMMAND ${CMAKE_COMMAND} -DMODULO=${nombre} -DPERMITIDOS=${permitidos} -DPROPIETARIOS=${propietarios}
            -DARCHIVOS=${lista} -DSELLO=${sello} -P ${TAVRO_CMAKE}/comprobar_inclusiones.cmake
    DEPENDS ${archivos} ${propietarios} ${TAVRO_CMAKE}/comprobar_inclusiones.cmake
    COMMENT "Inclusiones de ${nombre} (${alcance})"
    VERBATIM)
  add_custom_target(${objetivo}-inclusiones DEPENDS ${sello})
  add_dependencies(${objetivo} ${objetivo}-inclusiones)
endfunction()

# Al final de la configuración: lo que un módulo nombra sin ser un módulo de
# antes es un objetivo que existe, y no un módulo declarado después (que sería
# una arista hacia arriba o un ciclo). En la compilación solo para Windows lo
# que no existe ya lo avisó tavro_modulo, que compiló solo los motores.
function(_tavro_comprobar_modulos)
  # La lista de carpetas de inclusión que mira comprobar_inclusiones.cmake;
  # solo se reescribe si cambió, para no volver a mirar todos los módulos en
  # cada configuración.
  get_property(propietarios GLOBAL PROPERTY TAVRO_PROPIETARIOS)
  list(JOIN propietarios "\n" texto)
  file(WRITE ${CMAKE_BINARY_DIR}/modulos/propietarios.txt.nuevo "${texto}\n")
  configure_file(${CMAKE_BINARY_DIR}/modulos/propietarios.txt.nuevo ${CMAKE_BINARY_DIR}/modulos/propietarios.txt
    COPYONLY)
  get_property(modulos GLOBAL PROPERTY TAVRO_MODULOS)
  foreach(m IN LISTS modulos)
    get_property(externos GLOBAL PROPERTY TAVRO_MODULO_${m}_EXTERNOS)
    foreach(d IN LISTS externos)
      if(d IN_LIST modulos)
        message(FATAL_ERROR "el módulo ${m} usa ${d}, que se declara después: un módulo solo usa los de antes")
      elseif(NOT TARGET ${d} AND NOT TAVRO_SOLO_WINDOWS)
        message(FATAL_ERROR "el módulo ${m} usa ${d}, que no es un módulo ni un objetivo")
      endif()
    endforeach()
  endforeach()
endfunction()
