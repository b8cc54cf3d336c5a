# Dependencias del panel: la ventana (SDL2), el rasterizado (cairo sobre
# pixman), el texto (FreeType, HarfBuzz, ICU y, en Linux, fontconfig), el PNG
# del icono (libpng con zlib) y el SVG (nanosvg). En Linux son los paquetes
# de Debian, por pkg-config; para Windows, las estáticas que scripts/preparar
# compila en cruzado en TAVRO_DEPS/mingw. nanosvg está en el caché para los
# dos, y cmake/nanosvg.c compila su implementación.
#
# Objetivos que deja, los mismos en los dos sistemas:
#   tavro_sdl2, tavro_cairo, tavro_freetype, tavro_harfbuzz, tavro_icu,
#   tavro_fontconfig (vacío en Windows, donde las letras se leen de sus
#   carpetas con FreeType), tavro_dbus (libdbus, para el esquema de color que
#   da el portal del escritorio; vacío en Windows, donde se lee del
#   registro), tavro_png, tavro_nanosvg y tavro_presentacion (lo
#   del sistema que usa el búfer de la ventana: Xlib y MIT-SHM en Linux, GDI
#   en Windows).
#
# TAVRO_PANEL vale ON por omisión cuando todo está; pedido ON sin todo, la
# configuración falla diciendo qué falta.

set(_panel_faltan)

# nanosvg: sus dos cabeceras, tomadas por scripts/preparar del paquete fuente
# de SDL2_image. Solo el lector de memoria: sin HAVE_STDIO_H no hay
# nsvgParseFromFile, y el panel no abre archivos SVG por su nombre.
_tavro_ultima(_panel_nanosvg "nanosvg-*")
if(NOT _panel_nanosvg)
  list(APPEND _panel_faltan "nanosvg (${TAVRO_DEPS}/nanosvg-*)")
endif()

if(TAVRO_WINDOWS)
  # Una estática del caché de mingw con sus cabeceras; `carpetas` son las de
  # inclusión, relativas a su prefijo.
  function(_panel_mingw objetivo patron archivo carpetas)
    _tavro_ultima(_d "mingw/${patron}")
    if(NOT _d OR NOT EXISTS ${_d}/lib/${archivo})
      set(_panel_faltan ${_panel_faltan} "${patron} (${TAVRO_DEPS}/mingw)" PARENT_SCOPE)
      return()
    endif()
    set(_incl)
    foreach(_c IN LISTS carpetas)
      list(APPEND _incl ${_d}/${_c})
    endforeach()
    add_library(${objetivo} STATIC IMPORTED GLOBAL)
    set_target_properties(${objetivo} PROPERTIES
      IMPORTED_LOCATION ${_d}/lib/${archivo}
      INTERFACE_INCLUDE_DIRECTORIES "${_incl}")
    message(STATUS "${objetivo}: ${_d}")
  endfunction()

  _panel_mingw(tavro_zlib_mingw "zlib-*" libz.a "include")
  _panel_mingw(tavro_png_mingw "libpng-*" libpng16.a "include;include/libpng16")
  _panel_mingw(tavro_freetype_mingw "freetype-*" libfreetype.a "include/freetype2")
  _panel_mingw(tavro_harfbuzz_mingw "harfbuzz-*" libharfbuzz.a "include/harfbuzz")
  _panel_mingw(tavro_pixman_mingw "pixman-*" libpixman-1.a "include/pixman-1")
  _panel_mingw(tavro_cairo_mingw "cairo-*" libcairo.a "include/cairo")
  _panel_mingw(tavro_icuuc_mingw "icu-*" libsicuuc.a "include")
  _panel_mingw(tavro_icudt_mingw "icu-*" libsicudt.a "include")
  _panel_mingw(tavro_sdl2_mingw "sdl2-*" libSDL2.a "include;include/SDL2")
else()
  # pkg-config: sus objetivos importados ya dan las carpetas como del
  # sistema, así que los avisos de sus cabeceras no cuentan como errores.
  foreach(_m IN ITEMS
      "SDL2;sdl2" "CAIRO;cairo" "PIXMAN;pixman-1" "FREETYPE;freetype2" "HARFBUZZ;harfbuzz"
      "ICUUC;icu-uc" "FONTCONFIG;fontconfig" "PNG;libpng" "ZLIB;zlib" "X11;x11" "XEXT;xext"
      "DBUS;dbus-1")
    list(GET _m 0 _prefijo)
    list(GET _m 1 _modulo)
    pkg_check_modules(PANEL_${_prefijo} QUIET IMPORTED_TARGET ${_modulo})
    if(NOT PANEL_${_prefijo}_FOUND)
      list(APPEND _panel_faltan "${_modulo} (pkg-config)")
    endif()
  endforeach()
endif()

list(REMOVE_DUPLICATES _panel_faltan)
if(_panel_faltan)
  set(_panel_hallado OFF)
else()
  set(_panel_hallado ON)
endif()
option(TAVRO_PANEL "Compilar el panel, su kit de interfaz y su pintor" ${_panel_hallado})
if(NOT TAVRO_PANEL)
  if(_panel_faltan)
    string(REPLACE ";" ", " _f "${_panel_faltan}")
    message(STATUS "sin el panel: falta ${_f}")
  endif()
  return()
