# El búfer de presentación de la ventana (buffer_ventana.hpp), con su motor
# del sistema: MIT-SHM de X11 en Linux, sección DIB de GDI en Windows. Lo
# incluye quien lo use (el pintor, la ventana de prueba); se define una vez.
if(NOT TARGET tavro-pincel-buffer)
  if(TAVRO_WINDOWS)
    set(_motor buffer_ventana_win.cpp)
  else()
    set(_motor buffer_ventana_linux.cpp)
  endif()
  add_library(tavro-pincel-buffer STATIC ${CMAKE_CURRENT_LIST_DIR}/buffer_ventana.cpp ${CMAKE_CURRENT_LIST_DIR}/${_motor})
  target_include_directories(tavro-pincel-buffer PUBLIC ${CMAKE_CURRENT_LIST_DIR})
  target_link_libraries(tavro-pincel-buffer PUBLIC tavro-base tavro-telar-dibujo PRIVATE tavro_presentacion tavro_fmt tavro_opciones)
endif()
