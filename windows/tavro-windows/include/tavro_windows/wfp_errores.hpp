#pragma once
// Los errores que dan los motores de filtrado por sí mismos, con un solo
// texto en los tres (WFP, nftables y el motor en memoria), para que una
// prueba contra el modelo fije lo que dicen los motores reales. Son errores
// del sistema con el código de WFP, y su texto acaba como el de cualquier
// otro error del sistema: "… (os error <código>)".

#include <cstdint>
#include <string>

#include "tavro/error.hpp"
#include "tavro_windows/wfp.hpp"

namespace tavro::windows {

// La forma común: "<texto> (os error <código en decimal>)".
Error error_wfp(std::string texto, std::int64_t codigo, Categoria categoria = Categoria::otra);

// "ya hay una transacción en curso": empezar con una abierta.
Error error_transaccion_en_curso();
// "no hay transacción en curso": confirmar o abortar sin ninguna.
Error error_sin_transaccion();
// "no existe el filtro <id>" (categoría no encontrado).
Error error_filtro_inexistente(std::uint64_t id);
// "la subcapa «<nombre>» ya existe": otra sesión tiene la misma subcapa.
Error error_subcapa_existente(TipoSesion tipo);

}  // namespace tavro::windows
