#pragma once
// Todos los mensajes del protocolo y sus tramas.

#include "proto/api.hpp"
#include "proto/documentos.hpp"
#include "proto/enlace.hpp"
#include "proto/interno.hpp"
#include "proto/trama.hpp"
