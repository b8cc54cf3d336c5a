#pragma once
// La dirección IP de los planes y filtros. Orden total: toda IPv4 antes que
// toda IPv6; dentro de una familia, por su valor numérico (los bytes en orden
// de red), que es el orden del tipo.

#include "tavro/direccion_ip.hpp"
