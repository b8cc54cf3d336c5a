#include "gestion/palabras.hpp"

namespace tavro::gestion {

// El orden forma parte de cada respaldo guardado y de cada código en
// circulación: no se cambia nunca.
const std::array<std::string_view, 256> LISTA_DE_PALABRAS = {
    // 0–15
    "agua", "aire", "alba", "alce", "ancla", "anillo", "arco", "arena", "arpa", "arroz", "astro", "avena", "barco", "bambu", "baile", "balsa",
    // 16–31
    "banco", "barro", "bota", "brisa", "broche", "buho", "burro", "cabra", "cacao", "cactus", "caldo", "calle", "cama", "campo", "canela", "canoa",
    // 32–47
    "caqui", "carta", "casa", "cebra", "cedro", "cena", "cerro", "cesta", "chal", "choclo", "cielo", "cine", "cinta", "cobre", "coco", "cofre",
    // 48–63
    "cohete", "colina", "coral", "corona", "cuervo", "cuerda", "cumbre", "dado", "dedal", "delfin", "diente", "disco", "dragon", "duna", "eco", "eje",
    // 64–79
    "elote", "enano", "espiga", "estrella", "faro", "fauna", "feria", "fideo", "flauta", "foca", "fresa", "fruta", "fuego", "gallo", "ganso", "gato",
    // 80–95
    "globo", "gota", "grano", "grillo", "guante", "guitarra", "haba", "hacha", "hada", "helado", "hielo", "higo", "hoja", "hongo", "horno", "huevo",
    // 96–111
    "humo", "iglu", "iman", "isla", "jabon", "jaguar", "jardin", "jarra", "jirafa", "joya", "junco", "kiwi", "lago", "lana", "lapiz", "laurel",
    // 112–127
    "leche", "lechuza", "leon", "libro", "lima", "limon", "lince", "lirio", "llama", "llave", "lluvia", "lobo", "loro", "luna", "maiz", "mango",
    // 128–143
    "mapa", "mar", "marea", "mate", "melon", "menta", "mesa", "miel", "mina", "mono", "monte", "mora", "mosca", "muela", "nabo", "nave",
    // 144–159
    "nido", "niebla", "nieve", "nogal", "nube", "nuez", "oasis", "ola", "olivo", "olla", "onda", "oro", "oso", "oveja", "paja", "pala",
    // 160–175
    "palma", "pan", "papa", "pato", "pavo", "pera", "perla", "pez", "piano", "pino", "pinza", "plata", "playa", "pluma", "polvo", "pozo",
    // 176–191
    "puente", "puma", "queso", "quinua", "rama", "rana", "raton", "rayo", "red", "reloj", "remo", "rio", "roble", "roca", "rosa", "rueda",
    // 192–207
    "sal", "salmon", "selva", "semilla", "seta", "silla", "sol", "soga", "sombra", "sopa", "taza", "tambor", "tapir", "techo", "tela", "tierra",
    // 208–223
    "tigre", "tomate", "topo", "toro", "torre", "trigo", "trueno", "tucan", "tuna", "uva", "vaca", "valle", "vela", "vena", "verde", "viento",
    // 224–239
    "vino", "violin", "yuca", "yunque", "zafiro", "zorro", "zapato", "abeja", "ajo", "alpaca", "ardilla", "balde", "bigote", "bosque", "bufanda", "caballo",
    // 240–255
    "camino", "cangrejo", "castor", "ceniza", "cometa", "conejo", "dulce", "escoba", "flor", "gaviota", "hormiga", "lagarto", "loma", "manta", "nopal", "ostra",
};

}  // namespace tavro::gestion
