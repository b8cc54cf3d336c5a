#pragma once

namespace tavro::llave {

// libsodium pide una inicialización por proceso antes de usar el generador.
void iniciar_sodio();

}  // namespace tavro::llave