endif()
if(_panel_faltan)
  string(REPLACE ";" ", " _f "${_panel_faltan}")
  message(FATAL_ERROR "TAVRO_PANEL=ON, pero falta ${_f}: ejecuta scripts/preparar")
endif()

foreach(_o IN ITEMS tavro_sdl2 tavro_cairo tavro_freetype tavro_harfbuzz tavro_icu
    tavro_fontconfig tavro_dbus tavro_png tavro_presentacion)
  add_library(${_o} INTERFACE)
endforeach()

if(TAVRO_WINDOWS)
  # Lo que cada estática pide del sistema o de las otras. Las cabeceras de
  # cairo, ICU y SDL declaran sus funciones como importadas de una DLL salvo
  # que se diga que la compilación es estática. cairo se compila con
  # _FORTIFY_SOURCE (lo pone su configure), que en mingw vive en libssp.
  set_property(TARGET tavro_png_mingw PROPERTY INTERFACE_LINK_LIBRARIES tavro_zlib_mingw)
  set_property(TARGET tavro_freetype_mingw PROPERTY INTERFACE_LINK_LIBRARIES tavro_png_mingw)
  set_property(TARGET tavro_harfbuzz_mingw PROPERTY INTERFACE_LINK_LIBRARIES tavro_freetype_mingw)
  set_property(TARGET tavro_pixman_mingw PROPERTY INTERFACE_LINK_LIBRARIES pthread)
  set_target_properties(tavro_cairo_mingw PROPERTIES
    INTERFACE_COMPILE_DEFINITIONS CAIRO_WIN32_STATIC_BUILD
    INTERFACE_LINK_LIBRARIES "tavro_pixman_mingw;tavro_freetype_mingw;tavro_png_mingw;gdi32;msimg32;user32;ssp")
  set_target_properties(tavro_icuuc_mingw PROPERTIES
    INTERFACE_COMPILE_DEFINITIONS U_STATIC_IMPLEMENTATION
    INTERFACE_LINK_LIBRARIES "tavro_icudt_mingw;advapi32")
  # SDL2 sin SDL2main: el programa da su propia entrada (SDL_MAIN_HANDLED).
  # Las del sistema son las que nombra su sdl2.pc.
  set_target_properties(tavro_sdl2_mingw PROPERTIES
    INTERFACE_COMPILE_DEFINITIONS SDL_MAIN_HANDLED
    INTERFACE_LINK_LIBRARIES
      "m;user32;gdi32;winmm;imm32;ole32;oleaut32;version;uuid;advapi32;setupapi;shell32")

  target_link_libraries(tavro_sdl2 INTERFACE tavro_sdl2_mingw)
  target_link_libraries(tavro_cairo INTERFACE tavro_cairo_mingw)
  target_link_libraries(tavro_freetype INTERFACE tavro_freetype_mingw)
  target_link_libraries(tavro_harfbuzz INTERFACE tavro_harfbuzz_mingw)
  target_link_libraries(tavro_icu INTERFACE tavro_icuuc_mingw)
  target_link_libraries(tavro_png INTERFACE tavro_png_mingw)
  target_link_libraries(tavro_presentacion INTERFACE gdi32 user32)
else()
  target_link_libraries(tavro_sdl2 INTERFACE PkgConfig::PANEL_SDL2)
  target_link_libraries(tavro_cairo INTERFACE PkgConfig::PANEL_CAIRO PkgConfig::PANEL_PIXMAN)
  target_link_libraries(tavro_freetype INTERFACE PkgConfig::PANEL_FREETYPE)
  target_link_libraries(tavro_harfbuzz INTERFACE PkgConfig::PANEL_HARFBUZZ)
  target_link_libraries(tavro_icu INTERFACE PkgConfig::PANEL_ICUUC)
  target_link_libraries(tavro_fontconfig INTERFACE PkgConfig::PANEL_FONTCONFIG)
  target_link_libraries(tavro_dbus INTERFACE PkgConfig::PANEL_DBUS)
  target_link_libraries(tavro_png INTERFACE PkgConfig::PANEL_PNG PkgConfig::PANEL_ZLIB)
  target_link_libraries(tavro_presentacion INTERFACE PkgConfig::PANEL_X11 PkgConfig::PANEL_XEXT)
endif()

# La implementación de nanosvg, en una biblioteca aparte: es código de fuera
# y se compila sin nuestros avisos, pero con los sanitizadores, porque lee
# los SVG del panel.
add_library(tavro_nanosvg STATIC ${CMAKE_SOURCE_DIR}/cmake/nanosvg.c)
target_include_directories(tavro_nanosvg SYSTEM PUBLIC ${_panel_nanosvg}/include)
set_target_properties(tavro_nanosvg PROPERTIES POSITION_INDEPENDENT_CODE ON)
if(TAVRO_SANITIZAR)
  target_compile_options(tavro_nanosvg PRIVATE -fsanitize=address,undefined -fno-omit-frame-pointer
    -fno-sanitize-recover=undefined)
endif()
if(NOT TAVRO_WINDOWS)
  target_link_libraries(tavro_nanosvg PRIVATE m)
endif()
message(STATUS "nanosvg: ${_panel_nanosvg}")
