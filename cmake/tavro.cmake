# Funciones comunes de la compilación de Tavro.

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
# otro sistema (`*_win.cpp` en Linux, `*_linux.cpp` en Windows).
function(tavro_fuentes salida)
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
# la compilación cruzada, entero bajo Wine (cmake/wine.cmake).
function(tavro_pruebas nombre carpeta)
  if(NOT TAVRO_PRUEBAS)
    return()
  endif()
  file(GLOB fuentes CONFIGURE_DEPENDS ${carpeta}/*.cpp)
  list(FILTER fuentes EXCLUDE REGEX "${TAVRO_SUFIJO_OMITIDO}\\.cpp$")
  if(NOT fuentes)
    return()
  endif()
  add_executable(${nombre} ${fuentes})
  target_link_libraries(${nombre} PRIVATE ${ARGN} tavro_gtest tavro_opciones)
  target_compile_definitions(${nombre} PRIVATE TAVRO_FUENTES="${CMAKE_SOURCE_DIR}")
  if(TAVRO_WINDOWS AND CMAKE_CROSSCOMPILING)
    tavro_prueba_wine(${nombre})
  else()
    gtest_discover_tests(${nombre} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60
      PROPERTIES TIMEOUT 300)
  endif()
endfunction()
