#pragma once
// Correr una prueba de Windows sin elevar. Un proceso elevado confía solo en
// SYSTEM y Administradores; sin elevar, también en la cuenta propia. Bajo
// Wine el proceso de pruebas arranca elevado y lo que crea es del usuario, no
// de Administradores, así que lo que necesita una cuenta común se relanza en
// un proceso hijo con el token limitado del usuario (TokenLinkedToken).
//
//   TEST(Archivos, LeeUnArchivoPrivado) {
//     TAVRO_SIN_ELEVAR();
//     ...  // aquí, sin elevar (en el hijo, o aquí mismo si ya no se estaba)
//   }

#if defined(_WIN32)

#include <gtest/gtest.h>

namespace tavro::pruebas {

enum class Relanzado {
  no,         // ya se corre sin elevar: la prueba sigue en este proceso
  si,         // la prueba corrió en el hijo; sus fallos ya se informaron aquí
  imposible,  // elevado y sin un token limitado que se pueda usar
};

// Si el proceso está elevado, vuelve a ejecutar la prueba en curso
// (--gtest_filter) en un hijo con el token limitado y espera su fin. El hijo
// hereda la consola y no escribe el registro de resultados del padre.
Relanzado relanzar_sin_elevar();

}  // namespace tavro::pruebas

#define TAVRO_SIN_ELEVAR()                                                    \
  do {                                                                         \
    switch (::tavro::pruebas::relanzar_sin_elevar()) {                         \
      case ::tavro::pruebas::Relanzado::no: break;                             \
      case ::tavro::pruebas::Relanzado::si: return;                            \
      case ::tavro::pruebas::Relanzado::imposible:                             \
        GTEST_SKIP() << "elevado y sin un token limitado con el que relanzar"; \
    }                                                                          \
  } while (false)

#endif
