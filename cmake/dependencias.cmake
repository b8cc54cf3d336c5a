# Dependencias: paquetes de Debian y las bibliotecas que `scripts/preparar`
# compila en TAVRO_DEPS. Nada se descarga al configurar ni al compilar.

find_package(PkgConfig REQUIRED)

# fmt y Asio son de solo cabeceras (fmt en modo FMT_HEADER_ONLY al compilar
# para Windows). En la compilación cruzada se exponen solo esas carpetas,
# nunca /usr/include entero.
if(TAVRO_WINDOWS)
  set(_incl ${CMAKE_BINARY_DIR}/incluidos-cruzados)
  file(MAKE_DIRECTORY ${_incl})
  foreach(_d fmt asio)
    if(NOT EXISTS ${_incl}/${_d})
      file(CREATE_LINK /usr/include/${_d} ${_incl}/${_d} SYMBOLIC)
    endif()
  endforeach()
  if(NOT EXISTS ${_incl}/asio.hpp)
    file(CREATE_LINK /usr/include/asio.hpp ${_incl}/asio.hpp SYMBOLIC)
  endif()
  add_library(tavro_fmt INTERFACE)
  target_include_directories(tavro_fmt SYSTEM INTERFACE ${_incl})
  target_compile_definitions(tavro_fmt INTERFACE FMT_HEADER_ONLY)
  add_library(tavro_asio INTERFACE)
  target_include_directories(tavro_asio SYSTEM INTERFACE ${_incl})
  target_compile_definitions(tavro_asio INTERFACE ASIO_STANDALONE ASIO_NO_DEPRECATED)
  target_link_libraries(tavro_asio INTERFACE ws2_32 mswsock)
else()
  find_package(fmt REQUIRED)
  add_library(tavro_fmt INTERFACE)
  target_link_libraries(tavro_fmt INTERFACE fmt::fmt)
  find_package(Threads REQUIRED)
  add_library(tavro_asio INTERFACE)
  target_compile_definitions(tavro_asio INTERFACE ASIO_STANDALONE ASIO_NO_DEPRECATED)
  target_link_libraries(tavro_asio INTERFACE Threads::Threads)

  pkg_check_modules(SODIO REQUIRED IMPORTED_TARGET libsodium)
  pkg_check_modules(ARGON2 REQUIRED IMPORTED_TARGET libargon2)
  add_library(tavro_sodio INTERFACE)
  target_link_libraries(tavro_sodio INTERFACE PkgConfig::SODIO)
  add_library(tavro_argon2 INTERFACE)
  target_link_libraries(tavro_argon2 INTERFACE PkgConfig::ARGON2)
endif()

# BLAKE3: las fuentes C oficiales que instala librust-blake3-dev, compiladas
# aquí como biblioteca estática (solo la variante portable).
file(GLOB _blake3 /usr/share/cargo/registry/blake3-*/c/blake3.h)
if(_blake3)
  list(SORT _blake3 COMPARE NATURAL ORDER DESCENDING)
  list(GET _blake3 0 _blake3)
  get_filename_component(TAVRO_BLAKE3_FUENTES ${_blake3} DIRECTORY)
  add_library(tavro_blake3 STATIC
    ${TAVRO_BLAKE3_FUENTES}/blake3.c
    ${TAVRO_BLAKE3_FUENTES}/blake3_dispatch.c
    ${TAVRO_BLAKE3_FUENTES}/blake3_portable.c)
  target_compile_definitions(tavro_blake3 PRIVATE
    BLAKE3_NO_SSE2 BLAKE3_NO_SSE41 BLAKE3_NO_AVX2 BLAKE3_NO_AVX512 BLAKE3_USE_NEON=0)
  target_include_directories(tavro_blake3 SYSTEM PUBLIC ${TAVRO_BLAKE3_FUENTES})
  set_target_properties(tavro_blake3 PROPERTIES POSITION_INDEPENDENT_CODE ON)
else()
  message(FATAL_ERROR "faltan las fuentes C de BLAKE3 (paquete librust-blake3-dev): ejecuta scripts/preparar")
endif()

# La versión más nueva ya compilada por scripts/preparar (la que tiene .hecho).
function(_tavro_ultima salida patron)
  file(GLOB _hechos ${TAVRO_DEPS}/${patron}/.hecho)
  if(NOT _hechos)
    set(${salida} "" PARENT_SCOPE)
    return()
  endif()
  list(SORT _hechos COMPARE NATURAL ORDER DESCENDING)
  list(GET _hechos 0 _h)
  get_filename_component(_d ${_h} DIRECTORY)
  set(${salida} ${_d} PARENT_SCOPE)
endfunction()

# Las de Windows: las estáticas que scripts/preparar compila en cruzado en
# TAVRO_DEPS/mingw, cada una con las bibliotecas del sistema que usa.
if(TAVRO_WINDOWS)
  set(_raiz "mingw/")
else()
  set(_raiz "")
endif()
function(_tavro_dependencia salida patron nombre)
  _tavro_ultima(_d "${_raiz}${patron}")
  if(NOT _d)
    message(FATAL_ERROR "falta ${nombre} en ${TAVRO_DEPS}/${_raiz}: ejecuta scripts/preparar")
  endif()
  message(STATUS "${nombre}: ${_d}")
  set(${salida} ${_d} PARENT_SCOPE)
endfunction()

