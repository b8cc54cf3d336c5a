#pragma once
// Abrir una llave cifrada con su frase (la raíz, casi siempre) y saber de
// quién es.

#include <cstdint>
#include <filesystem>
#include <span>

#include "identidad/bytes.hpp"
#include "identidad/estado.hpp"
#include "tavro/resultado.hpp"
#include "tavro/secreto.hpp"

namespace tavro::ordenes {

// Pide la frase (sin repetirla) y abre el archivo. Sin archivo falla con el
// código 3 antes de pedirla; la frase se borra al volver, vaya como vaya.
Resultado<Secreto> abrir_llave_cifrada(const std::filesystem::path& ruta);

// La misma, exigiendo que sea la raíz de `estado`; si no, `si_no_es`.
Resultado<Secreto> abrir_llave_raiz(const std::filesystem::path& ruta, const identidad::EstadoRed& estado,
                                    std::string_view si_no_es);

inline std::span<const std::uint8_t, 32> semilla_de(const Secreto& s) { return std::span<const std::uint8_t, 32>(s.data(), 32); }
identidad::Bytes32 publica_de(const Secreto& semilla);

}  // namespace tavro::ordenes