if(TAVRO_WINDOWS)
  # libsodium: SODIUM_STATIC, porque si no sus cabeceras declaran los
  # símbolos como importados de una DLL; advapi32, por RtlGenRandom, el
  # generador del sistema que usa.
  _tavro_dependencia(TAVRO_SODIO_MINGW "libsodium-*" "libsodium (mingw)")
  add_library(tavro_sodio_mingw STATIC IMPORTED GLOBAL)
  set_target_properties(tavro_sodio_mingw PROPERTIES
    IMPORTED_LOCATION ${TAVRO_SODIO_MINGW}/lib/libsodium.a
    INTERFACE_INCLUDE_DIRECTORIES ${TAVRO_SODIO_MINGW}/include
    INTERFACE_COMPILE_DEFINITIONS SODIUM_STATIC=1
    INTERFACE_LINK_LIBRARIES advapi32)
  add_library(tavro_sodio INTERFACE)
  target_link_libraries(tavro_sodio INTERFACE tavro_sodio_mingw)

  # Argon2: sus hilos son los de Win32 (_beginthreadex), sin más bibliotecas.
  _tavro_dependencia(TAVRO_ARGON2_MINGW "argon2-*" "Argon2 (mingw)")
  add_library(tavro_argon2_mingw STATIC IMPORTED GLOBAL)
  set_target_properties(tavro_argon2_mingw PROPERTIES
    IMPORTED_LOCATION ${TAVRO_ARGON2_MINGW}/lib/libargon2.a
    INTERFACE_INCLUDE_DIRECTORIES ${TAVRO_ARGON2_MINGW}/include)
  add_library(tavro_argon2 INTERFACE)
  target_link_libraries(tavro_argon2 INTERFACE tavro_argon2_mingw)

  # OpenSSL en Windows: Winsock, el almacén de certificados (crypt32), el
  # generador del sistema (bcrypt, advapi32) y user32 y gdi32, que su destino
  # mingw64 nombra.
  set(_sistema_crypto ws2_32 crypt32 bcrypt advapi32 user32 gdi32)
else()
  set(_sistema_crypto Threads::Threads ${CMAKE_DL_LIBS})
endif()

# OpenSSL >= 3.5 y ngtcp2 >= 1.12 con libngtcp2_crypto_ossl.
_tavro_dependencia(TAVRO_OPENSSL "openssl-*" "OpenSSL")
_tavro_dependencia(TAVRO_NGTCP2 "ngtcp2-*" "ngtcp2")
add_library(tavro_crypto STATIC IMPORTED GLOBAL)
set_target_properties(tavro_crypto PROPERTIES
  IMPORTED_LOCATION ${TAVRO_OPENSSL}/lib/libcrypto.a
  INTERFACE_INCLUDE_DIRECTORIES ${TAVRO_OPENSSL}/include
  INTERFACE_LINK_LIBRARIES "${_sistema_crypto}")
add_library(tavro_ssl STATIC IMPORTED GLOBAL)
set_target_properties(tavro_ssl PROPERTIES
  IMPORTED_LOCATION ${TAVRO_OPENSSL}/lib/libssl.a
  INTERFACE_LINK_LIBRARIES tavro_crypto)
add_library(tavro_ngtcp2 STATIC IMPORTED GLOBAL)
set_target_properties(tavro_ngtcp2 PROPERTIES
  IMPORTED_LOCATION ${TAVRO_NGTCP2}/lib/libngtcp2.a
  INTERFACE_INCLUDE_DIRECTORIES ${TAVRO_NGTCP2}/include
  INTERFACE_COMPILE_DEFINITIONS NGTCP2_STATICLIB)
if(TAVRO_WINDOWS)
  set_property(TARGET tavro_ngtcp2 APPEND PROPERTY INTERFACE_LINK_LIBRARIES ws2_32)
endif()
add_library(tavro_ngtcp2_ossl STATIC IMPORTED GLOBAL)
set_target_properties(tavro_ngtcp2_ossl PROPERTIES
  IMPORTED_LOCATION ${TAVRO_NGTCP2}/lib/libngtcp2_crypto_ossl.a
  INTERFACE_LINK_LIBRARIES "tavro_ngtcp2;tavro_ssl")

# GoogleTest: en Linux el del sistema; para Windows se compila en cruzado
# desde las fuentes que trae el paquete googletest (/usr/src/googletest). El
# `main` no es gtest_main sino el de apoyo-pruebas (registro de resultados).
if(TAVRO_PRUEBAS)
  if(TAVRO_WINDOWS)
    if(NOT EXISTS /usr/src/googletest/CMakeLists.txt)
      message(FATAL_ERROR "faltan las fuentes de GoogleTest (paquete googletest): ejecuta scripts/preparar")
    endif()
    set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
    set(BUILD_GMOCK ON CACHE BOOL "" FORCE)
    # mingw-w64 usa los hilos de Win32 de GoogleTest, no pthreads.
    set(gtest_disable_pthreads ON CACHE BOOL "" FORCE)
    add_subdirectory(/usr/src/googletest ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL SYSTEM)
  else()
    find_package(GTest REQUIRED)
  endif()
  add_library(tavro_gtest INTERFACE)
  target_link_libraries(tavro_gtest INTERFACE tavro-apoyo-pruebas GTest::gtest GTest::gmock)
endif()
if(TAVRO_BANCOS)
  find_package(benchmark REQUIRED)
endif()
